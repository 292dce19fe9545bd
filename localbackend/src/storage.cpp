// The storage service: uploads into buckets and public reads, answering as the
// hosted storage service does. Object rows live in storage.objects and are
// written as the caller's role, so the bucket's row-level policies decide.
// The bytes are kept under the storage folder by a hash of bucket and key, so
// no key can name a path outside it.
#include "app.h"
#include "crypto.h"
#include "input_checks.h"
#include "jwt.h"
#include "storage_keys.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace lb {
namespace fs = std::filesystem;

namespace {

struct StorageError {
  std::string status_code, error, message;
  int http = 400;
};

void reply_storage_error(httplib::Response &res, const StorageError &e) {
  reply_json(res, e.http,
             {{"statusCode", e.status_code}, {"error", e.error}, {"message", e.message}, {"code", e.error}});
}

const StorageError kBucketNotFound{"404", "Bucket not found", "Bucket not found"};
const StorageError kObjectNotFound{"404", "not_found", "Object not found"};

fs::path object_path(const Config &cfg, const std::string &bucket, const std::string &key) {
  std::string h = sha256_hex(bucket + "/" + key);
  return fs::path(cfg.storage_dir) / h.substr(0, 2) / h;
}

struct Upload {
  std::string bytes, content_type, cache_control, user_metadata;
  const BodyFile *file = nullptr;  // a body sent as it is lies in its file, not in `bytes`
  std::size_t size = 0;
};

Upload upload_of(const httplib::Request &req) {
  Upload u;
  u.cache_control = "no-cache";
  if (req.is_multipart_form_data()) {
    const httplib::MultipartFormData *file = nullptr;
    for (const auto &[name, part] : req.files) {
      if (name == "cacheControl") u.cache_control = "max-age=" + part.content;
      else if (name == "metadata") u.user_metadata = part.content;
      else if (!file || (!part.filename.empty() && file->filename.empty())) file = &part;
    }
    if (!file) throw StorageError{"400", "InvalidRequest", "No file was found in the request"};
    u.bytes = file->content;
    u.size = u.bytes.size();
    u.content_type = file->content_type.empty() ? "application/octet-stream" : file->content_type;
    if (!valid_utf8(u.content_type) || !valid_utf8(u.cache_control))
      throw StorageError{"400", "InvalidRequest", "The file part's headers are not valid UTF-8"};
  } else {
    u.file = body_file();
    if (!u.file) u.bytes = req.body;
    u.size = u.file ? u.file->size : u.bytes.size();
    u.content_type = req.get_header_value("Content-Type");
    if (u.content_type.empty()) u.content_type = "application/octet-stream";
    std::string cc = req.get_header_value("Cache-Control");
    if (!cc.empty()) u.cache_control = cc;
    // A file body brings its user metadata as base64 of a JSON object, as the
    // official client sends it.
    if (req.has_header("x-metadata")) {
      std::string text;
      if (!base64_decode(req.get_header_value("x-metadata"), text) || !json::accept(text) ||
          text[text.find_first_not_of(" \t\r\n")] != '{')
        throw StorageError{"400", "InvalidRequest", "The x-metadata header is not base64 of a JSON object"};
      u.user_metadata = std::move(text);
    }
  }
  return u;
}

bool mime_allowed(const std::string &type, const json &allowed) {
  if (!allowed.is_array() || allowed.empty()) return true;
  std::string t = lower(type.substr(0, type.find(';')));
  for (const auto &a : allowed) {
    std::string p = lower(a.get<std::string>());
    if (p == t) return true;
    if (p.size() > 2 && p.substr(p.size() - 2) == "/*" && t.rfind(p.substr(0, p.size() - 1), 0) == 0) return true;
  }
  return false;
}

Caller storage_caller(App &app, const httplib::Request &req) {
  std::string token = bearer_token(req);
  if (token.empty()) throw StorageError{"400", "Error", "headers must have required property 'authorization'"};
  auto r = jwt_verify_hs256(token, app.cfg().jwt_secret, App::now());
  if (r.error == JwtError::Expired) throw StorageError{"403", "Unauthorized", "\"exp\" claim timestamp check failed"};
  if (!r.ok()) throw StorageError{"403", "Unauthorized", "signature verification failed"};
  Caller c;
  c.has_token = true;
  c.claims = r.claims;
  c.role = r.claims.value("role", "anon");
  if (c.role != "anon" && c.role != "authenticated" && c.role != "service_role")
    throw StorageError{"403", "Unauthorized", "role is not allowed"};
  return c;
}

std::string http_date(long long t) {
  std::time_t tt = std::time_t(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

void write_file(const fs::path &p, const std::string &bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write the object file");
}

// The body's unnamed file takes the name: its bytes are not copied (unless
// the system cannot name it, without /proc).
void name_file(const BodyFile &f, const fs::path &p) {
  fs::create_directories(p.parent_path());
  std::string fd = "/proc/self/fd/" + std::to_string(f.fd);
  if (linkat(AT_FDCWD, fd.c_str(), AT_FDCWD, p.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  std::string piece(64 * 1024, '\0');
  for (off_t at = 0; out;) {
    ssize_t n = pread(f.fd, piece.data(), piece.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0 && out.flush()) return;
      break;
    }
    out.write(piece.data(), n);
    at += n;
  }
  throw std::runtime_error("cannot write the object file");
}

// A binary upload's body goes to an unnamed file beside the objects as it
// arrives, so that large or slow uploads take no memory (nor the body budget).
bool body_to_file(const httplib::Request &req) {
  if (req.method != "POST" && req.method != "PUT") return false;
  if (req.get_header_value("Content-Type").rfind("multipart/form-data", 0) == 0) return false;
  return route_matches(kObjectRoute, req.path) && req.path.rfind("/storage/v1/object/public/", 0) != 0;
}

// The caller of an upload into `bucket` under `key`, once both names are valid.
Caller uploader(App &app, const httplib::Request &req, const std::string &bucket, const std::string &key) {
  Caller caller = storage_caller(app, req);
  if (!valid_bucket_name(bucket)) throw kBucketNotFound;
  if (!valid_object_key(key)) throw StorageError{"400", "InvalidKey", "Invalid key: " + key};
  return caller;
}

// A token outlives its account by up to its lifetime: the account must still be there.
void check_account(Connection &c, const Caller &caller) {
  std::string sub = caller.claims.value("sub", "");
  if (caller.role != "authenticated" && sub.empty()) return;
  c.exec("SELECT set_config('role', 'supabase_auth_admin', true)");
  if (!is_uuid(sub) || c.exec("SELECT 1 FROM auth.users WHERE id = $1::uuid", {sub}).rows() == 0)
    throw StorageError{"403", "Unauthorized", "The account of this token no longer exists"};
}

struct ObjectRow {
  std::string bucket, key, metadata, version;
  Param user_metadata;
};

// Writes the object's row as the caller, so that the bucket's policies decide:
// an update for a PUT, otherwise an insert, or with `x-upsert: true` an insert
// that replaces the row of the same name. Returns the row's id.
std::string write_row(Connection &c, const httplib::Request &req, const Caller &caller, const ObjectRow &row,
                      bool update) {
  if (update) {
    Result r = c.exec("UPDATE storage.objects SET metadata = $3::jsonb, version = $4, updated_at = now(), "
                      "last_accessed_at = now() WHERE bucket_id = $1 AND name = $2 RETURNING id",
                      {row.bucket, row.key, row.metadata, row.version});
    if (r.rows() == 0) throw kObjectNotFound;
    return r.str(0, 0);
  }
  std::string sub = caller.claims.value("sub", "");
  Param owner = is_uuid(sub) ? Param(sub) : Param();
  Param owner_id = sub.empty() ? Param() : Param(sub);
  bool upsert = req.get_header_value("x-upsert") == "true";
  // The id is made here, so the insert needs no RETURNING (which would also
  // need a select policy).
  std::string id = random_uuid();
  std::string sql =
      "INSERT INTO storage.objects (id, bucket_id, name, owner, owner_id, metadata, version, user_metadata) "
      "VALUES ($1, $2, $3, $4, $5, $6::jsonb, $7, $8::jsonb)";
  if (upsert)
    sql += " ON CONFLICT (bucket_id, name) DO UPDATE SET owner = excluded.owner, owner_id = excluded.owner_id, "
           "metadata = excluded.metadata, version = excluded.version, user_metadata = excluded.user_metadata, "
           "updated_at = now(), last_accessed_at = now()";
  c.exec(sql, {id, row.bucket, row.key, owner, owner_id, row.metadata, row.version, row.user_metadata});
  if (upsert) {
    Result r = c.exec("SELECT id FROM storage.objects WHERE bucket_id = $1 AND name = $2", {row.bucket, row.key});
    if (r.rows() > 0) id = r.str(0, 0);
  }
  return id;
}

// The user metadata an insert stores: JSON the database can read, or none.
Param user_metadata_of(const Upload &up) {
  if (up.user_metadata.empty() || !json::accept(up.user_metadata)) return Param();
  // The database reads JSON recursively: past its stack it fails as the server's error.
  if (!json_depth_within(up.user_metadata))
    throw StorageError{"400", "InvalidRequest",
                       "The metadata is nested more than " + std::to_string(kMaxJsonDepth) + " levels deep"};
  return Param(up.user_metadata);
}

void upload(App &app, const httplib::Request &req, httplib::Response &res, bool update) {
  std::string bucket = route_parts().at(0), key = route_parts().at(1);
  Caller caller = uploader(app, req, bucket, key);
  Upload up = upload_of(req);
  const Config &cfg = app.cfg();
  if (up.size > cfg.upload_limit)
    throw StorageError{"413", "Payload too large", "The object exceeded the maximum allowed size"};

  Lease lease = app.pool().acquire();
  Transaction tx(*lease, false);
  check_account(*lease, caller);
  lease->exec("SELECT set_config('role', 'supabase_storage_admin', true)");
  Result b = lease->exec("SELECT file_size_limit, coalesce(array_to_json(allowed_mime_types)::text, 'null') "
                         "FROM storage.buckets WHERE id = $1",
                         {bucket});
  if (b.rows() == 0) throw kBucketNotFound;
  if (!b.null(0, 0) && (long long)up.size > b.integer(0, 0))
    throw StorageError{"413", "Payload too large", "The object exceeded the maximum allowed size"};
  if (!mime_allowed(up.content_type, json::parse(b.str(0, 1))))
    throw StorageError{"415", "invalid_mime_type", "mime type " + up.content_type + " is not supported"};

  app.apply_request_settings(*lease, caller, req, req.path);
  std::string version = random_uuid();
  std::string md5 = up.file ? md5_hex_of_file(up.file->fd) : md5_hex(up.bytes);
  if (md5.empty()) throw std::runtime_error("cannot read the uploaded body");
  json meta = {{"eTag", "\"" + md5 + "\""},
               {"size", up.size},
               {"mimetype", up.content_type},
               {"cacheControl", up.cache_control},
               {"lastModified", iso_time(App::now())},
               {"contentLength", up.size},
               {"httpStatusCode", 200}};
  // An update keeps the stored user metadata.
  Param user_meta = update ? Param() : user_metadata_of(up);
  std::string id = write_row(*lease, req, caller, {bucket, key, meta.dump(), version, user_meta}, update);
  // Bytes go to a temporary file first and take their place only after the row
  // is committed, so a refused upload never replaces stored bytes.
  fs::path final_path = object_path(cfg, bucket, key);
  fs::path tmp = final_path;
  tmp += ".tmp-" + to_hex(random_bytes(6));
  if (up.file) {
    name_file(*up.file, tmp);
  } else {
    write_file(tmp, up.bytes);
  }
  try {
    tx.commit();
    fs::rename(tmp, final_path);
  } catch (...) {
    std::error_code ec;
    fs::remove(tmp, ec);
    throw;
  }
  reply_json(res, 200, {{"Id", id}, {"Key", bucket + "/" + key}});
}

void public_read(App &app, const httplib::Request &, httplib::Response &res) {
  std::string bucket = route_parts().at(0), key = route_parts().at(1);
  if (!valid_bucket_name(bucket)) throw kBucketNotFound;
  if (!valid_object_key(key)) throw kObjectNotFound;
  Lease lease = app.pool().acquire();
  Transaction tx(*lease, true);
  lease->exec("SELECT set_config('role', 'supabase_storage_admin', true)");
  Result b = lease->exec("SELECT public FROM storage.buckets WHERE id = $1", {bucket});
  if (b.rows() == 0 || !b.boolean(0, 0)) throw kBucketNotFound;
  Result o = lease->exec("SELECT metadata ->> 'mimetype', metadata ->> 'cacheControl', metadata ->> 'eTag', "
                         "extract(epoch FROM updated_at)::bigint FROM storage.objects WHERE bucket_id = $1 AND name = $2",
                         {bucket, key});
  tx.commit();
  if (o.rows() == 0) throw kObjectNotFound;
  // Sent a piece at a time from the file: an answer never holds the whole object.
  auto in = std::make_shared<std::ifstream>(object_path(app.cfg(), bucket, key), std::ios::binary);
  std::error_code size_error;
  auto size = fs::file_size(object_path(app.cfg(), bucket, key), size_error);
  if (!*in || size_error) throw kObjectNotFound;
  std::string type = o.null(0, 0) ? "application/octet-stream" : o.str(0, 0);
  if (!o.null(0, 1)) res.set_header("Cache-Control", o.str(0, 1));
  if (!o.null(0, 2)) res.set_header("ETag", o.str(0, 2));
  res.set_header("Last-Modified", http_date(o.integer(0, 3)));
  // Served from the API's own origin: the stored type is taken as it is, never guessed.
  res.set_header("X-Content-Type-Options", "nosniff");
  res.status = 200;
  res.set_content_provider(std::size_t(size), type, [in](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
    std::string piece(length, '\0');
    in->seekg(std::streamoff(offset));
    in->read(piece.data(), std::streamsize(length));
    if (std::size_t(in->gcount()) != length) return false;
    return sink.write(piece.data(), length);
  });
}

template <typename F>
HttpServer::Handler guarded(App &app, F f) {
  return [&app, f](const httplib::Request &req, httplib::Response &res) {
    try {
      f(app, req, res);
    } catch (const StorageError &e) {
      reply_storage_error(res, e);
    } catch (const PgError &e) {
      if (e.sqlstate == "42501")
        reply_storage_error(res, {"403", "Unauthorized", "new row violates row-level security policy"});
      else if (e.sqlstate == "23505")
        reply_storage_error(res, {"409", "Duplicate", "The resource already exists"});
      else if (e.sqlstate == "22P02" || e.sqlstate == "22P05" || e.sqlstate == "23514")
        reply_storage_error(res, {"400", "InvalidRequest", e.message});
      else
        reply_storage_error(res, {"500", "internal", "Internal Server Error", 500});
    }
  };
}

// The upload's own statement, with its body's facts left out, in a
// transaction that is rolled back: what the caller may write is known before
// the body comes.
void try_write(App &app, const httplib::Request &req, const std::string &bucket, const std::string &key) {
  Caller caller = uploader(app, req, bucket, key);
  Lease lease = app.pool().acquire();
  Transaction tx(*lease, false);
  check_account(*lease, caller);
  app.apply_request_settings(*lease, caller, req, req.path);
  write_row(*lease, req, caller, {bucket, key, "{}", random_uuid(), Param()}, req.method == "PUT");
}

}  // namespace

bool upload_refused_before_body(App &app, const httplib::Request &req, httplib::Response &res) {
  std::vector<std::string> m;
  if ((req.method != "POST" && req.method != "PUT") || !route_matches(kObjectRoute, req.path, &m)) return false;
  std::string bucket = m[0], key = m[1];
  try {
    guarded(app, [&bucket, &key](App &a, const httplib::Request &q, httplib::Response &) {
      try_write(a, q, bucket, key);
    })(req, res);
  } catch (const std::exception &) {
    res.status = 500;
  }
  // Only a refusal is answered here; a failure (the database out of reach)
  // is the upload's own to answer once its body has come, as before.
  if (res.status == -1 || res.status >= 500) {
    res = httplib::Response();
    return false;
  }
  res.set_header("Connection", "close");
  return true;
}

void register_storage(HttpServer &srv, App &app) {
  srv.set_body_to_file(app.cfg().storage_dir, body_to_file);
  srv.Get("/storage/v1/object/public/:bucket/*", guarded(app, public_read));
  srv.Post(kObjectRoute, guarded(app, [](App &a, const httplib::Request &q, httplib::Response &r) { upload(a, q, r, false); }));
  srv.Put(kObjectRoute, guarded(app, [](App &a, const httplib::Request &q, httplib::Response &r) { upload(a, q, r, true); }));
}

}  // namespace lb
