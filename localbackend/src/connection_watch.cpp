/*
 * Watches the accepted TCP connections on one local port from a background thread. It shuts a
 * connection down when its current phase outlasts its deadline, or when too many bytes arrive
 * before the headers end. accepted() finds new connected sockets through /proc/self/fd, duplicates
 * each one and keys it by socket inode. headers_read() and answered() move an entry between the
 * head and request phases, finding it by the client's port. run() checks every entry about every
 * 50 ms under the same mutex, and entries go away once the server's descriptor no longer names the
 * same inode.
 */
#include "connection_watch.h"

#include "tcp_bytes.h"

#include <dirent.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace lb {
namespace {

// Fills inode and returns true only for an open socket. A closed descriptor or a non-socket gives
// false, which both the scan and drop_closed() treat as gone.
bool socket_inode(int fd, ino_t &inode) {
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  inode = st.st_ino;
  return true;
}

// Gives the port in host byte order for IPv4 and IPv6. Any other family gives -1, which never
// equals a real port.
int port_of(const sockaddr_storage &a) {
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in &>(a).sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6 &>(a).sin6_port);
  return -1;
}

unsigned long long bytes_received(int fd) { return tcp_bytes_received(fd); }

}  // namespace

ConnectionWatch::ConnectionWatch(int port, Limits limits) : port_(port), limits_(limits) {
  // Started in the body, so port_, limits_ and the empty map are set before run() first locks the
  // mutex.
  thread_ = std::thread([this] { run(); });
}

ConnectionWatch::~ConnectionWatch() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so run() sees it; the notify then cuts short its 50 ms wait.
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
  // Runs only after join, so no pass of run() uses a duplicate while it is being closed. The
  // server's own descriptors are left open.
  for (auto &[_, e] : entries_) close(e.own_fd);
}

// The connection just accepted is the one connected socket of our port that is
// not watched yet: the accepting thread is the only one that makes them.
void ConnectionWatch::accepted() {
  DIR *dir = opendir("/proc/self/fd");
  if (!dir) return;
  std::lock_guard lock(mutex_);
  // Stale entries are removed first, so a closed connection's inode no longer counts as watched.
  drop_closed();
  while (dirent *d = readdir(dir)) {
    char *end = nullptr;
    long fd = std::strtol(d->d_name, &end, 10);
    // Skips ".", "..", any name that is not wholly a number, and the directory's own descriptor.
    if (end == d->d_name || *end != '\0' || fd == dirfd(dir)) continue;
    ino_t inode;
    if (!socket_inode(int(fd), inode) || entries_.count(inode)) continue;
    sockaddr_storage local{}, peer{};
    socklen_t ll = sizeof local, pl = sizeof peer;
    if (getsockname(int(fd), reinterpret_cast<sockaddr *>(&local), &ll) != 0 || port_of(local) != port_) continue;
    // A socket with no peer is not connected, so the listening socket on the same port is passed
    // over here.
    if (getpeername(int(fd), reinterpret_cast<sockaddr *>(&peer), &pl) != 0) continue;  // the listening socket
    int own = dup(int(fd));
    if (own < 0) continue;
    // A new connection starts in the head phase, with a baseline of 0 bytes and a deadline of now
    // + limits_.head (10 s by default).
    entries_[inode] = Entry{own, int(fd), port_of(peer), true, false, 0, Clock::now() + limits_.head};
  }
  closedir(dir);
}

// Cut entries are skipped, so a connection already shut down is never given a fresh deadline.
ConnectionWatch::Entry *ConnectionWatch::by_peer_port(int port) {
  for (auto &[_, e] : entries_)
    if (e.peer_port == port && !e.cut) return &e;
  return nullptr;
}

void ConnectionWatch::headers_read(const httplib::Request &req) {
  std::lock_guard lock(mutex_);
  if (Entry *e = by_peer_port(req.remote_port)) {
    // With in_head false, run() stops counting bytes for this connection, and the request gets its
    // own deadline.
    e->in_head = false;
    e->deadline = Clock::now() + limits_.request;
  }
}

void ConnectionWatch::answered(const httplib::Request &req) {
  std::lock_guard lock(mutex_);
  if (Entry *e = by_peer_port(req.remote_port)) {
    e->in_head = true;
    // The total received so far becomes the baseline, so head_bytes limits only what arrives for
    // the next request.
    e->head_start_bytes = bytes_received(e->own_fd);
    // Allows idle time plus head time; with the defaults that is 2000 + 10000 ms, so 12 s from the
    // answer.
    e->deadline = Clock::now() + limits_.keep_alive + limits_.head;
  }
}

void ConnectionWatch::discard_rest(const httplib::Request &req, unsigned long long max_bytes) {
  int fd = -1;
  {
    std::lock_guard lock(mutex_);
    // Only the descriptor is taken under the lock. The reading below runs unlocked, so run() keeps
    // checking the other connections meanwhile.
    if (Entry *e = by_peer_port(req.remote_port)) fd = e->own_fd;
  }
  // The server's descriptor stays open while its worker is in this request, so
  // the duplicate does too.
  if (fd < 0) return;
  auto until = Clock::now() + std::chrono::seconds(5);
  char buf[64 * 1024];
  unsigned long long dropped = 0;
  while (dropped < max_bytes && Clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) break;  // the client has stopped sending
    ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n <= 0) break;
    dropped += (unsigned long long)n;
  }
}

std::size_t ConnectionWatch::watched() {
  std::lock_guard lock(mutex_);
  drop_closed();
  return entries_.size();
}

// Entries whose server descriptor is gone (or now names another socket).
void ConnectionWatch::drop_closed() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    ino_t inode;
    // The server's descriptor is closed, is no longer a socket, or names another socket than the
    // key. The duplicate is closed and the entry erased.
    if (!socket_inode(it->second.server_fd, inode) || inode != it->first) {
      close(it->second.own_fd);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void ConnectionWatch::run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    // Only the destructor notifies, so a deadline is acted on at most about 50 ms late.
    wake_.wait_for(lock, std::chrono::milliseconds(50));
    drop_closed();
    auto now = Clock::now();
    for (auto &[_, e] : entries_) {
      if (e.cut) continue;
      bool late = now > e.deadline;
      unsigned long long got = e.in_head ? bytes_received(e.own_fd) : 0;
      // Example: with a baseline of 1000 and head_bytes 64 MiB, the connection is cut once more
      // than 1000 + 67108864 bytes have arrived. The got > start test keeps the subtraction from
      // wrapping.
      bool flooded = got > e.head_start_bytes && got - e.head_start_bytes > limits_.head_bytes;
      if (late || flooded) {
        // The worker's next read or write fails and it closes the connection.
        shutdown(e.own_fd, SHUT_RDWR);
        // The entry stays, so its inode is not added again, until drop_closed() sees the server
        // close its descriptor.
        e.cut = true;
      }
    }
  }
}

}  // namespace lb
