#pragma once
// Access to the running backend for the tests: HTTP calls against
// SUPABASE_URL (and the confirming gateway), SQL through DATABASE_URL.

#include "harness.h"

#include <httplib.h>
#include <libpq-fe.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace gwtest {

using json = nlohmann::json;

struct Resp {
  int status = -1;
  std::string body;
  std::string error;  // why there is no answer (status -1)
  httplib::Headers headers;
  json j() const {
    auto v = json::parse(body, nullptr, false);
    return v;
  }
  std::string header(const std::string &name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

// One base address; every call adds the apikey (unless told not to) and the
// given bearer token (the anon key when empty).
class Api {
 public:
  explicit Api(std::string base, std::string apikey = env("SUPABASE_ANON_KEY"));
  Resp get(const std::string &path, httplib::Headers h = {}, std::string bearer = {});
  Resp post(const std::string &path, const std::string &body, httplib::Headers h = {}, std::string bearer = {},
            const std::string &type = "application/json");
  Resp patch(const std::string &path, const std::string &body, httplib::Headers h = {}, std::string bearer = {});
  Resp put(const std::string &path, const std::string &body, httplib::Headers h = {}, std::string bearer = {},
           const std::string &type = "application/json");
  Resp del(const std::string &path, httplib::Headers h = {}, std::string bearer = {});
  Resp multipart(const std::string &path, const httplib::MultipartFormDataItems &items, httplib::Headers h = {},
                 std::string bearer = {});
  bool send_apikey = true;
  std::string bearer_default;

 private:
  httplib::Headers with_auth(httplib::Headers h, const std::string &bearer) const;
  std::string base_, key_;
};

Resp to_resp(const httplib::Result &r);

// SQL through DATABASE_URL (a superuser); throws on errors.
class Db {
 public:
  Db();
  ~Db();
  std::vector<std::vector<std::optional<std::string>>> query(const std::string &sql,
                                                             const std::vector<std::string> &params = {});
  std::string scalar(const std::string &sql, const std::vector<std::string> &params = {});
  void exec(const std::string &sql) { query(sql); }

 private:
  PGconn *c_;
};

std::string random_email(const char *prefix = "t");
std::string random_suffix();
// A loopback port free at the moment it is asked for (a gateway of a test's own binds it next).
int unused_port();
std::string url_encode(const std::string &s);

// A confirmed account signed in on the main gateway: {session JSON}.
json sign_up(Api &auth, const std::string &email, const std::string &password = "secret-pass-1");
json jwt_payload(const std::string &token);
// The gateway's JWT secret, read from the data folder next to OUTBOX_DIR when
// this user may read it (for tests that need a token the gateway would accept).
std::optional<std::string> jwt_secret();
std::string sign_hs256(const json &claims, const std::string &secret);

}  // namespace gwtest
