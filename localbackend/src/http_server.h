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
// workers of their own and room of their own among the connections, and one
// account's requests take at most a share of the workers, of the connections
// and of the room for upload files at once, so that neither can be shut out by
// the others' slow work. A request takes its account's turn only once its body
// has come; one account's line for turns is bounded in length and in time.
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
#include <string_view>
#include <vector>

namespace lb {

// What a caller may send is bounded as servers that hold bound it (nginx's
// buffers), before anything parses it: past these the answer comes at once and
// the connection is closed.
struct ServerOptions {
  std::size_t header_limit = 32 * 1024;      // request line and headers of one request, together (431)
  // Method, target and version: nginx's 8 KiB buffer for it, which RFC 9110's
  // "at least 8,000 octets" also fits; a longer target gets 414.
  std::size_t request_line_limit = 8 * 1024;
  // One header line, name and value (431). nginx takes 8 KiB, but an access
  // token carries its account's user metadata and may reach 23 KiB.
  std::size_t field_limit = 24 * 1024;
  std::size_t max_connections = 384;
  std::size_t workers = 32;
  std::size_t account_share = 8;              // one account's requests handled at once (set_account_of)
  std::size_t account_queue = 16;             // ...and waiting for a turn at most; past it 503
  std::chrono::milliseconds queue_wait{5000};     // a request waiting for its turn, then 503
  std::size_t account_connections = 64;       // connections one account's requests hold (set_owner_of)
  std::size_t auth_connections = 0;           // of max_connections, for own_workers' requests alone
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
  std::size_t account_file_share = 512u << 20;  // of that, one owner's bodies at most (set_owner_of)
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
  // A pattern is the path itself but for `:name` segments, each standing for
  // one segment of at least one character, and a `*` at its end, standing for
  // the rest of the path (at least one character, no line break); what they
  // stood for is in route_parts() while the handler runs. Matched in one pass
  // over the path, whatever it holds.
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
  // takes its announced length of body_file_budget, and of its owner's
  // account_file_share, before any of it is read: past either it is refused
  // (503), so that bodies on their way cannot fill the disk and one owner
  // cannot take all of it; a body larger than either can ever be gets a 413.
  using ToFile = std::function<bool(const httplib::Request &)>;
  void set_body_to_file(std::string dir, ToFile which);
  // The requests `which` picks (by their head, before anything else runs) are
  // handled by `workers` threads of their own, which no other request takes,
  // and may use the auth_connections that other requests leave free: past
  // max_connections less those, another request is refused (503) once its head has come.
  using Pick = std::function<bool(const httplib::Request &)>;
  void set_own_workers(std::size_t workers, Pick which);
  // The account whose turns a request takes, run on a worker after the gate;
  // empty: none. Once its body has come, at most account_share requests of
  // one account are handled at once; the others wait behind them in the order
  // they came, holding no worker, at most account_queue of them and each at
  // most queue_wait (past either: 503 with Retry-After, at once). One whose
  // client goes meanwhile leaves the line; one that only closed its sending
  // side is answered. What it learnt of the request on the way (the caller
  // of a verified token) it may leave in `note`, which the handler reads as
  // request_note().
  using AccountOf = std::function<std::string(const httplib::Request &, std::any &note)>;
  void set_account_of(AccountOf f);
  // The multipart/form-data bodies of the requests `which` picks (by their
  // head) are split into their parts (req.files) once read; every other body
  // is handed on as it came, never parsed.
  void set_multipart(Pick which);
  // The account a request's connection and upload file count against, run on
  // a worker after the gate for every request own_workers does not pick;
  // empty: none. A connection counts against the owner of its last request
  // until it closes; past account_connections of one owner a request is
  // refused (503, and its connection closed). A request that account_of
  // places is owned by that account, and this is not asked.
  using OwnerOf = std::function<std::string(const httplib::Request &)>;
  void set_owner_of(OwnerOf f);
  void set_logger(Logger l);
  void set_error_body(ErrorBody e);

  // Binds the port for this process alone; false (with the reason) when it is taken.
  bool bind(const std::string &host, int port, std::string &error);
  // Serves until stop() is called (from any thread); a stop ends the requests
  // waiting for a turn at once, and those being handled run to their end.
  void run();
  void stop();

  std::size_t connections() const;

  struct Impl;  // the server's state, shared with its connections

 private:
  std::unique_ptr<Impl> impl_;
};

// True when `path` matches the route pattern (see HttpServer::Get); `parts`
// then holds what its `:name` segments and `*` stood for, in order.
bool route_matches(std::string_view pattern, std::string_view path, std::vector<std::string> *parts = nullptr);
// While a handler runs: what its route's `:name` segments and `*` stood for.
const std::vector<std::string> &route_parts();

// A multipart body's bounds, checked as it is split and before any part is
// copied. A boundary has 1 to 70 characters (RFC 2046, section 5.1.1). A
// part's headers (its name, file name and type) need far less than 4 KiB. A
// part costs some hundred bytes besides its content (a map node, four
// strings), so a body of a great many tiny ones would take several times its
// size, outside the body budget; web frameworks stop at some 1,000 parts, and
// an upload or an import sends two or three.
constexpr std::size_t kMaxBoundary = 70;
constexpr std::size_t kMaxPartHeaders = 4 * 1024;
constexpr std::size_t kMaxParts = 1000;

// The boundary a multipart Content-Type names (`boundary=...`, quoted or
// not), or empty when it names none.
std::string_view multipart_boundary(std::string_view content_type);

// Splits a multipart/form-data body into its parts; false when it is not one
// or it is past the bounds above, with what is wrong in `why` when given.
bool parse_multipart(const std::string &content_type, const std::string &body, httplib::MultipartFormDataMap &files,
                     std::string *why = nullptr);
// The same, the largest part taking over the body's memory instead of a copy
// of it; the body is left empty when it was one.
bool parse_multipart(const std::string &content_type, std::string &&body, httplib::MultipartFormDataMap &files,
                     std::string *why = nullptr);

}  // namespace lb
