#pragma once
// The gateway's HTTP/1.1 server. Connections are served by a few I/O threads;
// a connection costs a socket, a buffer and a timer while it waits, and takes a
// worker only while its request is handled. Every step has a deadline, the
// header block and each body have a size limit that holds while they are read,
// bodies held in memory at once share one budget (small ones aside, so that a
// sign-in never waits behind uploads; uploads may go to a file instead), a
// body waits for it only so long and must keep arriving at a minimum rate; past a
// connection limit new connections are refused at once. Requests sent back to back on one
// connection are answered in order. Requests of one kind (auth) may have
// workers of their own, and one account's requests take at most a share of
// the workers at once, so that neither can be shut out by the others' slow work.
//
// Handlers see the request and fill the answer as plain httplib values; a
// response with a content provider is sent piece by piece.

#include <httplib.h>

#include <any>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace lb {

struct ServerOptions {
  std::size_t header_limit = 32 * 1024;      // request line and headers of one request
  std::size_t max_connections = 384;
  std::size_t workers = 32;
  std::size_t account_share = 8;              // one account's requests handled at once (set_account_of)
  std::size_t io_threads = 2;
  std::size_t body_budget = 12u << 20;        // request bodies held at once (one larger body may pass alone)
  std::size_t small_body = 64 * 1024;         // bodies up to this size need none of the budget
  std::chrono::milliseconds budget_wait{5000};    // a body waiting for the budget, then 503
  std::size_t body_min_rate = 64 * 1024;      // bytes a second a body holding the budget must keep up...
  std::chrono::milliseconds body_grace{5000};     // ...after this long
  std::chrono::milliseconds head_timeout{10000};  // first byte to the end of the headers
  std::chrono::milliseconds keep_alive{10000};    // idle between two requests
  std::chrono::milliseconds body_timeout{30000};  // reading one body
  std::chrono::milliseconds write_timeout{30000}; // writing one answer, or one piece of it
  std::size_t body_file_budget = 512u << 20;  // bodies in their files at once, each by its announced length
};

// A request body written to an unnamed file as it came (see set_body_to_file).
struct BodyFile {
  int fd = -1;
  std::size_t size = 0;
};
// While a handler runs: the file of its request's body, or nullptr when the
// body is in the request itself.
const BodyFile *body_file();
// While a handler runs: what set_account_of's function noted of its request
// (empty when nothing); the handler may take it.
std::any &request_note();

class HttpServer {
 public:
  using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;
  // Runs on a worker once the headers are read, before any of the body: true
  // refuses the request with `res` as its answer (the connection is closed
  // after it); otherwise `body_limit` is the most the body may bring.
  using Gate = std::function<bool(const httplib::Request &, httplib::Response &, std::size_t &body_limit)>;
  using Logger = std::function<void(const httplib::Request &, const httplib::Response &, double ms)>;
  // Fills the body of an answer the server gives itself (400, 404, 413, 431,
  // 500...); `reason` holds the server's own words where it has more to say.
  using ErrorBody = std::function<void(httplib::Response &)>;

  explicit HttpServer(ServerOptions options);
  ~HttpServer();
  HttpServer(const HttpServer &) = delete;
  HttpServer &operator=(const HttpServer &) = delete;

  // Routes: the whole path matches the pattern; the first route registered wins.
  void Get(const std::string &pattern, Handler h);
  void Post(const std::string &pattern, Handler h);
  void Put(const std::string &pattern, Handler h);
  void Patch(const std::string &pattern, Handler h);
  void Delete(const std::string &pattern, Handler h);
  void Options(const std::string &pattern, Handler h);

  void set_gate(Gate g);
  // The bodies of the requests `which` picks (after the gate) go to an unnamed
  // file in `dir` as they arrive, neither into memory nor into the body budget;
  // the file goes once the handler is done, unless the handler linked it. Each
  // takes its announced length of body_file_budget before any of it is read:
  // past that it is refused (503), so that bodies on their way cannot fill the disk.
  using ToFile = std::function<bool(const httplib::Request &)>;
  void set_body_to_file(std::string dir, ToFile which);
  // The requests `which` picks (by their head, before anything else runs) are
  // handled by `workers` threads of their own, which no other request takes.
  using Pick = std::function<bool(const httplib::Request &)>;
  void set_own_workers(std::size_t workers, Pick which);
  // The account a request counts against, run on a worker after the gate and
  // before the body is read; empty: none. At most account_share requests of
  // one account are past that point at once; the others wait behind them in
  // the order they came, holding no worker, and one whose client has gone by
  // its turn is dropped. What it learnt of the request on the way (the caller
  // of a verified token) it may leave in `note`, which the handler reads as
  // request_note().
  using AccountOf = std::function<std::string(const httplib::Request &, std::any &note)>;
  void set_account_of(AccountOf f);
  void set_logger(Logger l);
  void set_error_body(ErrorBody e);

  // Binds the port for this process alone; false (with the reason) when it is taken.
  bool bind(const std::string &host, int port, std::string &error);
  // Serves until stop() is called (from any thread).
  void run();
  void stop();

  std::size_t connections() const;

  struct Impl;  // the server's state, shared with its connections

 private:
  std::unique_ptr<Impl> impl_;
};

// Splits a multipart/form-data body into its parts; false when it is not one.
bool parse_multipart(const std::string &content_type, const std::string &body, httplib::MultipartFormDataMap &files);
// The same, the largest part taking over the body's memory instead of a copy
// of it; the body is left empty when it was one.
bool parse_multipart(const std::string &content_type, std::string &&body, httplib::MultipartFormDataMap &files);

}  // namespace lb
