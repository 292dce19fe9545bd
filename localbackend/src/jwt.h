#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace lb {

enum class JwtError { None, Malformed, BadAlgorithm, BadSignature, Expired, NotYetValid, IssuedInFuture };

struct JwtResult {
  JwtError error = JwtError::None;
  nlohmann::json claims;
  // The claims as compact JSON (claims.dump()), written once per token.
  std::string claims_text;
  bool ok() const { return error == JwtError::None; }
};

std::string jwt_sign_hs256(const nlohmann::json &claims, const std::string &secret);
// Checks the HS256 signature and the time claims (30 s of clock skew, as the
// hosted REST service allows).
JwtResult jwt_verify_hs256(const std::string &token, const std::string &secret, long long now);

}  // namespace lb
