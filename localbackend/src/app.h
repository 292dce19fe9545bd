#pragma once

#include "config.h"
#include "db.h"
#include "http_server.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <string>

namespace lb {

using json = nlohmann::json;

// Who a request acts as, from its bearer token (or the anonymous role).
struct Caller {
  std::string role = "anon";
  json claims = json{{"role", "anon"}};
  // `claims` as compact JSON when known already (from the token); empty: written from `claims`.
  std::string claims_text;
  bool has_token = false;
};

class App {
 public:
  explicit App(Config cfg);

  const Config &cfg() const { return cfg_; }
  Pool &pool() { return pool_; }
  // The auth service's own connections: REST, storage and imports never take them.
  Pool &auth_pool() { return auth_pool_; }
  const std::string &anon_key() const { return anon_key_; }
  const std::string &service_key() const { return service_key_; }
  static long long now();

  // The hosted API gateway's key check; answers 401 itself when it fails.
  bool check_api_key(const httplib::Request &req, httplib::Response &res) const;

  // Sets role, claims and request details for one transaction, as the REST
  // service does before running the request's statement. `extra` is appended to
  // the same SELECT (so a catalog look-up costs no extra round trip); its
  // parameters start at $6.
  Result apply_request_settings(Connection &c, const Caller &caller, const httplib::Request &req,
                                const std::string &path, const std::string &extra = {}, Params extra_params = {});

 private:
  Config cfg_;
  Pool pool_;
  Pool auth_pool_;
  std::string anon_key_;
  std::string service_key_;
};

std::string lower(std::string s);
std::string quote_ident(const std::string &name);
void reply_json(httplib::Response &res, int status, const json &body);
void reply_text_json(httplib::Response &res, int status, std::string body,
                     const char *type = "application/json; charset=utf-8");
json headers_json(const httplib::Request &req);
// headers_json(req) as compact JSON text, as dump() writes it (invalid UTF-8 replaced).
std::string headers_json_text(const httplib::Request &req);
// The token of an "Authorization: Bearer ..." header, empty when absent.
std::string bearer_token(const httplib::Request &req);
std::string url_encode(const std::string &s);
std::string iso_time(long long unix_seconds);

// An error of the auth service, in the shape the request's API version asks for.
void reply_auth_error(const httplib::Request &req, httplib::Response &res, int status, const std::string &code,
                      const std::string &message);

// The account whose share of the workers a REST request counts against (see
// HttpServer::set_account_of); empty for other routes and for tokens that fail.
// The caller of a verified token goes into `note`, for the handler.
std::string rest_account(App &app, const httplib::Request &req, std::any &note);
// The account whose connections and upload room a request counts against:
// its token's role and `sub`; the public key, no token and a token that fails
// count as one ("anon").
std::string token_account(App &app, const httplib::Request &req);

void register_rest(HttpServer &srv, App &app);
void register_auth(HttpServer &srv, App &app);
void register_storage(HttpServer &srv, App &app);
// Before an upload's body is read: true, with the answer in `res`, when the
// caller may not write the object (the check the upload itself makes, tried
// and rolled back), so that a refused body is never taken in.
bool upload_refused_before_body(App &app, const httplib::Request &req, httplib::Response &res);
// True, with the answer in `res` (in the language the request asks for), when
// an import's bearer token is not the import token; the front door asks before
// the body is read.
bool import_token_refused(App &app, const httplib::Request &req, httplib::Response &res);
void register_import(HttpServer &srv, App &app);

}  // namespace lb
