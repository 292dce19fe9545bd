/*
 * Test helpers that reach a running backend over HTTP and PostgreSQL. For each request, Api builds
 * a fresh httplib client from its base address, adds the apikey and Authorization headers through
 * with_auth, and turns the result into a Resp through to_resp. Between calls it keeps only the
 * send_apikey and bearer_default fields. Db holds one libpq connection for its lifetime and
 * returns results as rows of optional strings, with SQL NULL as nullopt. The free functions make
 * unique e-mail addresses, percent-encode text, sign up accounts, read and sign JWTs, and pick a
 * loopback port.
 */
#include "backend.h"

#include "crypto.h"
#include "jwt.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace gwtest {

Api::Api(std::string base, std::string apikey) : base_(std::move(base)), key_(std::move(apikey)) {}

// Headers the caller already set win, so neither apikey nor Authorization is replaced. The bearer
// is the argument, else bearer_default, else the apikey itself. The token "-" sends no
// Authorization at all: get(path, {}, "-") sends only the apikey header.
httplib::Headers Api::with_auth(httplib::Headers h, const std::string &bearer) const {
  if (send_apikey && h.find("apikey") == h.end()) h.emplace("apikey", key_);
  std::string b = bearer.empty() ? (bearer_default.empty() ? key_ : bearer_default) : bearer;
  if (b != "-" && h.find("Authorization") == h.end()) h.emplace("Authorization", "Bearer " + b);
  return h;
}

namespace {
httplib::Client client(const std::string &base) {
  httplib::Client c(base);
  // Paths are sent as given, so callers encode query values themselves, for example with
  // url_encode.
  c.set_url_encode(false);
  c.set_read_timeout(30, 0);
  c.set_write_timeout(30, 0);
  return c;
}
}  // namespace

// On a transport failure (no connection, timeout) status stays -1 and httplib's error text is kept
// instead of a body.
Resp to_resp(const httplib::Result &r) {
  Resp out;
  if (!r) {
    out.error = httplib::to_string(r.error());
    return out;
  }
  out.status = r->status;
  out.body = r->body;
  out.headers = r->headers;
  return out;
}

Resp Api::get(const std::string &path, httplib::Headers h, std::string bearer) {
  // Each call makes its own client, so no connection outlives a request.
  auto c = client(base_);
  return to_resp(c.Get(path.c_str(), with_auth(std::move(h), bearer)));
}
Resp Api::post(const std::string &path, const std::string &body, httplib::Headers h, std::string bearer,
               const std::string &type) {
  auto c = client(base_);
  return to_resp(c.Post(path.c_str(), with_auth(std::move(h), bearer), body, type.c_str()));
}
Resp Api::patch(const std::string &path, const std::string &body, httplib::Headers h, std::string bearer) {
  auto c = client(base_);
  return to_resp(c.Patch(path.c_str(), with_auth(std::move(h), bearer), body, "application/json"));
}
Resp Api::put(const std::string &path, const std::string &body, httplib::Headers h, std::string bearer,
              const std::string &type) {
  auto c = client(base_);
  return to_resp(c.Put(path.c_str(), with_auth(std::move(h), bearer), body, type.c_str()));
}
Resp Api::del(const std::string &path, httplib::Headers h, std::string bearer) {
  auto c = client(base_);
  return to_resp(c.Delete(path.c_str(), with_auth(std::move(h), bearer)));
}
Resp Api::multipart(const std::string &path, const httplib::MultipartFormDataItems &items, httplib::Headers h,
                    std::string bearer) {
  auto c = client(base_);
  return to_resp(c.Post(path.c_str(), with_auth(std::move(h), bearer), items));
}

// Connecting happens at construction and throws when DATABASE_URL cannot be reached. The SET keeps
// server notices below warning out of the connection.
Db::Db() : c_(PQconnectdb(env("DATABASE_URL").c_str())) {
  if (PQstatus(c_) != CONNECTION_OK) throw std::runtime_error("cannot connect to DATABASE_URL");
  PQexec(c_, "SET client_min_messages = warning");
}
Db::~Db() { PQfinish(c_); }

std::vector<std::vector<std::optional<std::string>>> Db::query(const std::string &sql,
                                                               const std::vector<std::string> &params) {
  std::vector<const char *> v;
  for (const auto &p : params) v.push_back(p.c_str());
  // Without parameters the text goes through PQexec, which also accepts several statements. With
  // parameters it goes through PQexecParams as text values whose types the server infers.
  PGresult *r = params.empty() ? PQexec(c_, sql.c_str())
                               : PQexecParams(c_, sql.c_str(), int(v.size()), nullptr, v.data(), nullptr, nullptr, 0);
  auto st = PQresultStatus(r);
  // Any status other than command-OK or tuples-OK frees the result and throws with the server's
  // message.
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
    std::string msg = PQresultErrorMessage(r);
    PQclear(r);
    throw std::runtime_error("SQL failed: " + msg);
  }
  std::vector<std::vector<std::optional<std::string>>> rows;
  for (int i = 0; i < PQntuples(r); ++i) {
    std::vector<std::optional<std::string>> row;
    for (int j = 0; j < PQnfields(r); ++j)
      row.push_back(PQgetisnull(r, i, j) ? std::nullopt : std::optional<std::string>(PQgetvalue(r, i, j)));
    rows.push_back(std::move(row));
  }
  PQclear(r);
  return rows;
}

std::string Db::scalar(const std::string &sql, const std::vector<std::string> &params) {
  auto rows = query(sql, params);
  // An empty result and a NULL first cell both give "", the same as an empty text value.
  if (rows.empty() || rows[0].empty() || !rows[0][0]) return {};
  return *rows[0][0];
}

std::string random_suffix() {
  // One generator per thread: the parallel tests draw from several threads at
  // once, and a shared one handed two threads the same address. Twelve decimal
  // digits of the draw (24 hex characters), not six.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  return lb::to_hex(std::to_string(rng())).substr(0, 24);
}

std::string random_email(const char *prefix) { return std::string(prefix) + "-" + random_suffix() + "@example.test"; }

std::string url_encode(const std::string &s) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    // Unreserved characters pass through. Every other byte becomes %XX in uppercase, so a space
    // gives %20 and each byte of a UTF-8 character is encoded separately.
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += char(c);
    else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

json sign_up(Api &auth, const std::string &email, const std::string &password) {
  Resp r = auth.post("/auth/v1/signup", json{{"email", email}, {"password", password}}.dump());
  // Only a 200 that carries an access_token counts, meaning the account came back signed in. For a
  // transport failure (status below zero) the message shows httplib's error instead of the body.
  if (r.status != 200 || !r.j().contains("access_token"))
    throw Failure("sign-up failed: " + std::to_string(r.status) + " " + (r.status < 0 ? r.error : r.body));
  return r.j();
}

json jwt_payload(const std::string &token) {
  auto a = token.find('.'), b = token.rfind('.');
  std::string payload;
  // The payload is the text between the first and last dots. A token with no dot, or one whose
  // payload does not decode, gives null json; parse is called without exceptions, so bad JSON
  // yields a discarded value rather than a throw.
  if (a == std::string::npos || !lb::base64url_decode(token.substr(a + 1, b - a - 1), payload)) return {};
  return json::parse(payload, nullptr, false);
}

std::optional<std::string> jwt_secret() {
  std::string outbox = env("OUTBOX_DIR");
  if (outbox.empty()) return std::nullopt;
  // The secret file is looked for in the parent folder of OUTBOX_DIR. An unset variable, a missing
  // or unreadable file, or an empty first line all give nullopt.
  std::ifstream in(std::filesystem::path(outbox).parent_path() / "jwt_secret");
  if (!in) return std::nullopt;
  std::string s;
  std::getline(in, s);
  if (s.empty()) return std::nullopt;
  return s;
}

std::string sign_hs256(const json &claims, const std::string &secret) { return lb::jwt_sign_hs256(claims, secret); }

int unused_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  // Binding to port 0 lets the kernel choose a free port, which getsockname reports. The socket is
  // closed before returning, so the port is free only until something else binds it.
  bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace gwtest
