#include "jwt.h"

#include "crypto.h"
#include "input_checks.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace lb {
namespace {
constexpr long long kSkew = 30;

enum class Claim { Absent, Number, Invalid };

// A time claim is a number of seconds; anything else makes the token invalid
// (it must not count as "no expiry").
Claim number_claim(const nlohmann::json &c, const char *name, long long &out) {
  auto it = c.find(name);
  if (it == c.end()) return Claim::Absent;
  if (it->is_number_unsigned()) {
    auto u = it->get<unsigned long long>();
    if (u > (unsigned long long)1e15) return Claim::Invalid;
    out = (long long)u;
    return Claim::Number;
  }
  if (it->is_number_integer()) {
    out = it->get<long long>();
    return Claim::Number;
  }
  if (it->is_number_float()) {
    double d = it->get<double>();
    if (!(d > -1e15 && d < 1e15)) return Claim::Invalid;  // also NaN
    out = (long long)d;
    return Claim::Number;
  }
  return Claim::Invalid;
}
}  // namespace

std::string jwt_sign_hs256(const nlohmann::json &claims, const std::string &secret) {
  std::string head = base64url_encode(R"({"alg":"HS256","typ":"JWT"})");
  std::string body = base64url_encode(claims.dump());
  std::string signing = head + "." + body;
  return signing + "." + base64url_encode(hmac_sha256(secret, signing));
}

namespace {

// What a token says once its signature holds: its claims and its time claims.
struct Signed {
  JwtError error = JwtError::None;  // None, Malformed, BadAlgorithm or BadSignature
  nlohmann::json claims;
  std::string claims_text;
  Claim exp = Claim::Absent, nbf = Claim::Absent, iat = Claim::Absent;
  long long exp_at = 0, nbf_at = 0, iat_at = 0;
};

Signed check_signed(const std::string &token, const std::string &secret) {
  Signed r;
  auto d1 = token.find('.');
  auto d2 = d1 == std::string::npos ? d1 : token.find('.', d1 + 1);
  if (d2 == std::string::npos || token.find('.', d2 + 1) != std::string::npos) {
    r.error = JwtError::Malformed;
    return r;
  }
  std::string header, payload, sig;
  if (!base64url_decode(std::string_view(token).substr(0, d1), header) ||
      !base64url_decode(std::string_view(token).substr(d1 + 1, d2 - d1 - 1), payload) ||
      !base64url_decode(std::string_view(token).substr(d2 + 1), sig)) {
    r.error = JwtError::Malformed;
    return r;
  }
  if (!json_depth_within(header, 8) || !json_depth_within(payload)) {
    r.error = JwtError::Malformed;
    return r;
  }
  auto h = nlohmann::json::parse(header, nullptr, false);
  auto c = nlohmann::json::parse(payload, nullptr, false);
  if (!h.is_object() || !c.is_object()) {
    r.error = JwtError::Malformed;
    return r;
  }
  auto alg = h.find("alg");
  if (alg == h.end() || !alg->is_string() || alg->get<std::string>() != "HS256") {
    r.error = JwtError::BadAlgorithm;
    return r;
  }
  if (!constant_time_equal(sig, hmac_sha256(secret, std::string_view(token).substr(0, d2)))) {
    r.error = JwtError::BadSignature;
    return r;
  }
  r.exp = number_claim(c, "exp", r.exp_at);
  r.nbf = number_claim(c, "nbf", r.nbf_at);
  r.iat = number_claim(c, "iat", r.iat_at);
  r.claims = std::move(c);
  r.claims_text = r.claims.dump();
  return r;
}

// A client sends the same token with every request for as long as it lives,
// and its MAC and JSON cost more than the rest of a small read: a token whose
// signature held is kept, by a digest of the secret and the token (so that no
// comparison runs over a token's own bytes), and only its times are checked
// again. Small tokens only, and few of them, so that the cache stays small.
constexpr std::size_t kCachedTokens = 256;
constexpr std::size_t kCachedTokenSize = 4096;

struct SignedCache {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<const Signed>> entries;
};

SignedCache &signed_cache() {
  static SignedCache c;
  return c;
}

std::shared_ptr<const Signed> signed_token(const std::string &token, const std::string &secret) {
  if (token.size() > kCachedTokenSize) return std::make_shared<const Signed>(check_signed(token, secret));
  std::string key = blake2b512({secret, std::string_view("\0", 1), token});
  auto &cache = signed_cache();
  {
    std::lock_guard lock(cache.mutex);
    auto it = cache.entries.find(key);
    if (it != cache.entries.end()) return it->second;
  }
  auto r = std::make_shared<const Signed>(check_signed(token, secret));
  if (r->error != JwtError::None) return r;
  std::lock_guard lock(cache.mutex);
  if (cache.entries.size() >= kCachedTokens) cache.entries.clear();
  cache.entries.emplace(std::move(key), r);
  return r;
}

}  // namespace

JwtResult jwt_verify_hs256(const std::string &token, const std::string &secret, long long now) {
  JwtResult r;
  auto s = signed_token(token, secret);
  if (s->error != JwtError::None) {
    r.error = s->error;
    return r;
  }
  if (s->exp == Claim::Invalid || s->nbf == Claim::Invalid || s->iat == Claim::Invalid) r.error = JwtError::Malformed;
  else if (s->exp == Claim::Number && now > s->exp_at + kSkew) r.error = JwtError::Expired;
  else if (s->nbf == Claim::Number && now + kSkew < s->nbf_at) r.error = JwtError::NotYetValid;
  else if (s->iat == Claim::Number && now + kSkew < s->iat_at) r.error = JwtError::IssuedInFuture;
  r.claims = s->claims;
  r.claims_text = s->claims_text;
  return r;
}

}  // namespace lb
