#include "front_door.h"

#include "input_checks.h"
#include "rest_errors.h"

namespace lb {
namespace {

enum class Service { Rest, Auth, Storage, Import, Other };

bool starts_with(const std::string &s, const char *p) { return s.rfind(p, 0) == 0; }

Service service_of(const std::string &path) {
  if (starts_with(path, "/rest/v1")) return Service::Rest;
  if (starts_with(path, "/auth/v1")) return Service::Auth;
  if (starts_with(path, "/storage/v1")) return Service::Storage;
  if (path == "/contacts.php") return Service::Import;
  return Service::Other;
}

// Mail links and public pictures are opened without a key, as on a hosted
// project; the import endpoint has its own token.
bool needs_key(Service s, const httplib::Request &req) {
  switch (s) {
    case Service::Rest: return true;
    case Service::Auth: return req.path != "/auth/v1/verify";
    case Service::Storage: return !starts_with(req.path, "/storage/v1/object/public/");
    default: return false;
  }
}

std::size_t body_limit(Service s, const Config &cfg) {
  switch (s) {
    case Service::Rest: return cfg.body_limit;
    case Service::Auth: return kAuthBodyLimit;
    case Service::Storage:
    case Service::Import: return cfg.upload_limit + kMultipartSlack;
    default: return cfg.body_limit;
  }
}

// The refusal in the shape of the service the request was for.
void refuse(Service s, const httplib::Request &req, httplib::Response &res, int status, const std::string &message) {
  switch (s) {
    case Service::Rest:
      RestError(status, status == 400 ? "PGRST100" : "PGRST000", message).reply(res);
      break;
    case Service::Auth:
      reply_auth_error(req, res, status, status == 400 ? "validation_failed" : "request_refused", message);
      break;
    case Service::Storage:
      reply_json(res, status, {{"statusCode", std::to_string(status)},
                               {"error", status == 400 ? "InvalidRequest" : "Request refused"},
                               {"message", message},
                               {"code", status == 400 ? "InvalidRequest" : "RequestRefused"}});
      break;
    default:
      reply_json(res, status, {{"message", message}});
  }
  res.set_header("Connection", "close");
}

bool digits(const std::string &s) {
  return !s.empty() && s.size() <= 18 && s.find_first_not_of("0123456789") == std::string::npos;
}

bool refusal(const App &app, const httplib::Request &req, httplib::Response &res) {
  Service s = service_of(req.path);
  if (req.headers.size() > kMaxHeaderLines) {
    refuse(s, req, res, 431, "Request header fields are too large");
    return true;
  }
  bool text_ok = valid_utf8(req.path);
  for (const auto &[k, v] : req.params) text_ok = text_ok && valid_utf8(k) && valid_utf8(v);
  for (const auto &[k, v] : req.headers) text_ok = text_ok && valid_utf8(k) && valid_utf8(v);
  if (!text_ok) {
    refuse(s, req, res, 400, "The request's address or headers are not valid UTF-8");
    return true;
  }
  if (req.has_header("Transfer-Encoding")) {
    refuse(s, req, res, 411, "A request body needs a Content-Length; chunked bodies are not accepted");
    return true;
  }
  std::size_t length = 0;
  if (req.has_header("Content-Length")) {
    std::string v = req.get_header_value("Content-Length");
    if (!digits(v) || req.get_header_value_count("Content-Length") != 1) {
      refuse(s, req, res, 400, "The Content-Length header is not valid");
      return true;
    }
    length = std::stoull(v);
  }
  if (needs_key(s, req) && !app.check_api_key(req, res)) {
    res.set_header("Connection", "close");
    return true;
  }
  if (length > body_limit(s, app.cfg())) {
    refuse(s, req, res, 413, "Request body is too large");
    return true;
  }
  return false;
}

}  // namespace

bool refused_at_front_door(const App &app, const httplib::Request &req, httplib::Response &res,
                           const std::function<void()> &discard) {
  bool refused = refusal(app, req, res);
  if (refused && (req.has_header("Content-Length") || req.has_header("Transfer-Encoding"))) discard();
  return refused;
}

}  // namespace lb
