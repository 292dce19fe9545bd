/*
 * Holds the gateway's shared state and the helpers its request handlers use. App builds two
 * database pools from one connection description and signs the anon and service_role keys once at
 * start. check_api_key admits a request only when it carries one of those keys.
 * apply_request_settings then sets the caller's role, claims and request details on a connection,
 * local to the transaction, before the handler's own statement runs. The other functions turn
 * requests into text for the database or a client: lower-case names, quoted identifiers, headers
 * as JSON, the bearer token and its account, URL encoding and UTC times.
 */
#include "app.h"

#include "crypto.h"
#include "input_checks.h"
#include "jwt.h"

#include <chrono>
#include <ctime>

namespace lb {
namespace {

std::vector<std::pair<std::string, std::string>> conninfo(const Config &c) {
  std::vector<std::pair<std::string, std::string>> ci = {
      {"host", c.db_host}, {"port", c.db_port}, {"dbname", c.db_name}, {"user", c.db_user},
      {"application_name", "vorlune-local-backend"}, {"connect_timeout", "5"}};
  // An empty password leaves the pair out rather than passing an empty value.
  if (!c.db_password.empty()) ci.emplace_back("password", c.db_password);
  return ci;
}

std::string make_key(const Config &c, const char *role) {
  // A fixed key_iat gives the same keys on every start, while 0 takes the current time and the
  // keys change with each start. For example, key_iat 1000 gives exp 1000 + 315360000.
  long long iat = c.key_iat ? c.key_iat : App::now();
  // Ten years, like the keys of a hosted project.
  json claims = {{"iss", "supabase"}, {"ref", c.project_ref}, {"role", role}, {"iat", iat},
                 {"exp", iat + 10LL * 365 * 24 * 3600}};
  return jwt_sign_hs256(claims, c.jwt_secret);
}

}  // namespace

// The later initialisers read cfg_, not the moved-from cfg, so cfg_ must be initialised before the
// pools and keys.
App::App(Config cfg)
    : cfg_(std::move(cfg)), pool_(conninfo(cfg_), std::size_t(cfg_.pool_size)),
      auth_pool_(conninfo(cfg_), std::size_t(cfg_.auth_pool_size)),
      anon_key_(make_key(cfg_, "anon")), service_key_(make_key(cfg_, "service_role")) {}

long long App::now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool App::check_api_key(const httplib::Request &req, httplib::Response &res) const {
  std::string key = req.get_header_value("apikey");
  // The header wins. The apikey query parameter is read only when the header is absent or empty.
  if (key.empty() && req.has_param("apikey")) key = req.get_param_value("apikey");
  if (key.empty()) {
    reply_json(res, 401, {{"message", "No API key found in request"},
                          {"hint", "No `apikey` request header or url param was found."}});
    return false;
  }
  // Both comparisons take constant time, so the time taken does not show how much of a key
  // matched.
  if (!constant_time_equal(key, anon_key_) && !constant_time_equal(key, service_key_)) {
    reply_json(res, 401, {{"message", "Invalid API key"},
                          {"hint", "Double check your Supabase `anon` or `service_role` API key."}});
    return false;
  }
  return true;
}

Result App::apply_request_settings(Connection &c, const Caller &caller, const httplib::Request &req,
                                   const std::string &path, const std::string &extra, Params extra_params) {
  // The third argument true makes each setting local to the current transaction. It ends with that
  // transaction and does not reach the next user of the pooled connection.
  std::string sql =
      "SELECT set_config('search_path', '\"public\", \"extensions\"', true), set_config('role', $1, true), "
      "set_config('request.jwt.claims', $2, true), set_config('request.method', $3, true), "
      "set_config('request.path', $4, true), set_config('request.headers', $5, true), "
      "set_config('request.cookies', '{}', true)";
  // extra joins the SELECT list, and its placeholders start at $6, since extra_params follow the
  // five given here.
  if (!extra.empty()) sql += ", " + extra;
  // Claims already held as text are passed as they are, and dumped from the JSON only otherwise.
  Params p = {caller.role, caller.claims_text.empty() ? caller.claims.dump() : caller.claims_text, req.method, path,
              headers_json_text(req)};
  for (auto &e : extra_params) p.push_back(std::move(e));
  return c.exec(sql, p);
}

std::string lower(std::string s) {
  for (auto &ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  return s;
}

std::string quote_ident(const std::string &name) {
  std::string out = "\"";
  for (char ch : name) {
    // A double quote is doubled: the name a"b becomes "a""b".
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}

void reply_json(httplib::Response &res, int status, const json &body) {
  // Replacement characters rather than an exception for text a request brought in.
  reply_text_json(res, status, body.dump(-1, ' ', false, json::error_handler_t::replace));
}

void reply_text_json(httplib::Response &res, int status, std::string body, const char *type) {
  res.status = status;
  res.set_content(std::move(body), type);
}

namespace {
// Headers with these names are left out of what the database receives.
bool skipped_header(const std::string &lower_name) {
  return lower_name == "remote_addr" || lower_name == "remote_port" || lower_name == "local_addr" ||
         lower_name == "local_port";
}

// A JSON string as the JSON library writes it without ensure_ascii: the
// short escapes, other control characters as \u00xx, everything else as it is.
void append_json_string(std::string &out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  std::size_t plain = 0;  // start of the bytes not written yet that need no escape
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Bytes of 0x20 and above, other than the quote and the backslash, are copied in runs, so
    // multi-byte UTF-8 passes unchanged.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 15];
    }
  }
  out.append(s.data() + plain, s.size() - plain);
  out += '"';
}
}  // namespace

json headers_json(const httplib::Request &req) {
  json h = json::object();
  for (const auto &[k, v] : req.headers) {
    std::string name = lower(k);
    if (skipped_header(name)) continue;
    // A later header with the same name overwrites an earlier one, so the last one stands.
    h[name] = v;
  }
  return h;
}

// Every request sends its headers to the database: written straight from the
// headers (already in the order of their lower-case names), not through a JSON
// tree. Text that is not UTF-8 (refused at the front door) takes the library's way.
std::string headers_json_text(const httplib::Request &req) {
  // A single name or value that is not valid UTF-8 sends the whole set through the JSON library
  // with replacement characters.
  for (const auto &[k, v] : req.headers)
    if (!valid_utf8(k) || !valid_utf8(v)) return headers_json(req).dump(-1, ' ', false, json::error_handler_t::replace);
  std::string out = "{";
  // The reservation allows two braces, plus for each header its name and value and six for the
  // quotes, colon and comma. Escapes can still grow the string past it.
  std::size_t size = 2;
  for (const auto &[k, v] : req.headers) size += k.size() + v.size() + 6;
  out.reserve(size);
  bool any = false;
  for (auto it = req.headers.begin(); it != req.headers.end(); ++it) {
    std::string name = lower(it->first);
    // Of headers with one name, the last one given stands, as in headers_json().
    auto next = std::next(it);
    // Headers with equal lower-case names sit side by side. One whose next neighbour has the same
    // name is skipped, so only the last of each run is written.
    if (skipped_header(name) || (next != req.headers.end() && lower(next->first) == name)) continue;
    if (any) out += ',';
    any = true;
    append_json_string(out, name);
    out += ':';
    append_json_string(out, it->second);
  }
  return out + "}";
}

std::string bearer_token(const httplib::Request &req) {
  std::string a = req.get_header_value("Authorization");
  // The scheme may be in any case, and at least one character must follow "bearer ". Extra spaces
  // before the token are skipped, and a value of only spaces gives an empty token.
  if (a.size() > 7 && lower(a.substr(0, 7)) == "bearer ") {
    auto b = a.find_first_not_of(' ', 7);
    return b == std::string::npos ? std::string() : a.substr(b);
  }
  return {};
}

std::string token_account(App &app, const httplib::Request &req) {
  std::string token = bearer_token(req);
  if (token.empty()) return "anon";
  // A verified token is cached, so that costs a look-up.
  auto r = jwt_verify_hs256(token, app.cfg().jwt_secret, App::now());
  // A token that fails verification or has expired counts as anon, like a missing one.
  if (!r.ok()) return "anon";
  auto role = r.claims.find("role");
  auto sub = r.claims.find("sub");
  // The role is used only when it is a string. sub is appended after a colon, so role
  // authenticated with sub u1 gives "authenticated:u1".
  std::string account = role != r.claims.end() && role->is_string() ? role->get<std::string>() : "anon";
  if (sub != r.claims.end() && sub->is_string()) account += ":" + sub->get<std::string>();
  return account;
}

std::string url_encode(const std::string &s) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    // Only letters, digits and -_.~ pass. Every other byte becomes %XX in upper-case hex, so a
    // space becomes %20 and '/' becomes %2F.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string iso_time(long long t) {
  std::time_t tt = std::time_t(t);
  std::tm tm{};
  // The time is formatted in UTC to whole seconds with a trailing Z, and the 32-byte buffer holds
  // its 20 characters.
  gmtime_r(&tt, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace lb
