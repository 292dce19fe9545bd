/*
 * Builds the gateway's Config from command-line flags and optional key=value files, then reads the
 * secrets those settings point at and raises a few counts to their floors. load_config first
 * collects every flag as an override. It loads each --config file over the defaults, then applies
 * the other flags in their given order, so a flag beats the file wherever it stands. apply is the
 * one place that maps a key to a field and parses its value. Secrets are read only after all
 * settings are in, since their paths may come from either source.
 */
#include "config.h"

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace lb {
namespace {

// For all-whitespace input b is npos and the result is empty; otherwise e is found too, so the
// substr length is at least one.
std::string trim(std::string s) {
  auto b = s.find_first_not_of(" \t\r\n");
  auto e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// An empty path yields an empty secret instead of an error; the file's whitespace, such as a
// trailing newline, is trimmed off.
std::string read_secret(const std::string &path, const char *what) {
  if (path.empty()) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot read the ") + what + " file " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  return trim(ss.str());
}

// "10k" fails because used stops short of the end, and "-1" fails the sign check; any stoll error,
// out_of_range included, is rethrown under the key's name.
long long number(const std::string &key, const std::string &v) {
  try {
    std::size_t used = 0;
    long long n = std::stoll(v, &used);
    if (used != v.size() || n < 0) throw std::invalid_argument(v);
    return n;
  } catch (const std::exception &) {
    throw std::runtime_error("setting " + key + " needs a non-negative number, got '" + v + "'");
  }
}

// A port the gateway can bind: the listener takes 16 bits, so 70000 would be
// port 4464 without a word.
int port_number(const std::string &key, const std::string &v) {
  // When number throws, n stays 0, so text, negatives and too-large values all get the same port
  // message; "70000" passes number but fails the upper bound.
  long long n = 0;
  try {
    n = number(key, v);
  } catch (const std::runtime_error &) {
  }
  if (n < 1 || n > 65535)
    throw std::runtime_error("setting " + key + " needs a port number from 1 to 65535, got '" + v + "'");
  return int(n);
}

// Only these exact lowercase spellings count, so "True" or "YES" throws.
bool boolean(const std::string &key, const std::string &v) {
  if (v == "true" || v == "1" || v == "on" || v == "yes") return true;
  if (v == "false" || v == "0" || v == "off" || v == "no") return false;
  throw std::runtime_error("setting " + key + " needs true or false, got '" + v + "'");
}

// A repeated key overwrites its field, except redirect_allow, where each occurrence appends one
// more entry.
void apply(Config &c, const std::string &key, const std::string &v) {
  if (key == "port") c.port = port_number(key, v);
  else if (key == "db_host") c.db_host = v;
  else if (key == "db_port") c.db_port = v;
  else if (key == "db_name") c.db_name = v;
  else if (key == "db_user") c.db_user = v;
  else if (key == "db_password_file") c.db_password_file = v;
  else if (key == "jwt_secret_file") c.jwt_secret_file = v;
  else if (key == "import_token_file") c.import_token_file = v;
  else if (key == "key_iat") c.key_iat = number(key, v);
  else if (key == "project_ref") c.project_ref = v;
  else if (key == "token_lifetime") c.token_lifetime = int(number(key, v));
  else if (key == "refresh_token_reuse_interval") c.refresh_token_reuse_interval = int(number(key, v));
  else if (key == "confirm_email") c.confirm_email = boolean(key, v);
  else if (key == "site_url") c.site_url = v;
  else if (key == "redirect_allow") c.redirect_allow.push_back(v);
  else if (key == "external_url") c.external_url = v;
  else if (key == "outbox_dir") c.outbox_dir = v;
  else if (key == "storage_dir") c.storage_dir = v;
  else if (key == "body_limit") c.body_limit = std::size_t(number(key, v));
  else if (key == "upload_limit") c.upload_limit = std::size_t(number(key, v));
  else if (key == "answer_disk_limit") c.answer_disk_limit = std::size_t(number(key, v));
  else if (key == "upload_disk_limit") c.upload_disk_limit = std::size_t(number(key, v));
  else if (key == "workers") c.workers = int(number(key, v));
  else if (key == "max_connections") c.max_connections = int(number(key, v));
  else if (key == "pool_size") c.pool_size = int(number(key, v));
  else if (key == "auth_workers") c.auth_workers = int(number(key, v));
  else if (key == "auth_pool_size") c.auth_pool_size = int(number(key, v));
  else if (key == "account_share") c.account_share = int(number(key, v));
  else if (key == "account_queue") c.account_queue = int(number(key, v));
  else if (key == "account_connections") c.account_connections = int(number(key, v));
  else if (key == "auth_connections") c.auth_connections = int(number(key, v));
  else if (key == "max_rows") c.max_rows = number(key, v);
  else throw std::runtime_error("unknown setting " + key);
}

// n counts blank and comment lines too, so error positions match the file's own line numbers.
void load_file(Config &c, const std::string &path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read the config file " + path);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) throw std::runtime_error(path + ":" + std::to_string(n) + ": expected key=value");
    // The split is at the first '=', so a value may itself contain '='.
    apply(c, trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
  }
}

}  // namespace

Config load_config(int argc, char **argv) {
  Config c;
  std::vector<std::pair<std::string, std::string>> overrides;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--print-keys") {
      c.print_keys = true;
    } else if (a == "--confirm-email") {
      overrides.emplace_back("confirm_email", "true");
    } else if (a.rfind("--", 0) == 0 && i + 1 < argc) {
      std::string key = a.substr(2);
      for (auto &ch : key)
        if (ch == '-') ch = '_';
      overrides.emplace_back(key, argv[++i]);
    } else {
      throw std::runtime_error("unexpected argument " + a);
    }
  }
  // Several --config files load in order, and each later one overrides the earlier ones.
  for (const auto &[k, v] : overrides)
    if (k == "config") load_file(c, v);
  for (const auto &[k, v] : overrides)
    if (k != "config") apply(c, k, v);

  c.jwt_secret = read_secret(c.jwt_secret_file, "JWT secret");
  // With no jwt_secret_file the secret is empty and fails here, so a secret file is in effect
  // required.
  if (c.jwt_secret.size() < 32) throw std::runtime_error("the JWT secret must have at least 32 characters");
  c.db_password = read_secret(c.db_password_file, "database password");
  c.import_token = read_secret(c.import_token_file, "import token");
  // Built after all overrides, so it follows the final port.
  if (c.external_url.empty()) c.external_url = "http://127.0.0.1:" + std::to_string(c.port);
  while (!c.site_url.empty() && c.site_url.back() == '/') c.site_url.pop_back();
  // Floors, not checks: a configured 0 or negative silently becomes the minimum.
  if (c.workers < 2) c.workers = 2;
  if (c.pool_size < 1) c.pool_size = 1;
  if (c.auth_workers < 1) c.auth_workers = 1;
  if (c.auth_pool_size < 1) c.auth_pool_size = 1;
  if (c.max_rows < 1) c.max_rows = 1;
  return c;
}

}  // namespace lb
