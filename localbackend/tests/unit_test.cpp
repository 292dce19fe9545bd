// Pure parts of the gateway that need no backend: token signing and checking,
// storage key rules, settings.
#include "harness.h"

#include "app.h"
#include "auth_redirect.h"
#include "crypto.h"
#include "input_checks.h"
#include "jwt.h"
#include "storage_keys.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

using nlohmann::json;

namespace {
const std::string kSecret = "0123456789abcdef0123456789abcdef";

std::string with_header(const std::string &header, const json &claims, const std::string &secret) {
  std::string signing = lb::base64url_encode(header) + "." + lb::base64url_encode(claims.dump());
  return signing + "." + lb::base64url_encode(lb::hmac_sha256(secret, signing));
}
}  // namespace

// A fixed clock value is passed in as the current time, so every expiry and issue-time result
// below is the same on any day the test runs.
TEST(tokens_are_checked) {
  long long now = 2000000000;
  json claims = {{"sub", "u"}, {"role", "authenticated"}, {"exp", now + 60}, {"iat", now}};
  std::string good = lb::jwt_sign_hs256(claims, kSecret);
  auto ok = lb::jwt_verify_hs256(good, kSecret, now);
  CHECK(ok.ok());
  CHECK_EQ(ok.claims["sub"], "u");
  // The token's exp is now+60 and its iat is now. Being accepted at now+89 but rejected at now+91
  // pins a 30-second tolerance around exp. Rejection at now-31 applies the same tolerance to iat.
  CHECK(lb::jwt_verify_hs256(good, kSecret, now + 89).ok());  // 30 s of skew
  CHECK(lb::jwt_verify_hs256(good, kSecret, now + 91).error == lb::JwtError::Expired);
  CHECK(lb::jwt_verify_hs256(good, kSecret, now - 31).error == lb::JwtError::IssuedInFuture);
  CHECK(lb::jwt_verify_hs256(good, kSecret + "x", now).error == lb::JwtError::BadSignature);
  std::string tampered = good;
  // This flips the lowest bit of the third payload character. The signed text changes, so the old
  // signature must no longer match.
  tampered[good.find('.') + 3] ^= 1;
  CHECK(!lb::jwt_verify_hs256(tampered, kSecret, now).ok());
  // This is an unsigned token with an empty third part. Either error is accepted, so the test does
  // not fix which check runs first.
  std::string none = lb::base64url_encode(R"({"alg":"none"})") + "." + lb::base64url_encode(claims.dump()) + ".";
  CHECK(lb::jwt_verify_hs256(none, kSecret, now).error == lb::JwtError::Malformed ||
        lb::jwt_verify_hs256(none, kSecret, now).error == lb::JwtError::BadAlgorithm);
  // with_header signs exactly the header it is given, so the signature is valid and only the HS512
  // algorithm can cause this rejection.
  CHECK(lb::jwt_verify_hs256(with_header(R"({"alg":"HS512"})", claims, kSecret), kSecret, now).error ==
        lb::JwtError::BadAlgorithm);
  // None of these has three decodable segments forming a signed token. The test requires each to
  // be reported as Malformed rather than as a signature or algorithm error.
  for (const char *bad : {"", "a.b", "a.b.c.d", "!!.??.**", "e30.e30"})
    CHECK_MSG(lb::jwt_verify_hs256(bad, kSecret, now).error == lb::JwtError::Malformed, bad);
  // The claims hold only nbf, set 100 seconds ahead, which is more than the tolerance. The token
  // is validly signed yet must not be usable yet.
  json nbf = {{"nbf", now + 100}};
  CHECK(lb::jwt_verify_hs256(lb::jwt_sign_hs256(nbf, kSecret), kSecret, now).error == lb::JwtError::NotYetValid);
}

TEST(time_claims_must_be_numbers) {
  long long now = 2000000000;
  // A non-number, or a number far outside the long long range, in any of exp, nbf or iat must make
  // the whole token Malformed rather than have that claim skipped.
  for (json bad : {json("never"), json(nullptr), json::array(), json(true), json(1e300), json(-1e300)}) {
    for (const char *claim : {"exp", "nbf", "iat"}) {
      json c = {{"sub", "u"}, {"role", "authenticated"}, {claim, bad}};
      CHECK_MSG(lb::jwt_verify_hs256(lb::jwt_sign_hs256(c, kSecret), kSecret, now).error == lb::JwtError::Malformed,
                std::string(claim) + " = " + bad.dump());
    }
  }
  // A time stored as a floating-point JSON number is still accepted when it is in range.
  json fine = {{"exp", double(now + 60)}, {"iat", now}};
  CHECK(lb::jwt_verify_hs256(lb::jwt_sign_hs256(fine, kSecret), kSecret, now).ok());
  // The header's alg value must be a string. A number here is rejected even though the signature
  // is good.
  json header = {{"alg", 5}};
  CHECK(!lb::jwt_verify_hs256(with_header(header.dump(), fine, kSecret), kSecret, now).ok());
}

TEST(utf8_and_json_depth_checks) {
  // The valid inputs include two-, three- and four-byte sequences, plus boundary sequences just
  // below the surrogate range and at the top of the code-point range.
  for (std::string ok : {std::string(""), std::string("plain"), std::string("Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x98\x80"),
                         std::string("\xED\x9F\xBF"), std::string("\xF4\x8F\xBF\xBF")})
    CHECK_MSG(lb::valid_utf8(ok), ok);
  // The invalid inputs cover a byte that can never start a sequence, overlong encodings, an
  // encoded surrogate, a code point above the maximum, and sequences cut short at the end.
  for (std::string bad : {std::string("\xFF"), std::string("\xC0\xAF"), std::string("\xC1\xBF"), std::string("\xE0\x80\xAF"),
                          std::string("\xED\xA0\x80"), std::string("\xF0\x80\x80\xAF"), std::string("\xF4\x90\x80\x80"),
                          std::string("\xC3"), std::string("a\xE2\x82")})
    CHECK_MSG(!lb::valid_utf8(bad), bad);
  // The result is the byte offset of the first bad byte. "ab" occupies offsets 0 and 1, so 0xFF
  // sits at offset 2.
  CHECK_EQ(lb::first_invalid_utf8("ab\xFF"), 2u);
  // The limit is inclusive: three levels of nesting pass with a limit of 3, and four fail.
  CHECK(lb::json_depth_within("[[[]]]", 3));
  CHECK(!lb::json_depth_within("[[[[]]]]", 3));
  // Brackets inside string values, including those after an escaped quote, do not count toward the
  // depth.
  CHECK(lb::json_depth_within(R"({"a":"[[[[[[","b":"\"{{{{"})", 1));
  // With no limit given, 100 levels of nesting are refused, so the default limit is below 100.
  CHECK(!lb::json_depth_within(std::string(100, '[') + std::string(100, ']')));
}

TEST(base64url_round_trips) {
  // Lengths 0 to 6 cover every remainder modulo 3. The last case adds a NUL byte and high bytes.
  for (const std::string &s : std::vector<std::string>{"", "f", "fo", "foo", "foob", "fooba", "foobar", std::string("\xff\xfe\x00\x01", 4)}) {
    std::string back;
    CHECK(lb::base64url_decode(lb::base64url_encode(s), back));
    CHECK_EQ(back, s);
  }
  std::string out;
  // Characters from the standard alphabet are refused. A single character is also refused, since
  // it carries only 6 bits and cannot make a whole byte.
  CHECK(!lb::base64url_decode("a+b/", out));
  CHECK(!lb::base64url_decode("a", out));
  // This is the well-known SHA-256 test vector for "abc", written in the URL alphabet without
  // padding.
  CHECK_EQ(lb::base64url_encode(lb::sha256("abc")), "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
}

TEST(storage_keys) {
  // Leading dots and doubled dots inside a segment are allowed. Only segments that consist
  // entirely of dots are refused.
  for (const char *k : {"img/a.png", "img/1734.PNG", "a", "x/y/z_!.*'() &$=@;:+,?-.bin", "img/.hidden", "img/a..b"})
    CHECK_MSG(lb::valid_object_key(k), k);
  // The refused keys cover an empty key, a leading or trailing slash, an empty segment, "." and
  // ".." segments, a backslash, non-ASCII bytes, some punctuation, percent-encoding and control
  // characters.
  for (const char *k : {"", "/img/a.png", "img/", "img//a", "img/../a", "..", ".", "img/./a", "a\\b", "img/\xc3\xa9",
                        "a\"b", "a<b", "a|b", "a#b", "a%2e", "a\nb"})
    CHECK_MSG(!lb::valid_object_key(k), k);
  // A 1025-byte key is refused, so the length limit is at most 1024.
  CHECK(!lb::valid_object_key(std::string(1025, 'a')));
  CHECK(lb::valid_bucket_name("avatar"));
  for (const char *b : {"", "..", "a/b", "a b", "a;drop"}) CHECK_MSG(!lb::valid_bucket_name(b), b);
}

TEST(constant_time_compare) {
  CHECK(lb::constant_time_equal("abc", "abc"));
  CHECK(!lb::constant_time_equal("abc", "abd"));
  CHECK(!lb::constant_time_equal("abc", "ab"));
  CHECK(!lb::constant_time_equal("", "a"));
}

// The headers reach the database as the text the JSON library writes for
// them: names in lower case and in order, the last of a repeated name, the
// gateway's own entries left out, every escape as the library writes it.
TEST(request_headers_are_written_as_the_json_library_writes_them) {
  // The cases are: no headers; gateway-only REMOTE_ADDR and REMOTE_PORT entries that must be
  // dropped; one name repeated with different case, where the last value wins; escapes, including
  // a NUL counted in the explicit length of 15; and bytes that are not valid UTF-8.
  const std::vector<httplib::Headers> cases = {
      {},
      {{"Accept", "*/*"}, {"apikey", "k"}, {"Authorization", "Bearer a.b.c"}, {"REMOTE_ADDR", "127.0.0.1"},
       {"REMOTE_PORT", "5000"}},
      {{"X-Dup", "first"}, {"x-dup", "second"}, {"X-DUP", "third"}, {"a", "1"}, {"Z", "2"}},
      {{"X-Text", std::string("q\"b\\s/\b\f\n\r\t\x01\x1f\x7f\0", 15)}, {"X-Utf8", "\xc5\xbc\xc3\xb3\xc5\x82w \xf0\x9f\x99\x82"}},
      {{"X-Bad", "a\xff\xc3("}, {"X-Good", "ok"}},  // not UTF-8: replaced, as before
  };
  for (const auto &headers : cases) {
    httplib::Request req;
    req.headers = headers;
    // The reference text is the compact dump with non-ASCII left unescaped and invalid UTF-8
    // replaced. headers_json_text must match it byte for byte.
    const std::string want = lb::headers_json(req).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    CHECK_EQ(lb::headers_json_text(req), want);
  }
}

int main() { return gwtest::run_all({}); }

TEST(mail_links_lead_to_the_site_or_a_listed_address_port_included) {
  lb::Config cfg;
  cfg.site_url = "https://app.example.test";
  cfg.redirect_allow = {"http://127.0.0.1:8765/callback", "https://admin.example.test:8443"};
  struct Case {
    std::string wanted;
    bool kept;
  };
  // Port 443 is the https default, so writing it out still matches the site. Allowed entries match
  // by exact scheme, host text and port, with the listed path as a prefix. An entry with no path
  // accepts any path on that origin.
  const std::vector<Case> cases = {
      {"https://app.example.test/welcome", true},
      {"https://app.example.test:443/welcome", true},  // the scheme's own port
      {"https://app.example.test:8443/welcome", false},
      {"http://app.example.test/welcome", false},
      {"http://127.0.0.1:8765/callback", true},
      {"http://127.0.0.1:8765/callback/done?x=1", true},
      {"http://127.0.0.1:8766/callback", false},
      {"http://127.0.0.1/callback", false},
      {"http://localhost:8765/callback", false},
      {"http://127.0.0.1:8765/other", false},
      {"https://admin.example.test:8443/users", true},
      {"https://admin.example.test/users", false},
      {"http://localhost:3000/", false},
  };
  for (const auto &c : cases) {
    const std::string got = lb::redirect_target(cfg, c.wanted);
    // A refused target is not an error; the link silently falls back to site_url.
    CHECK_MSG(got == (c.kept ? c.wanted : cfg.site_url), c.wanted + " -> " + got);
  }
  CHECK_EQ(lb::redirect_target(cfg, ""), cfg.site_url);
}

// The gateway listens on the port it is given or does not start: the listener
// takes 16 bits, so that 70000 would have been port 4464.
TEST(the_port_setting_is_a_port_number) {
  // mkstemp rewrites the trailing XXXXXX in place, which is why the template is a writable array
  // rather than a string literal.
  char secret_path[] = "/tmp/vorlune-unit-secret.XXXXXX";
  int fd = mkstemp(secret_path);
  CHECK(fd >= 0);
  // A real secret file lets load_config get past the secret setting, so only the port setting can
  // cause a refusal.
  CHECK_EQ(write(fd, kSecret.data(), kSecret.size()), ssize_t(kSecret.size()));
  close(fd);
  auto load = [&](const std::string &port) {
    std::vector<std::string> args = {"vorlune-local-backend", "--jwt-secret-file", secret_path, "--port", port};
    std::vector<char *> argv;
    // The argv entries point into args, which lives only for this lambda call, so load_config must
    // not keep these pointers.
    for (auto &a : args) argv.push_back(a.data());
    return lb::load_config(int(argv.size()), argv.data());
  };
  for (const char *good : {"1", "54321", "65535"}) CHECK_EQ(load(good).port, std::stoi(good));
  // Besides the range ends and 70000, the refused values cover a negative number, non-digits,
  // trailing junk and an empty value. Each must produce this exact message.
  for (const char *bad : {"0", "65536", "70000", "-1", "abc", "12a", ""}) {
    std::string refused;
    try {
      load(bad);
    } catch (const std::runtime_error &e) {
      refused = e.what();
    }
    CHECK_MSG(refused == std::string("setting port needs a port number from 1 to 65535, got '") + bad + "'",
              std::string(bad) + ": " + refused);
  }
  std::remove(secret_path);
}
