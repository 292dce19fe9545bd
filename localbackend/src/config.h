#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace lb {

struct Config {
  int port = 54321;
  std::string db_host = "127.0.0.1";
  std::string db_port = "54322";
  std::string db_name = "postgres";
  std::string db_user = "authenticator";
  std::string db_password_file;
  std::string jwt_secret_file;
  std::string import_token_file;
  long long key_iat = 0;
  std::string project_ref = "local";
  int token_lifetime = 3600;
  // Seconds after a refresh token was spent in which it may come once more and
  // get the session's current tokens (a client that gave up its answer), as
  // the hosted service's reuse interval.
  int refresh_token_reuse_interval = 10;
  bool confirm_email = false;
  std::string site_url = "http://localhost:3000";
  std::vector<std::string> redirect_allow;  // addresses besides site_url (origin and path below)
  std::string external_url;                 // defaults to http://127.0.0.1:<port>
  std::string outbox_dir;
  std::string storage_dir;
  std::size_t body_limit = 10 * 1024 * 1024;
  std::size_t upload_limit = 50 * 1024 * 1024;
  // What all answers waiting for their clients may hold on disk at once.
  std::size_t answer_disk_limit = 512u * 1024 * 1024;
  // What the bodies of uploads on their way may hold on disk at once.
  std::size_t upload_disk_limit = 512u * 1024 * 1024;
  // Threads that run handlers; idle connections take none.
  int workers = 32;
  // Open connections at most; past them new ones are refused at once.
  int max_connections = 384;
  int pool_size = 16;
  // Auth has threads and database connections of its own, which REST cannot take.
  int auth_workers = 8;
  int auth_pool_size = 8;
  // One account's REST requests handled at once at most; the rest wait behind
  // them, at most account_queue of them (5 s each at most).
  int account_share = 8;
  int account_queue = 16;
  // Connections one account's requests hold at once at most (REST, storage,
  // imports; the public key and no token count as one account).
  int account_connections = 64;
  // Of max_connections, the ones only auth requests may use.
  int auth_connections = 32;
  long long max_rows = 1000;  // rows per read at most, as a hosted project's "Max rows"
  bool print_keys = false;

  // Loaded from the files above, never printed.
  std::string jwt_secret;
  std::string db_password;
  std::string import_token;
};

// Reads "key=value" lines; flags on the command line override the file.
// Throws std::runtime_error with a readable message.
Config load_config(int argc, char **argv);

}  // namespace lb
