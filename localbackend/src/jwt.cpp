#include "jwt.h"

#include "crypto.h"

namespace lb {
namespace {
constexpr long long kSkew = 30;

bool number_claim(const nlohmann::json &c, const char *name, long long &out) {
  auto it = c.find(name);
  if (it == c.end() || !it->is_number()) return false;
  out = it->get<long long>();
  return true;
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
  auto h = nlohmann::json::parse(header, nullptr, false);
  auto c = nlohmann::json::parse(payload, nullptr, false);
  if (!h.is_object() || !c.is_object()) {
    r.error = JwtError::Malformed;
    return r;
  }
  if (h.value("alg", std::string()) != "HS256") {
    r.error = JwtError::BadAlgorithm;
    return r;
  }
  if (!constant_time_equal(sig, hmac_sha256(secret, std::string_view(token).substr(0, d2)))) {
    r.error = JwtError::BadSignature;
    return r;
  }
  long long t = 0;
  if (number_claim(c, "exp", t) && now > t + kSkew) r.error = JwtError::Expired;
  else if (number_claim(c, "nbf", t) && now + kSkew < t) r.error = JwtError::NotYetValid;
  else if (number_claim(c, "iat", t) && now + kSkew < t) r.error = JwtError::IssuedInFuture;
  r.claims = std::move(c);
  return r;
}

}  // namespace lb
