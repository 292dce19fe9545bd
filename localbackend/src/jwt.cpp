#include "jwt.h"

#include "crypto.h"
#include "input_checks.h"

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

JwtResult jwt_verify_hs256(const std::string &token, const std::string &secret, long long now) {
  JwtResult r;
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
  long long exp = 0, nbf = 0, iat = 0;
  Claim e = number_claim(c, "exp", exp), n = number_claim(c, "nbf", nbf), i = number_claim(c, "iat", iat);
  if (e == Claim::Invalid || n == Claim::Invalid || i == Claim::Invalid) r.error = JwtError::Malformed;
  else if (e == Claim::Number && now > exp + kSkew) r.error = JwtError::Expired;
  else if (n == Claim::Number && now + kSkew < nbf) r.error = JwtError::NotYetValid;
  else if (i == Claim::Number && now + kSkew < iat) r.error = JwtError::IssuedInFuture;
  r.claims = std::move(c);
  return r;
}

}  // namespace lb
