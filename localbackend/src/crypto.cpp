/*
 * Provides base64, base64url and hex encoding written out by hand, plus SHA-256, MD5, HMAC-SHA256
 * and BLAKE2b-512 digests and randomness from OpenSSL. Digests return raw bytes; the _hex forms
 * pass them through to_hex(). random_token() and random_uuid() are built on random_bytes().
 * Failing OpenSSL calls throw std::runtime_error, except md5_hex_of_file(), which returns an empty
 * string instead.
 */
#include "crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <stdexcept>

namespace lb {
namespace {

constexpr char kB64Url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each 3 input bytes become 4 characters of 6 bits each, and the 1 or 2 bytes left over are
// handled after the loop. Example: "Ma" leaves 2 bytes, v = 0x4D6100, which gives "TWE", plus "="
// when padding is asked for.
std::string encode(std::string_view data, const char *alphabet, bool pad) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size so that inputs shorter than 3 bytes cannot underflow the bound.
  for (; i + 2 < data.size(); i += 3) {
    unsigned v = (unsigned char)data[i] << 16 | (unsigned char)data[i + 1] << 8 | (unsigned char)data[i + 2];
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  std::size_t rest = data.size() - i;
  if (rest == 1) {
    unsigned v = (unsigned char)data[i] << 16;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    // One byte carries 8 bits, so only 2 characters are needed; padding fills the group to 4.
    if (pad) out += "==";
  } else if (rest == 2) {
    unsigned v = (unsigned char)data[i] << 16 | (unsigned char)data[i + 1] << 8;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    if (pad) out += '=';
  }
  return out;
}

// Returns the 6-bit value of c in the chosen alphabet, or -1 when c is not in it. The two
// alphabets differ only at 62 and 63.
int value_of(char c, bool url) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (url ? c == '-' : c == '+') return 62;
  if (url ? c == '_' : c == '/') return 63;
  return -1;
}

bool decode(std::string_view in, std::string &out, bool url) {
  while (!in.empty() && in.back() == '=') in.remove_suffix(1);
  if (in.size() % 4 == 1) return false;
  out.clear();
  unsigned acc = 0;
  int bits = 0;
  for (char c : in) {
    int v = value_of(c, url);
    if (v < 0) return false;
    // The unsigned shift may wrap on long input without harm, since at most the 13 lowest pending
    // bits are ever read.
    acc = (acc << 6) | unsigned(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // A byte is emitted as soon as 8 bits are pending. The 2 or 4 bits left after the last
      // character produce no byte.
      out += char((acc >> bits) & 0xff);
    }
  }
  return true;
}

std::string digest(const EVP_MD *md, std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> buf{};
  unsigned len = 0;
  // len is set to the algorithm's size: 32 bytes for SHA-256, 16 for MD5.
  if (EVP_Digest(data.data(), data.size(), buf.data(), &len, md, nullptr) != 1)
    throw std::runtime_error("digest failed");
  return std::string(reinterpret_cast<char *>(buf.data()), len);
}

}  // namespace

std::string base64url_encode(std::string_view data) { return encode(data, kB64Url, false); }
bool base64url_decode(std::string_view in, std::string &out) { return decode(in, out, true); }
std::string base64_encode(std::string_view data) { return encode(data, kB64, true); }
bool base64_decode(std::string_view in, std::string &out) { return decode(in, out, false); }

// Returns the raw 32-byte MAC, not hex. The key length is passed to OpenSSL as an int.
std::string hmac_sha256(std::string_view key, std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> buf{};
  unsigned len = 0;
  if (!HMAC(EVP_sha256(), key.data(), int(key.size()), reinterpret_cast<const unsigned char *>(data.data()),
            data.size(), buf.data(), &len))
    throw std::runtime_error("hmac failed");
  return std::string(reinterpret_cast<char *>(buf.data()), len);
}

std::string sha256(std::string_view data) { return digest(EVP_sha256(), data); }

std::string blake2b512(std::initializer_list<std::string_view> parts) {
  // Fetched once (a look-up among the providers on every use otherwise); a
  // context per thread, so that a digest allocates nothing but its result.
  static EVP_MD *const md = EVP_MD_fetch(nullptr, "BLAKE2B-512", nullptr);
  thread_local std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::array<unsigned char, EVP_MAX_MD_SIZE> buf{};
  unsigned len = 0;
  // EVP_DigestInit_ex resets the reused per-thread context, so nothing is left over from the
  // previous digest.
  bool ok = md && ctx && EVP_DigestInit_ex(ctx.get(), md, nullptr) == 1;
  // Once ok is false, the remaining parts are not fed at all.
  for (std::string_view p : parts) ok = ok && EVP_DigestUpdate(ctx.get(), p.data(), p.size()) == 1;
  if (!ok || EVP_DigestFinal_ex(ctx.get(), buf.data(), &len) != 1) throw std::runtime_error("digest failed");
  return std::string(reinterpret_cast<char *>(buf.data()), len);
}
std::string sha256_hex(std::string_view data) { return to_hex(sha256(data)); }
std::string md5_hex(std::string_view data) { return to_hex(digest(EVP_md5(), data)); }

std::string md5_hex_of_file(int fd) {
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || !EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr)) return {};
  std::string piece(64 * 1024, '\0');
  // pread reads from explicit offsets, so the descriptor's own file position is neither used nor
  // moved. EINTR is retried; any other read error gives an empty result.
  for (off_t at = 0;;) {
    ssize_t n = pread(fd, piece.data(), piece.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {};
    if (n == 0) break;
    if (!EVP_DigestUpdate(ctx.get(), piece.data(), std::size_t(n))) return {};
    at += n;
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> buf{};
  unsigned len = 0;
  if (!EVP_DigestFinal_ex(ctx.get(), buf.data(), &len)) return {};
  return to_hex(std::string_view(reinterpret_cast<char *>(buf.data()), len));
}

std::string to_hex(std::string_view data) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  for (unsigned char c : data) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

std::string random_bytes(std::size_t n) {
  std::string out(n, '\0');
  // n is passed as an int, and a refusal from the generator throws rather than returning unfilled
  // bytes.
  if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), int(n)) != 1)
    throw std::runtime_error("no randomness");
  return out;
}

// Example: 32 bytes make 10 full groups (40 characters) plus 3 for the last 2 bytes, so 43
// characters with no padding.
std::string random_token(std::size_t bytes) { return base64url_encode(random_bytes(bytes)); }

std::string random_uuid() {
  std::string b = random_bytes(16);
  // Sets the version nibble to 4 and the top variant bits to 10, as a random UUID has. The hex is
  // then split into groups of 8-4-4-4-12.
  b[6] = char((b[6] & 0x0f) | 0x40);
  b[8] = char((b[8] & 0x3f) | 0x80);
  std::string h = to_hex(b);
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // CRYPTO_memcmp reads every byte whatever the contents; only a length mismatch returns early.
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace lb
