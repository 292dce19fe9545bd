// The auth service: /auth/v1, answering as the hosted auth service does
// (e-mail and password accounts, rotating refresh tokens, PKCE, mail links).
#include "app.h"
#include "auth_redirect.h"
#include "crypto.h"
#include "input_checks.h"
#include "jwt.h"
#include "mail.h"

#include <cstdio>
#include <optional>

namespace lb {
namespace {

// Used by signup and recover. The query gets the seconds still to wait as ceil(interval -
// elapsed): a mail sent 15.2 s ago gives ceil(60 - 15.2) = 45, so the answer says "after 45
// seconds".
constexpr int kMailInterval = 60;          // seconds between two mails to one address
// verify accepts a link only while its *_sent_at column is later than now() minus this many
// seconds; an older link redirects with otp_expired.
constexpr int kMailLinkLifetime = 86400;   // how long a link in a mail works
// token_pkce counts this from auth_code_issued_at, or from created_at while no code has been
// issued, and answers flow_state_expired once 300 s have passed.
constexpr int kFlowStateLifetime = 300;    // PKCE codes
// Written into instance_id of every user and refresh token row this service inserts.
constexpr const char *kInstance = "00000000-0000-0000-0000-000000000000";
// The most an account's user metadata may hold, as the database writes its
// JSON (the token's compact copy is never longer). Every access token carries
// it: with this bound and the other claims (some 1 KiB, the address at most
// 255 bytes) a token stays under 23 KiB, so that a request with it fits the
// 32 KiB the server takes for a request line and headers.
constexpr long long kMaxUserMetadata = 16 * 1024;

// Thrown by the handlers and helpers below. wrap catches it and reply_error turns it into the
// answer: `status` is the HTTP status, `code` goes into the body and the x-sb-error-code header,
// and each key of `extra` is added to the top level of the body.
struct AuthError {
  int status;
  std::string code;
  std::string message;
  json extra = json::object();
};

// True only when the version header is exactly ten characters, with digits everywhere but '-' at
// positions 4 and 7. Because the width is fixed, plain string comparison orders the values as
// dates: "2024-05-01" gives true, "2023-12-31" false, and "2024-5-01" (nine characters) false.
bool new_error_format(const httplib::Request &req) {
  std::string v = req.get_header_value("X-Supabase-Api-Version");
  // A date: YYYY-MM-DD.
  if (v.size() != 10) return false;
  // Position 4 or 7 must be '-'; every other position must be a digit.
  for (std::size_t i = 0; i < v.size(); ++i)
    if (i == 4 || i == 7 ? v[i] != '-' : v[i] < '0' || v[i] > '9') return false;
  return v >= "2024-01-01";
}

// Whatever qualifying date the client sent, the answer always names 2024-01-01 as the format it
// was given.
void echo_version(const httplib::Request &req, httplib::Response &res) {
  if (new_error_format(req)) res.set_header("X-Supabase-Api-Version", "2024-01-01");
}

// New format: {"code": string code, "message"}. Old format: {"code": numeric status, "error_code",
// "msg"}. A too-short password in the old format gives
// {"code":422,"error_code":"weak_password","msg":...,"weak_password":{"reasons":["length"]}}.
void reply_error(const httplib::Request &req, httplib::Response &res, const AuthError &e) {
  json body = new_error_format(req) ? json{{"code", e.code}, {"message", e.message}}
                                    : json{{"code", e.status}, {"error_code", e.code}, {"msg", e.message}};
  // The extra keys are written last, so one named like a base key would replace it.
  for (const auto &[k, v] : e.extra.items()) body[k] = v;
  // The code is sent in this header in both formats, so a client can read it without parsing the
  // body.
  res.set_header("x-sb-error-code", e.code);
  reply_json(res, e.status, body);
}

// Formats a timestamp column as UTC ISO 8601 text with microseconds and a trailing Z. A NULL
// column gives NULL, which load_user then drops for the listed keys.
#define TS(col) "to_char(" col " AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.US\"Z\"')"

// Builds the whole user object, identities included, in one query and returns it as JSON text.
// Absent texts become '', absent metadata becomes {} and absent identities []. Identities are
// ordered by creation. Gives zero rows when no user has id $1.
const char *kUserSql =
    "SELECT json_build_object("
    "'id', u.id, 'aud', coalesce(u.aud, ''), 'role', coalesce(u.role, ''), 'email', coalesce(u.email, ''), "
    "'email_confirmed_at', " TS("u.email_confirmed_at") ", 'phone', coalesce(u.phone, ''), "
    "'confirmation_sent_at', " TS("u.confirmation_sent_at") ", 'confirmed_at', " TS("u.confirmed_at") ", "
    "'recovery_sent_at', " TS("u.recovery_sent_at") ", 'last_sign_in_at', " TS("u.last_sign_in_at") ", "
    "'app_metadata', coalesce(u.raw_app_meta_data, '{}'), 'user_metadata', coalesce(u.raw_user_meta_data, '{}'), "
    "'identities', coalesce((SELECT json_agg(json_build_object('identity_id', i.id, 'id', i.provider_id, "
    "'user_id', i.user_id, 'identity_data', i.identity_data, 'provider', i.provider, "
    "'last_sign_in_at', " TS("i.last_sign_in_at") ", 'created_at', " TS("i.created_at") ", "
    "'updated_at', " TS("i.updated_at") ", 'email', i.email) ORDER BY i.created_at) "
    "FROM auth.identities i WHERE i.user_id = u.id), '[]'), "
    "'created_at', " TS("u.created_at") ", 'updated_at', " TS("u.updated_at") ", 'is_anonymous', u.is_anonymous)::text "
    "FROM auth.users u WHERE u.id = $1";

// A transaction as the auth schema's owner, the role the hosted auth service uses.
struct AdminTx {
  // lease is declared before tx, so the connection is acquired before the transaction starts and
  // released only after it ends. Passing true as set_config's third argument scopes the role and
  // search_path to this transaction alone, so the pooled connection does not keep them.
  explicit AdminTx(App &app) : lease(app.auth_pool().acquire()), tx(*lease, false) {
    lease->exec("SELECT set_config('role', 'supabase_auth_admin', true), "
                "set_config('search_path', 'auth, extensions', true)");
  }
  // All queries of one AdminTx go through this connection, inside its transaction.
  Connection &c() { return *lease; }
  Lease lease;
  Transaction tx;
};

// Throws 404 user_not_found when no row exists, which inside a handler ends the request.
json load_user(Connection &c, const std::string &id) {
  Result r = c.exec(kUserSql, {id});
  if (r.rows() == 0) throw AuthError{404, "user_not_found", "User not found"};
  json u = json::parse(r.str(0, 0));
  // Only these five timestamps are removed when NULL, so an unconfirmed account's object has no
  // email_confirmed_at key. Other NULLs stay in the object.
  for (const char *k : {"email_confirmed_at", "confirmation_sent_at", "confirmed_at", "recovery_sent_at", "last_sign_in_at"})
    if (u.contains(k) && u[k].is_null()) u.erase(k);
  return u;
}

// An empty body counts as an empty object, so a field-less POST reaches the handler's own
// "required" checks instead of failing as bad JSON.
json parse_body(const httplib::Request &req) {
  if (req.body.empty()) return json::object();
  // json_depth_within is asked before parsing; when it refuses, the body is never handed to the
  // parser.
  if (!json_depth_within(req.body)) throw AuthError{400, "bad_json", "Could not parse request body as JSON"};
  // The parser is called with exceptions off, so malformed text becomes a discarded value. That
  // value, and any top-level value that is not an object (for example [1]), gives 400 bad_json.
  auto b = json::parse(req.body, nullptr, false);
  if (b.is_discarded() || !b.is_object())
    throw AuthError{400, "bad_json", "Could not parse request body as JSON"};
  return b;
}

// A missing key and a JSON null both give "", so callers treat an absent field and an empty one
// alike. Any other non-string, for example 42, is refused with 400.
std::string str_field(const json &b, const char *key) {
  auto it = b.find(key);
  if (it == b.end() || it->is_null()) return {};
  if (!it->is_string()) throw AuthError{400, "bad_json", std::string("Could not read the field ") + key};
  std::string v = it->get<std::string>();
  // The database takes texts as C strings: a password with a NUL would be
  // hashed only up to it, and an e-mail address compared only up to it.
  if (v.find('\0') != std::string::npos)
    throw AuthError{400, "validation_failed", std::string("The field ") + key + " cannot contain a NUL character"};
  return v;
}

std::string checked_email(std::string email) {
  auto b = email.find_first_not_of(" \t");
  auto e = email.find_last_not_of(" \t");
  // With b found, e is found as well, so e - b + 1 is the length of the trimmed text.
  email = b == std::string::npos ? "" : email.substr(b, e - b + 1);
  email = lower(email);
  // The 255 bound is applied after trimming, in bytes.
  if (email.size() > 255) throw AuthError{400, "validation_failed", "An email address is too long"};
  if (!is_email_address(email))
    throw AuthError{400, "validation_failed", "Unable to validate email address: invalid format"};
  return email;
}

// The lengths are bytes, not characters. The upper bound is checked first (400), matching the 72
// bytes that bcrypt ("bf") hashing reads. Under 6 bytes gives 422 with a weak_password object:
// "abc" answers with reasons ["length"].
void check_password(const std::string &pw) {
  if (pw.size() > 72) throw AuthError{400, "validation_failed", "Password cannot be longer than 72 characters"};
  if (pw.size() < 6)
    throw AuthError{422, "weak_password", "Password should be at least 6 characters.",
                    {{"weak_password", {{"reasons", json::array({"length"})}}}}};
}

// Refuses (and so rolls back) a write that left the account's user metadata
// larger than the bound.
void check_metadata_size(Connection &c, const std::string &user_id) {
  // Measures the stored jsonb as text with octet_length, that is in bytes. A row that does not
  // exist passes. The check runs after the write, so it measures what the database actually keeps.
  Result r = c.exec("SELECT octet_length(coalesce(raw_user_meta_data, '{}')::text) FROM auth.users WHERE id = $1",
                    {user_id});
  if (r.rows() > 0 && r.integer(0, 0) > kMaxUserMetadata)
    throw AuthError{400, "validation_failed",
                    "The user metadata is too large: at most " + std::to_string(kMaxUserMetadata) +
                        " bytes of JSON are kept"};
}

// An account whose metadata outgrew the bound before it was set gets a token
// without it: with the metadata such a token no longer fits a request, and
// the account could not even send the update that makes it smaller.
json token_metadata(const json &metadata) {
  // Compares the length of the compact dump: metadata whose dump is 20000 bytes long gets {} in
  // the token, while load_user still returns it in full.
  if (static_cast<long long>(metadata.dump().size()) > kMaxUserMetadata) return json::object();
  return metadata;
}

// pkce_of only ever returns both fields set or both empty, so testing the challenge alone is
// enough.
struct Pkce {
  std::string challenge, method;
  bool used() const { return !challenge.empty(); }
};

// The method is lowercased, so "S256" is accepted; neither field given means PKCE is not used. The
// challenge must be 43 to 128 characters and pass only_chars with "._~-"; a character refused
// there gets the same length message.
Pkce pkce_of(const json &body) {
  Pkce p{str_field(body, "code_challenge"), lower(str_field(body, "code_challenge_method"))};
  if (p.challenge.empty() && p.method.empty()) return p;
  if (p.challenge.empty() || p.method.empty())
    throw AuthError{400, "validation_failed", "PKCE flow requires code_challenge_method and code_challenge"};
  if (p.method != "s256" && p.method != "plain")
    throw AuthError{400, "validation_failed", "code challenge method not supported"};
  if (p.challenge.size() < 43 || p.challenge.size() > 128 || !only_chars(p.challenge, "._~-"))
    throw AuthError{400, "validation_failed", "code challenge has to be between 43 and 128 characters"};
  return p;
}

// Filled only by parse_http_url: scheme and host lowercased, path without its query or fragment,
// and port always set, the scheme's default when none is written.
struct HttpUrl {
  std::string scheme, host, path;
  int port = 0;
};

// An absolute http(s) address split into its parts; nothing for anything a
// browser might read differently from this: user info ("a@b"), backslashes,
// blanks or control characters, a bad port.
std::optional<HttpUrl> parse_http_url(const std::string &u) {
  // Any byte up to 0x20 (NUL, tab, space and other controls), DEL, or a backslash anywhere in the
  // text refuses it, the path included.
  for (unsigned char c : u)
    if (c <= 0x20 || c == 0x7F || c == '\\') return std::nullopt;
  // scheme "://" host [":" port] [path, query or fragment], the host a name or a bracketed IPv6 address.
  std::string_view rest(u);
  // Consumes the longest prefix of `rest` whose characters satisfy `wanted` and returns it. It may
  // return an empty view.
  auto take = [&rest](auto wanted) {
    std::size_t n = 0;
    while (n < rest.size() && wanted(rest[n])) ++n;
    std::string_view taken = rest.substr(0, n);
    rest.remove_prefix(n);
    return taken;
  };
  // These predicates test ASCII only; a byte of a multi-byte character matches none of them, so
  // such a host or scheme is refused.
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto scheme_char = [&](char c) { return alpha(c) || digit(c) || c == '+' || c == '.' || c == '-'; };
  auto name_char = [&](char c) { return alpha(c) || digit(c) || c == '.' || c == '_' || c == '-'; };
  auto ipv6_char = [&](char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.'; };
  // A scheme must start with a letter, and "://" must follow it directly: "mailto:x" is refused.
  if (rest.empty() || !alpha(rest[0])) return std::nullopt;
  std::string_view scheme = take(scheme_char);
  if (rest.substr(0, 3) != "://") return std::nullopt;
  rest.remove_prefix(3);
  std::string_view host;
  // A bracketed host may hold only hex digits, ':' and '.'. "[]" and a missing ']' are refused.
  // The host keeps its brackets, for example "[::1]".
  if (!rest.empty() && rest[0] == '[') {
    std::size_t n = 1;
    while (n < rest.size() && ipv6_char(rest[n])) ++n;
    if (n == 1 || n == rest.size() || rest[n] != ']') return std::nullopt;
    host = rest.substr(0, n + 1);
    rest.remove_prefix(n + 1);
  } else {
    host = take(name_char);
    if (host.empty()) return std::nullopt;
  }
  std::string_view port;
  // At most five digits are read here; the numeric range is checked once the value is known.
  if (!rest.empty() && rest[0] == ':') {
    rest.remove_prefix(1);
    port = take(digit);
    if (port.empty() || port.size() > 5) return std::nullopt;
  }
  if (!rest.empty() && rest[0] != '/' && rest[0] != '?' && rest[0] != '#') return std::nullopt;
  HttpUrl url{lower(std::string(scheme)), lower(std::string(host)), std::string(rest), 0};
  if (url.scheme != "http" && url.scheme != "https") return std::nullopt;
  url.port = !port.empty() ? std::stoi(std::string(port)) : url.scheme == "https" ? 443 : 80;
  if (url.port < 1 || url.port > 65535) return std::nullopt;
  url.path = url.path.substr(0, url.path.find_first_of("?#"));
  return url;
}

// Splits the path at '/' and lowercases each segment before comparing, so "/app/%2E%2E/admin" is
// caught by its "%2e%2e" segment. The empty segment before a leading '/' never matches.
bool has_dot_segment(const std::string &path) {
  std::size_t start = 0;
  for (;;) {
    auto slash = path.find('/', start);
    std::string seg = lower(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (seg == ".." || seg == "." || seg == "%2e%2e" || seg == "%2e." || seg == ".%2e" || seg == "%2e") return true;
    if (slash == std::string::npos) return false;
    start = slash + 1;
  }
}

// Same scheme, host and port, and a path at or below the allowed one (whole
// segments: "/app" allows "/app" and "/app/x", not "/apps").
bool url_allowed_by(const HttpUrl &wanted, const std::string &allowed_text) {
  // An allowed entry that does not itself parse allows nothing.
  auto allowed = parse_http_url(allowed_text);
  if (!allowed || wanted.scheme != allowed->scheme || wanted.host != allowed->host || wanted.port != allowed->port)
    return false;
  std::string base = allowed->path;
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (base.empty()) return true;
  // The rfind at position 0 is a prefix test. With base "/app": "/app" and "/app/x" pass, "/apps"
  // does not.
  return wanted.path == base || wanted.path.rfind(base + "/", 0) == 0;
}

}  // namespace

// Mail links only lead to the configured site or a listed address, never to one
// a stranger put into the request: not even another port of this machine, where
// any local program may listen and take the code or the tokens.
std::string redirect_target(const Config &cfg, const std::string &wanted) {
  // The site URL comes first, then each redirect_allow entry in order. When the address is refused
  // the site URL is used silently, never an error. An accepted address is returned as the client
  // wrote it, query and fragment included.
  if (wanted.empty()) return cfg.site_url;
  auto url = parse_http_url(wanted);
  // Dot segments are refused before the prefix test, since "/app/../admin" would pass it as text
  // yet lead outside "/app".
  if (!url || has_dot_segment(url->path)) return cfg.site_url;
  if (url_allowed_by(*url, cfg.site_url)) return wanted;
  for (const auto &a : cfg.redirect_allow)
    if (url_allowed_by(*url, a)) return wanted;
  return cfg.site_url;
}

namespace {

std::string with_query(const std::string &url, const std::string &query) {
  auto hash = url.find('#');
  std::string base = url.substr(0, hash);
  return base + (base.find('?') == std::string::npos ? "?" : "&") + query;
}

// Holds nothing but the App reference. Each handler opens its own AdminTx and commits it itself,
// so a throw before the commit leaves that handler's writes uncommitted.
class AuthService {
 public:
  explicit AuthService(App &app) : app_(app) {}

  void signup(const httplib::Request &req, httplib::Response &res);
  void token(const httplib::Request &req, httplib::Response &res);
  void recover(const httplib::Request &req, httplib::Response &res);
  void verify(const httplib::Request &req, httplib::Response &res);
  void get_user(const httplib::Request &req, httplib::Response &res);
  void put_user(const httplib::Request &req, httplib::Response &res);
  void logout(const httplib::Request &req, httplib::Response &res);
  void admin_create_user(const httplib::Request &req, httplib::Response &res);
  void settings(const httplib::Request &req, httplib::Response &res);

 private:
  // session_id is empty for a token without that claim; the handlers then treat the token as
  // belonging to no session.
  struct Authed {
    std::string user_id, session_id;
    json claims;
  };

  Authed authenticate(const httplib::Request &req);
  json issue_session(Connection &c, const std::string &user_id, const std::string &method);
  json session_json(Connection &c, const std::string &user_id, const std::string &session_id,
                    const std::string &refresh_token);
  std::string new_refresh_token(Connection &c, const std::string &user_id, const std::string &session_id,
                                const std::optional<std::string> &parent);
  // Deterministic: one parent always yields the same child. That is what lets token_refresh
  // recognise the most recently spent token.
  std::string child_token(const std::string &parent) const;
  std::string create_user(Connection &c, const std::string &email, const std::string &password, const json &data,
                          bool confirmed);
  void send_link(const std::string &to, const std::string &type, const std::string &token, const std::string &redirect);
  void token_password(const httplib::Request &req, httplib::Response &res, const json &body);
  void token_refresh(const httplib::Request &req, httplib::Response &res, const json &body);
  void token_pkce(const httplib::Request &req, httplib::Response &res, const json &body);

  App &app_;
};

// The password is hashed in the database with bcrypt at cost 10, and only the hash is stored. With
// `confirmed` false the CASE has no ELSE, so email_confirmed_at stays NULL. The token columns
// start as '' rather than NULL. Writes happen in the caller's transaction; the caller commits.
std::string AuthService::create_user(Connection &c, const std::string &email, const std::string &password,
                                     const json &data, bool confirmed) {
  std::string id = random_uuid();
  json meta = data.is_object() ? data : json::object();
  json identity = {{"sub", id}, {"email", email}, {"email_verified", confirmed}, {"phone_verified", false}};
  // The identity keys are written over the caller's data: a "sub" sent in data ends up as the new
  // id.
  for (const auto &[k, v] : identity.items()) meta[k] = v;
  c.exec("INSERT INTO auth.users (instance_id, id, aud, role, email, encrypted_password, email_confirmed_at, "
         "raw_app_meta_data, raw_user_meta_data, is_super_admin, created_at, updated_at, is_anonymous, "
         "confirmation_token, recovery_token, email_change_token_new, email_change) "
         "VALUES ($1, $2, 'authenticated', 'authenticated', $3, extensions.crypt($4, extensions.gen_salt('bf', 10)), "
         "CASE WHEN $5::boolean THEN now() END, '{\"provider\":\"email\",\"providers\":[\"email\"]}', $6::jsonb, "
         "false, now(), now(), false, '', '', '', '')",
         {kInstance, id, email, password, confirmed ? "true" : "false", meta.dump()});
  // The email identity uses the user's own id as provider_id.
  c.exec("INSERT INTO auth.identities (provider_id, user_id, identity_data, provider, created_at, updated_at) "
         "VALUES ($1, $2::uuid, $3::jsonb, 'email', now(), now())",
         {id, id, identity.dump()});
  // Runs after the inserts, so oversized sign-up data makes the whole creation fail with the
  // caller's transaction.
  check_metadata_size(c, id);
  return id;
}

// Only hashes are stored, yet a client that sends the token it spent last once
// more must get the current one back (see token_refresh): so the token that
// replaces another is derived from it with the gateway's secret. Whoever holds
// the spent token could get the current one anyway, within the reuse interval;
// without the secret nobody can compute it.
std::string AuthService::child_token(const std::string &parent) const {
  // The HMAC of the spent token's text under jwt_secret is cut to its first 24 characters and
  // base64url-encoded, the same length a session's first token gets from random_token.
  return base64url_encode(hmac_sha256(app_.cfg().jwt_secret, "refresh token after " + parent).substr(0, 24));
}

// The first token of a session is random; every later one is the child of the
// token it replaces (`parent`, as the client sent it).
std::string AuthService::new_refresh_token(Connection &c, const std::string &user_id, const std::string &session_id,
                                           const std::optional<std::string> &parent) {
  // Only the SHA-256 hex of each token is stored. The parent is stored as the hash of its
  // plaintext, so token_refresh can find a token's child by looking for that parent hash.
  std::string token = parent ? child_token(*parent) : random_token(24);
  std::optional<std::string> parent_hash;
  if (parent) parent_hash = sha256_hex(*parent);
  c.exec("INSERT INTO auth.refresh_tokens (instance_id, token, user_id, revoked, created_at, updated_at, parent, "
         "session_id) VALUES ($1, $2, $3, false, now(), now(), $4, $5)",
         {kInstance, sha256_hex(token), user_id, parent_hash, session_id});
  return token;
}

// Builds the grant answer from the user row, a signed HS256 access token and the given refresh
// token. With token_lifetime 3600 and now 1000, exp and expires_at are 4600 and expires_in is
// 3600.
json AuthService::session_json(Connection &c, const std::string &user_id, const std::string &session_id,
                               const std::string &refresh_token) {
  json user = load_user(c, user_id);
  json amr = json::array();
  // The amr list holds one entry per sign-in method of this session, oldest first.
  Result a = c.exec("SELECT authentication_method, extract(epoch FROM created_at)::bigint FROM auth.mfa_amr_claims "
                    "WHERE session_id = $1 ORDER BY created_at",
                    {session_id});
  for (int i = 0; i < a.rows(); ++i) amr.push_back({{"method", a.str(i, 0)}, {"timestamp", a.integer(i, 1)}});
  long long now = App::now();
  long long exp = now + app_.cfg().token_lifetime;
  json claims = {{"aud", "authenticated"},
                 {"exp", exp},
                 {"iat", now},
                 {"iss", app_.cfg().external_url + "/auth/v1"},
                 {"sub", user_id},
                 {"email", user.value("email", "")},
                 {"phone", user.value("phone", "")},
                 {"app_metadata", user["app_metadata"]},
                 {"user_metadata", token_metadata(user["user_metadata"])},
                 {"role", user.value("role", "authenticated").empty() ? "authenticated" : user.value("role", "")},
                 {"aal", "aal1"},
                 {"amr", amr},
                 {"session_id", session_id},
                 {"is_anonymous", user.value("is_anonymous", false)}};
  return {{"access_token", jwt_sign_hs256(claims, app_.cfg().jwt_secret)},
          {"token_type", "bearer"},
          {"expires_in", app_.cfg().token_lifetime},
          {"expires_at", exp},
          {"refresh_token", refresh_token},
          {"user", user}};
}

// Creates a session, records `method` as its amr, stamps last_sign_in_at on the user and all of
// their identities, and starts the token chain with a random refresh token. Everything runs in the
// caller's transaction and becomes visible only when the caller commits.
json AuthService::issue_session(Connection &c, const std::string &user_id, const std::string &method) {
  std::string sid = random_uuid();
  c.exec("INSERT INTO auth.sessions (id, user_id, created_at, updated_at, aal, refreshed_at) "
         "VALUES ($1, $2, now(), now(), 'aal1', now() AT TIME ZONE 'UTC')",
         {sid, user_id});
  c.exec("INSERT INTO auth.mfa_amr_claims (session_id, created_at, updated_at, authentication_method) "
         "VALUES ($1, now(), now(), $2)",
         {sid, method});
  c.exec("UPDATE auth.users SET last_sign_in_at = now() WHERE id = $1", {user_id});
  c.exec("UPDATE auth.identities SET last_sign_in_at = now() WHERE user_id = $1", {user_id});
  std::string rt = new_refresh_token(c, user_id, sid, std::nullopt);
  return session_json(c, user_id, sid, rt);
}

// Builds the verify link with the token and the redirect address URL-encoded; the type is written
// as given. Any type other than "signup" gets the password-reset wording. Callers send the mail
// only after their commit, so no mail carries a token that was rolled back.
void AuthService::send_link(const std::string &to, const std::string &type, const std::string &token,
                            const std::string &redirect) {
  std::string link = app_.cfg().external_url + "/auth/v1/verify?token=" + url_encode(token) + "&type=" + type +
                     "&redirect_to=" + url_encode(redirect);
  bool signup = type == "signup";
  std::string subject = signup ? "Confirm Your Signup" : "Reset Your Password";
  std::string html = signup ? "<h2>Confirm your signup</h2>\n\n<p>Follow this link to confirm your user:</p>\n"
                              "<p><a href=\"" + link + "\">Confirm your mail</a></p>\n"
                            : "<h2>Reset Password</h2>\n\n<p>Follow this link to reset the password for your user:</p>\n"
                              "<p><a href=\"" + link + "\">Reset Password</a></p>\n";
  // The mail is written to the configured outbox directory by write_mail, not sent from here.
  write_mail(app_.cfg().outbox_dir, {to, subject, type, link, html});
}

// No token gives 401. A token that fails verification gives 403 with the reason. sub must be a
// UUID, and session_id, when present, must be a UUID naming a live session of that user. A token
// whose session was ended is refused here even before its exp.
AuthService::Authed AuthService::authenticate(const httplib::Request &req) {
  std::string token = bearer_token(req);
  if (token.empty()) throw AuthError{401, "no_authorization", "This endpoint requires a valid Bearer token"};
  auto r = jwt_verify_hs256(token, app_.cfg().jwt_secret, App::now());
  if (!r.ok()) {
    // Expiry and a bad signature get their own wording; every other failure counts as malformed.
    std::string why = r.error == JwtError::Expired ? "token has invalid claims: token is expired"
                      : r.error == JwtError::BadSignature ? "token signature is invalid: signature is invalid"
                                                          : "token is malformed";
    throw AuthError{403, "bad_jwt", "invalid JWT: unable to parse or verify signature, " + why};
  }
  Authed a;
  a.claims = r.claims;
  a.user_id = r.claims.value("sub", "");
  if (a.user_id.empty()) throw AuthError{403, "bad_jwt", "invalid claim: missing sub claim"};
  // The UUID shape is checked before the ::uuid casts below, so a bad claim answers 403 instead of
  // a database error.
  if (!is_uuid(a.user_id)) throw AuthError{403, "bad_jwt", "invalid claim: sub claim must be a UUID"};
  a.session_id = r.claims.value("session_id", "");
  if (!a.session_id.empty() && !is_uuid(a.session_id))
    throw AuthError{403, "session_not_found", "Session from session_id claim in JWT does not exist"};
  // A read-only check: this transaction is never committed and ends with the function.
  AdminTx t(app_);
  if (!a.session_id.empty() &&
      t.c().exec("SELECT 1 FROM auth.sessions WHERE id = $1::text::uuid AND user_id = $2::text::uuid", {a.session_id, a.user_id})
              .rows() == 0)
    throw AuthError{403, "session_not_found", "Session from session_id claim in JWT does not exist"};
  if (t.c().exec("SELECT 1 FROM auth.users WHERE id = $1::text::uuid", {a.user_id}).rows() == 0)
    throw AuthError{403, "user_not_found", "User from sub claim in JWT does not exist"};
  return a;
}

// --- sign-up ---------------------------------------------------------------------

json sanitized_user(json u, const json &data) {
  // A confirmed address signing up again, with confirmation on, gets this object: a new random id,
  // fresh timestamps, no sign-in times, no identities and the request's own data. The answer then
  // looks like a first sign-up, and nothing is written.
  u["id"] = random_uuid();
  u["role"] = "";
  std::string now = iso_time(App::now());
  u["created_at"] = now;
  u["updated_at"] = now;
  u["confirmation_sent_at"] = now;
  for (const char *k : {"last_sign_in_at", "confirmed_at", "email_confirmed_at", "recovery_sent_at"}) u.erase(k);
  u["identities"] = json::array();
  u["user_metadata"] = data.is_object() ? data : json::object();
  u["app_metadata"] = {{"provider", "email"}, {"providers", json::array({"email"})}};
  return u;
}

// Everything that needs no database (address, password, PKCE, redirect) is checked before the
// transaction opens.
void AuthService::signup(const httplib::Request &req, httplib::Response &res) {
  json body = parse_body(req);
  std::string email = str_field(body, "email"), password = str_field(body, "password");
  json data = body.contains("data") && body["data"].is_object() ? body["data"] : json::object();
  if (email.empty()) throw AuthError{400, "validation_failed", "To signup, please provide your email"};
  email = checked_email(email);
  if (password.empty()) throw AuthError{422, "validation_failed", "Signup requires a valid password"};
  check_password(password);
  Pkce pkce = pkce_of(body);
  std::string redirect = redirect_target(app_.cfg(), req.get_param_value("redirect_to"));
  bool confirm = app_.cfg().confirm_email;

  AdminTx t(app_);
  Connection &c = t.c();
  // FOR UPDATE makes a second sign-up for the same existing address wait, then read this one's
  // result. For a new address there is no row to lock, so two sign-ups at once may both insert;
  // wrap maps the resulting 23505 to user_already_exists. Columns: id, confirmed, mail sent within
  // kMailInterval, seconds left.
  Result ex = c.exec("SELECT id, email_confirmed_at IS NOT NULL, "
                     "coalesce(confirmation_sent_at > now() - make_interval(secs => $2), false), "
                     "ceil($2 - extract(epoch FROM now() - confirmation_sent_at))::int "
                     "FROM auth.users WHERE lower(email) = $1 AND deleted_at IS NULL FOR UPDATE",
                     {email, std::to_string(kMailInterval)});
  std::string uid;
  if (ex.rows() > 0) {
    uid = ex.str(0, 0);
    // The address is already confirmed. Without confirmation that is a 422; with confirmation the
    // decoy answer is committed and sent.
    if (ex.boolean(0, 1)) {
      if (!confirm) throw AuthError{422, "user_already_exists", "User already registered"};
      json fake = sanitized_user(load_user(c, uid), data);
      t.tx.commit();
      reply_json(res, 200, fake);
      return;
    }
    // The mail rate limit applies only with confirmation on, since without it no mail goes out.
    if (confirm && ex.boolean(0, 2))
      throw AuthError{429, "over_email_send_rate_limit",
                      "For security purposes, you can only request this after " + ex.str(0, 3) + " seconds."};
    // Not confirmed yet. Whoever signs up again has not shown that the address
    // is theirs: the account keeps its password and data, and with confirmation
    // on only the mail is sent again. Without confirmation the address is
    // confirmed here, so that needs the account's password.
    if (!confirm) {
      // An empty stored hash never matches, so an account created without a password cannot be
      // claimed this way.
      Result same = c.exec("SELECT coalesce(encrypted_password, '') <> '' AND "
                           "encrypted_password = extensions.crypt($2, encrypted_password) FROM auth.users WHERE id = $1",
                           {uid, password});
      if (same.rows() == 0 || !same.boolean(0, 0)) throw AuthError{422, "user_already_exists", "User already registered"};
    }
  } else {
    // New accounts start unconfirmed; without confirmation the branch below confirms them at once.
    uid = create_user(c, email, password, data, false);
  }
  // Without confirmation the address counts as verified in both the user and the identity data,
  // and the caller is signed in with amr "password".
  if (!confirm) {
    c.exec("UPDATE auth.users SET email_confirmed_at = now(), "
           "raw_user_meta_data = raw_user_meta_data || '{\"email_verified\": true}' WHERE id = $1",
           {uid});
    c.exec("UPDATE auth.identities SET identity_data = identity_data || '{\"email_verified\": true}' "
           "WHERE user_id = $1",
           {uid});
    json session = issue_session(c, uid, "password");
    t.tx.commit();
    reply_json(res, 200, session);
    return;
  }
  // A fresh token replaces the stored hash, so any earlier confirmation link stops working. The
  // plain token only goes into the mail.
  std::string token = random_token(32);
  c.exec("UPDATE auth.users SET confirmation_token = $2, confirmation_sent_at = now() WHERE id = $1",
         {uid, sha256_hex(token)});
  // Only the newest PKCE challenge of a sign-up is kept; a sign-up without PKCE leaves none, so
  // verify answers with tokens instead of a code.
  c.exec("DELETE FROM auth.flow_state WHERE user_id = $1 AND authentication_method = 'email/signup'", {uid});
  if (pkce.used())
    c.exec("INSERT INTO auth.flow_state (id, user_id, code_challenge_method, code_challenge, provider_type, "
           "created_at, updated_at, authentication_method) VALUES ($1, $2, $3, $4, 'email', now(), now(), 'email/signup')",
           {random_uuid(), uid, pkce.method, pkce.challenge});
  // The user is loaded before the commit so the answer shows the state this transaction wrote.
  json user = load_user(c, uid);
  t.tx.commit();
  send_link(email, "signup", token, redirect);
  reply_json(res, 200, user);
}

// --- token grants ------------------------------------------------------------------------

void AuthService::token(const httplib::Request &req, httplib::Response &res) {
  // The body is parsed before the grant is read, so bad JSON answers bad_json even with an unknown
  // grant_type, which comes from the query string.
  json body = parse_body(req);
  std::string grant = req.get_param_value("grant_type");
  if (grant == "password") token_password(req, res, body);
  else if (grant == "refresh_token") token_refresh(req, res, body);
  else if (grant == "pkce") token_pkce(req, res, body);
  else throw AuthError{400, "unsupported_grant_type", "Unsupported grant type"};
}

// An unknown address, a wrong password and empty fields all give the same invalid_credentials. The
// banned and unconfirmed answers come only after the password matched, so only the password's
// holder learns them.
void AuthService::token_password(const httplib::Request &, httplib::Response &res, const json &body) {
  std::string email = lower(str_field(body, "email")), password = str_field(body, "password");
  AuthError invalid{400, "invalid_credentials", "Invalid login credentials"};
  if (email.empty() || password.empty()) throw invalid;
  AdminTx t(app_);
  // The account's row stays locked until the session is made: a password
  // change in flight is waited for and its new hash compared, and a change
  // that comes later waits for this session, which it then ends.
  Result r = t.c().exec("SELECT id, email_confirmed_at IS NOT NULL, coalesce(banned_until > now(), false) "
                        "FROM auth.users WHERE lower(email) = $1 AND deleted_at IS NULL LIMIT 1 FOR NO KEY UPDATE",
                        {email});
  if (r.rows() == 0) throw invalid;
  Result same = t.c().exec("SELECT coalesce(encrypted_password, '') <> '' AND "
                           "encrypted_password = extensions.crypt($2, encrypted_password) FROM auth.users WHERE id = $1",
                           {r.str(0, 0), password});
  // The row is locked and exists, so this query has exactly one row.
  if (!same.boolean(0, 0)) throw invalid;
  if (r.boolean(0, 2)) throw AuthError{400, "user_banned", "User is banned"};
  if (!r.boolean(0, 1)) throw AuthError{400, "email_not_confirmed", "Email not confirmed"};
  json session = issue_session(t.c(), r.str(0, 0), "password");
  t.tx.commit();
  // A stored password shorter than 6 still signs in; the answer just carries the weak_password
  // note, added after the commit.
  if (password.size() < 6)
    session["weak_password"] = {{"message", "Password should be at least 6 characters."},
                                {"reasons", json::array({"length"})}};
  reply_json(res, 200, session);
}

// Looks the token up by its hash only. An unknown token, or one whose session is gone, gives
// refresh_token_not_found.
void AuthService::token_refresh(const httplib::Request &, httplib::Response &res, const json &body) {
  std::string token = str_field(body, "refresh_token");
  if (token.empty()) throw AuthError{400, "validation_failed", "refresh_token required"};
  AuthError not_found{400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found"};
  std::string hash = sha256_hex(token);
  AdminTx t(app_);
  Connection &c = t.c();
  // The session before its refresh tokens, the order in which a sign-out (or a
  // new password) locks them when it deletes the session: in the other order
  // the two deadlocked, and the sign-out failed.
  Result s = c.exec("SELECT id, user_id FROM auth.sessions "
                    "WHERE id = (SELECT session_id FROM auth.refresh_tokens WHERE token = $1) FOR NO KEY UPDATE",
                    {hash});
  if (s.rows() == 0) throw not_found;
  std::string sid = s.str(0, 0), uid = s.str(0, 1);
  Result r = c.exec("SELECT id, revoked, updated_at > now() - make_interval(secs => $2) "
                    "FROM auth.refresh_tokens WHERE token = $1 FOR UPDATE",
                    {hash, std::to_string(app_.cfg().refresh_token_reuse_interval)});
  if (r.rows() == 0) throw not_found;
  std::string fresh;
  if (r.boolean(0, 1)) {
    // A spent token came back. The one spent last, within the reuse interval,
    // is a client that did not get (or gave up) the answer: it gets the
    // session's current tokens. Any other: someone holds a copy. End the whole
    // session; its refresh tokens go with its row, and its access tokens stop
    // working here.
    // (A token that an older gateway rotated has no derived child: it ends the session.)
    std::string current = child_token(token);
    // With the chain A→B→C, sending B again finds C as B's child, unrevoked and in this session,
    // and gets C back with no new row. Sending A finds B revoked and ends the session.
    Result last = c.exec("SELECT 1 FROM auth.refresh_tokens WHERE session_id = $1 AND parent = $2 AND "
                         "revoked = false AND token = $3",
                         {sid, hash, sha256_hex(current)});
    if (!r.boolean(0, 2) || last.rows() == 0) {
      // The commit comes before the throw so that ending the session survives the error answer.
      c.exec("DELETE FROM auth.sessions WHERE id = $1", {sid});
      t.tx.commit();
      throw AuthError{400, "refresh_token_already_used", "Invalid Refresh Token: Already Used"};
    }
    fresh = current;
  } else {
    // Spends the presented token, then derives its child as the next one.
    c.exec("UPDATE auth.refresh_tokens SET revoked = true, updated_at = now() WHERE id = $1", {r.str(0, 0)});
    fresh = new_refresh_token(c, uid, sid, token);
  }
  // refreshed_at is stamped for a normal rotation and for a repeated last token alike; both get a
  // new access token.
  c.exec("UPDATE auth.sessions SET refreshed_at = now() AT TIME ZONE 'UTC', updated_at = now() WHERE id = $1", {sid});
  json session = session_json(c, uid, sid, fresh);
  t.tx.commit();
  reply_json(res, 200, session);
}

// Codes are stored hashed, so the lookups use sha256_hex(code). The flow row is deleted before the
// session is issued, so a code works only once. The session's amr method is the flow's
// authentication_method ("email/signup" or "recovery").
void AuthService::token_pkce(const httplib::Request &, httplib::Response &res, const json &body) {
  std::string code = str_field(body, "auth_code"), verifier = str_field(body, "code_verifier");
  if (code.empty() || verifier.empty())
    throw AuthError{400, "validation_failed", "invalid request: both auth code and code verifier should be non-empty"};
  AuthError not_found{404, "flow_state_not_found", "invalid flow state, no valid flow state found"};
  AdminTx t(app_);
  Connection &c = t.c();
  // The account before its flow state, as a new password locks them when it
  // voids the codes: a change in flight is waited for, and its code is gone.
  Result u = c.exec("SELECT id FROM auth.users WHERE id = (SELECT user_id FROM auth.flow_state WHERE auth_code = $1) "
                    "FOR NO KEY UPDATE",
                    {sha256_hex(code)});
  if (u.rows() == 0) throw not_found;
  Result r = c.exec("SELECT id, user_id, code_challenge_method, code_challenge, authentication_method, "
                    "coalesce(auth_code_issued_at, created_at) < now() - make_interval(secs => $2) "
                    "FROM auth.flow_state WHERE auth_code = $1 FOR UPDATE",
                    {sha256_hex(code), std::to_string(kFlowStateLifetime)});
  if (r.rows() == 0) throw not_found;
  if (r.boolean(0, 5)) throw AuthError{400, "flow_state_expired", "invalid flow state, flow state has expired"};
  // pkce_of stored the method lowercased, so "s256" matches exactly. For s256 the base64url
  // SHA-256 of the verifier must equal the challenge; for plain the verifier itself must. The
  // comparison takes constant time.
  std::string expected = r.str(0, 2) == "s256" ? base64url_encode(sha256(verifier)) : verifier;
  if (!constant_time_equal(expected, r.str(0, 3)))
    throw AuthError{403, "bad_code_verifier", "code challenge does not match previously saved code verifier"};
  c.exec("DELETE FROM auth.flow_state WHERE id = $1", {r.str(0, 0)});
  json session = issue_session(c, r.str(0, 1), r.str(0, 4));
  t.tx.commit();
  reply_json(res, 200, session);
}

// --- recovery and mail links ---------------------------------------------------------------

void AuthService::recover(const httplib::Request &req, httplib::Response &res) {
  json body = parse_body(req);
  std::string email = str_field(body, "email");
  if (email.empty()) throw AuthError{400, "validation_failed", "Password recovery requires an email"};
  email = checked_email(email);
  Pkce pkce = pkce_of(body);
  std::string redirect = redirect_target(app_.cfg(), req.get_param_value("redirect_to"));
  AdminTx t(app_);
  Connection &c = t.c();
  Result r = c.exec("SELECT id, coalesce(recovery_sent_at > now() - make_interval(secs => $2), false), "
                    "ceil($2 - extract(epoch FROM now() - recovery_sent_at))::int "
                    "FROM auth.users WHERE lower(email) = $1 AND deleted_at IS NULL FOR UPDATE",
                    {email, std::to_string(kMailInterval)});
  if (r.rows() == 0) {  // the same answer as for a known address
    reply_json(res, 200, json::object());
    return;
  }
  // The limit counts from recovery_sent_at, separately from the sign-up mail's limit.
  if (r.boolean(0, 1))
    throw AuthError{429, "over_email_send_rate_limit",
                    "For security purposes, you can only request this after " + r.str(0, 2) + " seconds."};
  std::string uid = r.str(0, 0), token = random_token(32);
  // A new token hash replaces the old, so only the newest recovery link works.
  c.exec("UPDATE auth.users SET recovery_token = $2, recovery_sent_at = now() WHERE id = $1", {uid, sha256_hex(token)});
  c.exec("DELETE FROM auth.flow_state WHERE user_id = $1 AND authentication_method = 'recovery'", {uid});
  if (pkce.used())
    c.exec("INSERT INTO auth.flow_state (id, user_id, code_challenge_method, code_challenge, provider_type, "
           "created_at, updated_at, authentication_method) VALUES ($1, $2, $3, $4, 'email', now(), now(), 'recovery')",
           {random_uuid(), uid, pkce.method, pkce.challenge});
  t.tx.commit();
  send_link(email, "recovery", token, redirect);
  reply_json(res, 200, json::object());
}

// Registered without the key check, since it is opened from a link in a mail. The column names
// come from the two fixed literals chosen by `type`, never from request text.
void AuthService::verify(const httplib::Request &req, httplib::Response &res) {
  std::string type = req.get_param_value("type"), token = req.get_param_value("token");
  if (type != "signup" && type != "recovery")
    throw AuthError{400, "validation_failed", "Unsupported verification type"};
  if (token.empty()) throw AuthError{400, "validation_failed", "Verify requires a token or a token hash"};
  std::string redirect = redirect_target(app_.cfg(), req.get_param_value("redirect_to"));
  bool signup = type == "signup";
  AdminTx t(app_);
  Connection &c = t.c();
  Result r = c.exec(std::string("SELECT id, ") + (signup ? "confirmation_sent_at" : "recovery_sent_at") +
                        " > now() - make_interval(secs => $2) FROM auth.users WHERE " +
                        (signup ? "confirmation_token" : "recovery_token") + " = $1 FOR UPDATE",
                    {sha256_hex(token), std::to_string(kMailLinkLifetime)});
  if (r.rows() == 0 || !r.boolean(0, 1)) {
    std::string err = "error=access_denied&error_code=otp_expired&error_description=Email+link+is+invalid+or+has+expired";
    res.set_redirect(with_query(redirect, err) + "#" + err, 303);
    return;
  }
  std::string uid = r.str(0, 0);
  // Clearing the token makes the link single-use. Even a recovery link confirms the address;
  // coalesce keeps the first confirmation time.
  c.exec(std::string("UPDATE auth.users SET ") + (signup ? "confirmation_token" : "recovery_token") +
             " = '', email_confirmed_at = coalesce(email_confirmed_at, now()), updated_at = now(), "
             "raw_user_meta_data = coalesce(raw_user_meta_data, '{}') || '{\"email_verified\": true}' WHERE id = $1",
         {uid});
  c.exec("UPDATE auth.identities SET identity_data = identity_data || '{\"email_verified\": true}', updated_at = now() "
         "WHERE user_id = $1",
         {uid});
  std::string method = signup ? "email/signup" : "recovery";
  // Only the newest flow of this kind is used. When there is one, a one-time code is stored hashed
  // and sent back in the query, to be exchanged through the pkce grant within kFlowStateLifetime.
  Result flow = c.exec("SELECT id FROM auth.flow_state WHERE user_id = $1 AND authentication_method = $2 "
                       "ORDER BY created_at DESC LIMIT 1",
                       {uid, method});
  if (flow.rows() > 0) {
    std::string code = random_uuid();
    c.exec("UPDATE auth.flow_state SET auth_code = $2, auth_code_issued_at = now(), updated_at = now() WHERE id = $1",
           {flow.str(0, 0), sha256_hex(code)});
    t.tx.commit();
    res.set_redirect(with_query(redirect, "code=" + code), 303);
    return;
  }
  // Without PKCE the tokens travel in the fragment, which replaces any fragment the redirect
  // address had. A sign-up link gets amr "otp".
  json s = issue_session(c, uid, signup ? "otp" : "recovery");
  t.tx.commit();
  std::string fragment = "access_token=" + s["access_token"].get<std::string>() +
                         "&expires_at=" + std::to_string(s["expires_at"].get<long long>()) +
                         "&expires_in=" + std::to_string(s["expires_in"].get<long long>()) +
                         "&refresh_token=" + s["refresh_token"].get<std::string>() + "&token_type=bearer&type=" + type;
  res.set_redirect(redirect.substr(0, redirect.find('#')) + "#" + fragment, 303);
}

// --- the signed-in user ------------------------------------------------------------------------

void AuthService::get_user(const httplib::Request &req, httplib::Response &res) {
  // authenticate's check and this read run in separate transactions.
  Authed a = authenticate(req);
  AdminTx t(app_);
  json u = load_user(t.c(), a.user_id);
  t.tx.commit();
  reply_json(res, 200, u);
}

// Ends an account's sessions but `keep` (all of them when it is empty), with
// their refresh tokens. They are locked in one order first, so that two
// sign-outs of one account at the same moment wait for each other instead of
// deadlocking; a refresh holds its session the same way before its tokens.
void end_sessions(Connection &c, const std::string &user_id, const std::string &keep) {
  // An empty `keep` matches every session of the account. Locking in id order means two concurrent
  // callers take the rows in the same sequence.
  c.exec("SELECT id FROM auth.sessions WHERE user_id = $1::text::uuid AND ($2 = '' OR id::text <> $2) "
         "ORDER BY id FOR UPDATE",
         {user_id, keep});
  c.exec("DELETE FROM auth.sessions WHERE user_id = $1::text::uuid AND ($2 = '' OR id::text <> $2)", {user_id, keep});
}

// A new password may be set because someone else knows the old one: what they
// could still hold ends in the same transaction, as on the hosted service.
// Every session but the caller's goes, with its refresh tokens (all of them for
// a token without a session); every link mailed before now answers as an
// expired one, and every sign-in code not yet exchanged is void. The account's
// row is locked first (by the caller's UPDATE): sign-ins and code exchanges in
// flight are waited for, and their sessions end here too. Access tokens
// already issued run out on their own.
void end_other_sessions_and_links(Connection &c, const std::string &user_id, const std::string &session_id) {
  // Clearing all six token columns makes every mailed link fail its lookup. Deleting the flow rows
  // voids both pending challenges and codes not yet exchanged.
  c.exec("UPDATE auth.users SET confirmation_token = '', recovery_token = '', email_change_token_new = '', "
         "email_change_token_current = '', phone_change_token = '', reauthentication_token = '' WHERE id = $1",
         {user_id});
  c.exec("DELETE FROM auth.flow_state WHERE user_id = $1", {user_id});
  // A caller without a session_id passes "", so every session of the account ends.
  end_sessions(c, user_id, session_id);
}

// One transaction covers all three changes, so a later failure (for example oversized data) also
// undoes an earlier password change.
void AuthService::put_user(const httplib::Request &req, httplib::Response &res) {
  Authed a = authenticate(req);
  json body = parse_body(req);
  AdminTx t(app_);
  Connection &c = t.c();
  // Only the address the account already has is accepted, after the same trimming and lowercasing;
  // any other address gives 422.
  if (body.contains("email") && !body["email"].is_null()) {
    std::string email = checked_email(str_field(body, "email"));
    Result cur = c.exec("SELECT lower(email) FROM auth.users WHERE id = $1", {a.user_id});
    if (cur.rows() == 0 || cur.str(0, 0) != email)
      throw AuthError{422, "validation_failed", "Changing the e-mail address is not supported by this backend"};
  }
  if (body.contains("password") && !body["password"].is_null()) {
    std::string pw = str_field(body, "password");
    check_password(pw);
    Result same = c.exec("SELECT coalesce(encrypted_password, '') <> '' AND "
                         "encrypted_password = extensions.crypt($2, encrypted_password) FROM auth.users WHERE id = $1",
                         {a.user_id, pw});
    // Reusing the current password is refused before anything is written.
    if (same.rows() > 0 && same.boolean(0, 0))
      throw AuthError{422, "same_password", "New password should be different from the old password."};
    c.exec("UPDATE auth.users SET encrypted_password = extensions.crypt($2, extensions.gen_salt('bf', 10)), "
           "updated_at = now() WHERE id = $1",
           {a.user_id, pw});
    end_other_sessions_and_links(c, a.user_id, a.session_id);
  }
  if (body.contains("data") && body["data"].is_object()) {
    // The new data is merged over the old, then every key whose value is JSON null is removed:
    // {"a":1,"b":2} with {"b":null,"c":3} becomes {"a":1,"c":3}.
    c.exec("UPDATE auth.users SET raw_user_meta_data = (SELECT coalesce(jsonb_object_agg(key, value), '{}') "
           "FROM jsonb_each(coalesce(raw_user_meta_data, '{}') || $2::jsonb) WHERE value <> 'null'::jsonb), "
           "updated_at = now() WHERE id = $1",
           {a.user_id, body["data"].dump()});
    check_metadata_size(c, a.user_id);
  }
  json u = load_user(c, a.user_id);
  t.tx.commit();
  reply_json(res, 200, u);
}

// With no scope parameter the scope is "global", every session of the account. "local" ends only
// the token's own session and "others" all but it. The answer is 204 with no body.
void AuthService::logout(const httplib::Request &req, httplib::Response &res) {
  Authed a = authenticate(req);
  std::string scope = req.has_param("scope") ? req.get_param_value("scope") : "global";
  AdminTx t(app_);
  if (scope == "local") {
    t.c().exec("DELETE FROM auth.sessions WHERE id = $1::text::uuid", {a.session_id});
  } else if (scope == "global") {
    end_sessions(t.c(), a.user_id, "");
  } else if (scope == "others") {
    end_sessions(t.c(), a.user_id, a.session_id);
  } else {
    throw AuthError{400, "validation_failed", "Unsupported logout scope \"" + scope + "\""};
  }
  t.tx.commit();
  res.status = 204;
}

// Only a verified token whose role claim is service_role may create accounts; no token, a bad
// token or any other role gives 403 not_admin.
void AuthService::admin_create_user(const httplib::Request &req, httplib::Response &res) {
  std::string token = bearer_token(req);
  auto r = jwt_verify_hs256(token, app_.cfg().jwt_secret, App::now());
  if (!r.ok() || r.claims.value("role", "") != "service_role")
    throw AuthError{403, "not_admin", "User not allowed"};
  json body = parse_body(req);
  // The address goes through checked_email even when absent, since str_field then gives "".
  std::string email = checked_email(str_field(body, "email"));
  std::string password = str_field(body, "password");
  if (!password.empty()) check_password(password);
  bool confirmed = body.value("email_confirm", false);
  json data = body.contains("user_metadata") && body["user_metadata"].is_object() ? body["user_metadata"] : json::object();
  AdminTx t(app_);
  // This look-up has no deleted_at filter, so a deleted account's address also counts as taken. A
  // concurrent insert is left to the unique-violation mapping in wrap.
  if (t.c().exec("SELECT 1 FROM auth.users WHERE lower(email) = $1", {email}).rows() > 0)
    throw AuthError{422, "email_exists", "A user with this email address has already been registered"};
  std::string uid = create_user(t.c(), email, password, data, confirmed);
  // Without a password the stored hash is set to '', which the password checks above never match,
  // so password sign-in fails for such an account.
  if (password.empty()) t.c().exec("UPDATE auth.users SET encrypted_password = '' WHERE id = $1", {uid});
  json u = load_user(t.c(), uid);
  t.tx.commit();
  reply_json(res, 200, u);
}

// mailer_autoconfirm reports the opposite of confirm_email: accounts are confirmed at sign-up when
// no mail is required.
void AuthService::settings(const httplib::Request &, httplib::Response &res) {
  reply_json(res, 200,
             {{"external", {{"email", true}, {"phone", false}, {"anonymous_users", false}}},
              {"disable_signup", false},
              {"mailer_autoconfirm", !app_.cfg().confirm_email},
              {"phone_autoconfirm", false},
              {"sms_provider", ""},
              {"saml_enabled", false}});
}

// Every route goes through this wrapper: the version header, then the API key check (skipped when
// needs_key is false), then the body-size limit, then the handler. AuthError and PgError become
// error answers in the requested format; other exceptions pass on to the server.
template <typename F>
HttpServer::Handler wrap(App &app, bool needs_key, F f) {
  return [&app, needs_key, f](const httplib::Request &req, httplib::Response &res) {
    echo_version(req, res);
    try {
      if (needs_key && !app.check_api_key(req, res)) return;
      // 64 KiB is 65536 bytes: a body of 65537 bytes gets 413 before any parsing.
      if (req.body.size() > 64 * 1024) throw AuthError{413, "request_too_large", "Request body is too large"};
      f(req, res);
    } catch (const AuthError &e) {
      reply_error(req, res, e);
    } catch (const PgError &e) {
      // 23505 is a unique violation, 22P05 untranslatable character data, and class 08 a
      // connection failure. PGRST003 is treated like class 08.
      if (e.sqlstate == "23505")  // two sign-ups for one address at the same moment
        reply_error(req, res, {422, "user_already_exists", "User already registered"});
      else if (e.sqlstate == "22P05")  // a \u0000 in the metadata: no text of the database holds one
        reply_error(req, res, {400, "validation_failed", "Texts cannot contain a NUL character"});
      else if (e.sqlstate.rfind("08", 0) == 0 || e.sqlstate == "PGRST003")
        reply_error(req, res, {503, "unexpected_failure", "Database is not reachable"});
      else {
        // Only the SQLSTATE reaches the client; the database's message goes to stderr.
        std::fprintf(stderr, "auth: database error %s: %s\n", e.sqlstate.c_str(), e.message.c_str());
        reply_error(req, res, {500, "unexpected_failure", "Database error: " + e.sqlstate});
      }
    }
  };
}

}  // namespace

// The echo_version and reply_error pair, offered outside this file so other routes can answer in
// the auth service's format.
void reply_auth_error(const httplib::Request &req, httplib::Response &res, int status, const std::string &code,
                      const std::string &message) {
  echo_version(req, res);
  reply_error(req, res, {status, code, message});
}

void register_auth(HttpServer &srv, App &app) {
  // One service is shared by every route. Each handler keeps the shared_ptr, so the service lives
  // as long as any of them.
  auto svc = std::make_shared<AuthService>(app);
  // Turns a member-function pointer into a handler that calls it on the shared service.
  auto bind = [svc](void (AuthService::*m)(const httplib::Request &, httplib::Response &)) {
    return [svc, m](const httplib::Request &req, httplib::Response &res) { ((*svc).*m)(req, res); };
  };
  srv.Post("/auth/v1/signup", wrap(app, true, bind(&AuthService::signup)));
  srv.Post("/auth/v1/token", wrap(app, true, bind(&AuthService::token)));
  srv.Post("/auth/v1/recover", wrap(app, true, bind(&AuthService::recover)));
  // The only route registered without the key check.
  srv.Get("/auth/v1/verify", wrap(app, false, bind(&AuthService::verify)));
  srv.Get("/auth/v1/user", wrap(app, true, bind(&AuthService::get_user)));
  srv.Put("/auth/v1/user", wrap(app, true, bind(&AuthService::put_user)));
  srv.Post("/auth/v1/logout", wrap(app, true, bind(&AuthService::logout)));
  srv.Post("/auth/v1/admin/users", wrap(app, true, bind(&AuthService::admin_create_user)));
  srv.Get("/auth/v1/settings", wrap(app, true, bind(&AuthService::settings)));
  // A fixed answer, given only after the key check passes.
  srv.Get("/auth/v1/health", wrap(app, true, [](const httplib::Request &, httplib::Response &res) {
            reply_json(res, 200, {{"version", "v2.180.0"}, {"name", "GoTrue"},
                                  {"description", "GoTrue is a user registration and authentication API"}});
          }));
}

}  // namespace lb
