#pragma once
// Deadlines per request for the HTTP server's connections. The server gives
// each connection a worker and times out single reads only, so a client that
// trickles its request a byte at a time, or sends header lines without end,
// would keep the worker (and the memory) for as long as it likes. This watch
// finds each accepted socket, gives the request on it a deadline, and shuts
// the socket down when the deadline passes or when far more bytes arrive
// before the end of the headers than any request of ours has.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <sys/types.h>

namespace lb {

class ConnectionWatch {
 public:
  struct Limits {
    std::chrono::milliseconds head{10000};       // from the first byte to the end of the headers
    std::chrono::milliseconds request{30000};    // from the end of the headers to the answer
    std::chrono::milliseconds keep_alive{2000};  // idle time between two requests
    unsigned long long head_bytes = 64ull << 20; // received before the end of the headers
  };

  ConnectionWatch(int port, Limits limits);
  ~ConnectionWatch();
  ConnectionWatch(const ConnectionWatch &) = delete;
  ConnectionWatch &operator=(const ConnectionWatch &) = delete;

  // On the accepting thread, right after a connection was accepted.
  void accepted();
  // When a request's headers are read (pre-routing) and when its answer is written.
  void headers_read(const httplib::Request &req);
  void answered(const httplib::Request &req);

  // Reads and drops what the client still sends of a refused request's body
  // (at most max_bytes, until it pauses or time runs out), so that it reads
  // the refusal instead of a reset connection, as a gateway's lingering close does.
  void discard_rest(const httplib::Request &req, unsigned long long max_bytes);

  // Connections watched now (for tests and logs).
  std::size_t watched();

 private:
  using Clock = std::chrono::steady_clock;
  struct Entry {
    int own_fd;      // our duplicate: shutting it down never hits a reused number
    int server_fd;   // the server's descriptor, to notice when it is closed
    int peer_port;
    bool in_head = true;
    bool cut = false;
    unsigned long long head_start_bytes = 0;
    Clock::time_point deadline;
  };

  void run();
  void drop_closed();
  Entry *by_peer_port(int port);

  int port_;
  Limits limits_;
  std::map<ino_t, Entry> entries_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace lb
