// Pure parts of the gateway that need no backend: token signing and checking,
// storage key rules.
#include "harness.h"

#include "crypto.h"
#include "jwt.h"
#include "storage_keys.h"

using nlohmann::json;

namespace {
const std::string kSecret = "0123456789abcdef0123456789abcdef";

std::string with_header(const std::string &header, const json &claims, const std::string &secret) {
  std::string signing = lb::base64url_encode(header) + "." + lb::base64url_encode(claims.dump());
  return signing + "." + lb::base64url_encode(lb::hmac_sha256(secret, signing));
}
}  // namespace

TEST(tokens_are_checked) {
  long long now = 2000000000;
  json claims = {{"sub", "u"}, {"role", "authenticated"}, {"exp", now + 60}, {"iat", now}};
  std::string good = lb::jwt_sign_hs256(claims, kSecret);
  auto ok = lb::jwt_verify_hs256(good, kSecret, now);
  CHECK(ok.ok());
  CHECK_EQ(ok.claims["sub"], "u");
  CHECK(lb::jwt_verify_hs256(good, kSecret, now + 89).ok());  // 30 s of skew
  CHECK(lb::jwt_verify_hs256(good, kSecret, now + 91).error == lb::JwtError::Expired);
  CHECK(lb::jwt_verify_hs256(good, kSecret, now - 31).error == lb::JwtError::IssuedInFuture);
  CHECK(lb::jwt_verify_hs256(good, kSecret + "x", now).error == lb::JwtError::BadSignature);
  std::string tampered = good;
  tampered[good.find('.') + 3] ^= 1;
  CHECK(!lb::jwt_verify_hs256(tampered, kSecret, now).ok());
  std::string none = lb::base64url_encode(R"({"alg":"none"})") + "." + lb::base64url_encode(claims.dump()) + ".";
  CHECK(lb::jwt_verify_hs256(none, kSecret, now).error == lb::JwtError::Malformed ||
        lb::jwt_verify_hs256(none, kSecret, now).error == lb::JwtError::BadAlgorithm);
  CHECK(lb::jwt_verify_hs256(with_header(R"({"alg":"HS512"})", claims, kSecret), kSecret, now).error ==
        lb::JwtError::BadAlgorithm);
  for (const char *bad : {"", "a.b", "a.b.c.d", "!!.??.**", "e30.e30"})
    CHECK_MSG(lb::jwt_verify_hs256(bad, kSecret, now).error == lb::JwtError::Malformed, bad);
  json nbf = {{"nbf", now + 100}};
  CHECK(lb::jwt_verify_hs256(lb::jwt_sign_hs256(nbf, kSecret), kSecret, now).error == lb::JwtError::NotYetValid);
}

TEST(base64url_round_trips) {
  for (const std::string &s : std::vector<std::string>{"", "f", "fo", "foo", "foob", "fooba", "foobar", std::string("\xff\xfe\x00\x01", 4)}) {
    std::string back;
    CHECK(lb::base64url_decode(lb::base64url_encode(s), back));
    CHECK_EQ(back, s);
  }
  std::string out;
  CHECK(!lb::base64url_decode("a+b/", out));
  CHECK(!lb::base64url_decode("a", out));
  CHECK_EQ(lb::base64url_encode(lb::sha256("abc")), "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
}

TEST(storage_keys) {
  for (const char *k : {"img/a.png", "img/1734.PNG", "a", "x/y/z_!.*'() &$=@;:+,?-.bin", "img/.hidden", "img/a..b"})
    CHECK_MSG(lb::valid_object_key(k), k);
  for (const char *k : {"", "/img/a.png", "img/", "img//a", "img/../a", "..", ".", "img/./a", "a\\b", "img/\xc3\xa9",
                        "a\"b", "a<b", "a|b", "a#b", "a%2e", "a\nb"})
    CHECK_MSG(!lb::valid_object_key(k), k);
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

int main() { return gwtest::run_all({}); }
