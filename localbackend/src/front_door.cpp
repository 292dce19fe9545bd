#include "front_door.h"

#include "input_checks.h"
#include "rest_errors.h"
#include "storage_keys.h"

#include <optional>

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

// The refusal in the shape of the service the request was for; `code`, when
// given, replaces the service's general one.
void refuse(Service s, const httplib::Request &req, httplib::Response &res, int status, const std::string &message,
            const std::string &code = {}) {
  auto or_code = [&](const char *general) { return code.empty() ? std::string(general) : code; };
  switch (s) {
    case Service::Rest:
      RestError(status, or_code(status == 400 ? "PGRST100" : "PGRST000"), message).reply(res);
      break;
    case Service::Auth:
      reply_auth_error(req, res, status, or_code(status == 400 ? "validation_failed" : "request_refused"), message);
      break;
    case Service::Storage:
      reply_json(res, status, {{"statusCode", std::to_string(status)},
                               {"error", status == 400 ? "InvalidRequest" : "Request refused"},
                               {"message", message},
                               {"code", or_code(status == 400 ? "InvalidRequest" : "RequestRefused")}});
      break;
    default:
      reply_json(res, status, {{"message", message}});
  }
  res.set_header("Connection", "close");
}

bool digits(const std::string &s) {
  return !s.empty() && s.size() <= 18 && s.find_first_not_of("0123456789") == std::string::npos;
}

// An upload's own limit: its bucket's, when the bucket sets one; nullopt when
// the bucket does not exist, so that its body is never read.
std::optional<std::size_t> upload_limit(App &app, const httplib::Request &req) {
  std::size_t limit = app.cfg().upload_limit;
  std::vector<std::string> m;
  if ((req.method != "POST" && req.method != "PUT") || !route_matches(kObjectRoute, req.path, &m)) return limit;
  try {
    Lease lease = app.pool().acquire();
    Transaction tx(*lease, true);
    lease->exec("SELECT set_config('role', 'supabase_storage_admin', true)");
    Result b = lease->exec("SELECT file_size_limit FROM storage.buckets WHERE id = $1", {m[0]});
    tx.commit();
    if (b.rows() == 0) return std::nullopt;
    if (!b.null(0, 0) && b.integer(0, 0) >= 0) limit = std::min(limit, std::size_t(b.integer(0, 0)));
  } catch (const PgError &) {
    // The upload itself answers for a database that cannot be reached.
  }
  return limit;
}

bool refusal(App &app, const httplib::Request &req, httplib::Response &res, std::size_t &limit) {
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
  // A name with a NUL (%00) would be cut short wherever it is handed on as a
  // C string, so that another table, function or object would be named.
  if (req.path.find('\0') != std::string::npos) {
    refuse(s, req, res, 400, "invalid byte sequence for encoding \"UTF8\": 0x00", "22021");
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
  } else if (req.method == "POST" || req.method == "PUT" || req.method == "PATCH") {
    // Whatever follows would be read as the next request.
    refuse(s, req, res, 411, "A request body needs a Content-Length");
    return true;
  }
  if (needs_key(s, req) && !app.check_api_key(req, res)) {
    res.set_header("Connection", "close");
    return true;
  }
  // Rows are paged with limit and offset only: a Range header would otherwise
  // be answered with every row, which a client paging with it cannot tell
  // from a page.
  if (s == Service::Rest && req.has_header("Range")) {
    refuse(s, req, res, 416, "Range requests are not supported; page with the limit and offset parameters",
           "PGRST103");
    return true;
  }
  if (s == Service::Import && import_token_refused(app, req, res)) {
    res.set_header("Connection", "close");
    return true;
  }
  // A boundary is in the head: one past its bound is refused before the body comes.
  if (takes_multipart(req) && req.is_multipart_form_data()) {
    std::size_t boundary = multipart_boundary(req.get_header_value("Content-Type")).size();
    if (boundary == 0 || boundary > kMaxBoundary) {
      refuse(s, req, res, 400, "The multipart boundary must have 1 to 70 characters");
      return true;
    }
  }
  limit = body_limit(s, app.cfg());
  if (s == Service::Storage && length > 0) {
    auto bucket_limit = upload_limit(app, req);
    if (!bucket_limit) {
      // As the storage service answers it, before any of the body is taken.
      reply_json(res, 400, {{"statusCode", "404"}, {"error", "Bucket not found"}, {"message", "Bucket not found"},
                            {"code", "Bucket not found"}});
      res.set_header("Connection", "close");
      return true;
    }
    limit = *bucket_limit + kMultipartSlack;
  }
  if (length > limit) {
    refuse(s, req, res, 413, "Request body is too large");
    return true;
  }
  return s == Service::Storage && length > 0 && upload_refused_before_body(app, req, res);
}

}  // namespace

bool refused_at_front_door(App &app, const httplib::Request &req, httplib::Response &res, std::size_t &body_limit) {
  return refusal(app, req, res, body_limit);
}

bool takes_multipart(const httplib::Request &req) {
  if (req.path == "/contacts.php") return req.method == "POST";
  // Public addresses are read without a key: nothing sent to one is parsed.
  return (req.method == "POST" || req.method == "PUT") && route_matches(kObjectRoute, req.path) &&
         !starts_with(req.path, "/storage/v1/object/public/");
}

}  // namespace lb
