#include "http_server.h"
#include "unnamed_files.h"

#include <utility>  // Asio's awaitable.hpp needs std::exchange

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <fcntl.h>
#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <limits>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

namespace lb {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kPiece = 64 * 1024;  // what a streamed answer is asked for at a time
constexpr std::size_t kWorkerSend = 1u << 20;  // of a streamed answer, sent by the worker that made it at most
// A refused request's body still on its way is read and dropped for this long
// (and at most this much), so that the client reads the answer, not a reset.
constexpr auto kLinger = std::chrono::seconds(3);
constexpr std::uint64_t kLingerBytes = 128ull << 20;
// After this much was freed, idle heap pages go back to the system.
constexpr std::size_t kTrimAfter = 1u << 20;
// A body takes the budget as it arrives, this much past what has come at a time.
constexpr std::size_t kBodyStep = 1u << 20;

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
  return true;
}

thread_local const BodyFile *t_body_file = nullptr;
thread_local const std::vector<std::string> *t_route_parts = nullptr;

// The body file of the request a handler runs for, on this thread.
struct BodyFileScope {
  explicit BodyFileScope(const BodyFile &f) { t_body_file = f.fd >= 0 ? &f : nullptr; }
  ~BodyFileScope() { t_body_file = nullptr; }
};

thread_local std::any t_no_note;
thread_local std::any *t_note = nullptr;

// The note of the request a handler runs for, on this thread.
struct NoteScope {
  explicit NoteScope(std::any &note) { t_note = &note; }
  ~NoteScope() { t_note = nullptr; }
};

}  // namespace

const BodyFile *body_file() { return t_body_file; }

const std::vector<std::string> &route_parts() {
  static const std::vector<std::string> kNone;
  return t_route_parts ? *t_route_parts : kNone;
}

bool route_matches(std::string_view pattern, std::string_view path, std::vector<std::string> *parts) {
  if (parts) parts->clear();
  std::size_t at = 0;  // in path
  for (std::size_t i = 0; i < pattern.size();) {
    if (pattern[i] == '*' && i + 1 == pattern.size()) {
      std::string_view rest = path.substr(at);
      if (rest.empty() || rest.find_first_of("\r\n") != std::string_view::npos) return false;
      if (parts) parts->emplace_back(rest);
      return true;
    }
    if (pattern[i] == ':' && (i == 0 || pattern[i - 1] == '/')) {
      std::size_t end = std::min(path.find('/', at), path.size());
      if (end == at) return false;
      if (parts) parts->emplace_back(path.substr(at, end - at));
      at = end;
      i = std::min(pattern.find('/', i), pattern.size());
      continue;
    }
    if (at >= path.size() || path[at] != pattern[i]) return false;
    ++at;
    ++i;
  }
  return at == path.size();
}

std::any &request_note() {
  if (t_note) return *t_note;
  t_no_note.reset();
  return t_no_note;
}

struct HttpServer::Impl {
  explicit Impl(ServerOptions o) : opts(o), acceptor(ioc), pool(o.workers ? o.workers : 1), trim_timer(ioc) {}

  struct Route {
    std::string pattern;
    Handler handler;
  };

  ServerOptions opts;
  std::map<std::string, std::vector<Route>> routes;
  Gate gate;
  std::string body_dir;
  ToFile to_file;
  Logger logger;
  ErrorBody error_body;
  std::unique_ptr<net::thread_pool> own_pool;  // for the requests own_pick picks
  Pick own_pick;
  AccountOf account_of;
  Pick multipart_pick;
  HttpServer::OwnerOf owner_of;
  std::atomic<std::size_t> connections{0};
  std::atomic<std::size_t> general{0};  // connections whose last request was not own_pick's
  std::atomic<std::size_t> freed{0};
  std::mutex file_mutex;
  std::size_t in_body_files = 0;  // of body_file_budget, taken
  std::unordered_map<std::string, std::size_t> files_of;  // of account_file_share, taken by each owner

  // `n` bytes of body_file_budget for one body's file of `owner`, or false when they do not fit.
  bool take_file_room(const std::string &owner, std::size_t n) {
    std::lock_guard lock(file_mutex);
    auto mine = files_of.find(owner);
    std::size_t held = mine == files_of.end() ? 0 : mine->second;
    if (in_body_files + n > opts.body_file_budget || held + n > opts.account_file_share) return false;
    in_body_files += n;
    files_of[owner] = held + n;
    return true;
  }
  void give_file_room(const std::string &owner, std::size_t n) {
    std::lock_guard lock(file_mutex);
    in_body_files -= n;
    auto mine = files_of.find(owner);
    if (mine != files_of.end() && (mine->second -= n) == 0) files_of.erase(mine);
  }

  // A connection for a request that own_pick does not pick: the last
  // auth_connections are left to those it picks.
  bool take_general() {
    std::size_t limit = opts.max_connections - (own_pick ? std::min(opts.auth_connections, opts.max_connections) : 0);
    std::size_t used = general.load();
    do {
      if (used >= limit) return false;
    } while (!general.compare_exchange_weak(used, used + 1));
    return true;
  }

  // Bytes of request bodies reserved, as they arrive: a body holds what has
  // come of it and one step more, never what it only announced. A body that
  // does not fit waits in turn: those already being read before new ones, in
  // the order they started; the body that started first among those holding
  // part of the budget never waits, so that the bodies being read always get
  // on (it may take the budget past its size, as one large body alone may).
  // A waiting request holds a ticket, by which it leaves the line at its deadline.
  struct Waiting {
    std::size_t bytes;
    std::uint64_t ticket, order;
    bool holding;
    std::function<void()> then;
  };
  std::mutex budget_mutex;
  std::size_t budget_used = 0;
  std::uint64_t next_ticket = 0;
  std::atomic<std::uint64_t> next_order{0};
  std::set<std::uint64_t> holders;  // the order of each body that holds part of the budget
  std::deque<Waiting> budget_waiting;

  // Under budget_mutex.
  bool fits(std::size_t n, std::uint64_t order) const {
    return budget_used == 0 || budget_used + n <= opts.body_budget || (!holders.empty() && *holders.begin() == order);
  }

  // Runs `then` once `n` more bytes are reserved for the body `order` (at once
  // or later, from another thread); returns 0, or the ticket of the place in line.
  std::uint64_t reserve(std::size_t n, std::uint64_t order, std::function<void()> then) {
    {
      std::lock_guard lock(budget_mutex);
      bool holding = holders.count(order) > 0;
      auto place = budget_waiting.begin();
      while (place != budget_waiting.end() && (holding ? place->holding && place->order < order : true)) ++place;
      bool ahead = place != budget_waiting.begin();
      if ((ahead && !(holding && *holders.begin() == order)) || !fits(n, order)) {
        budget_waiting.insert(place, {n, ++next_ticket, order, holding, std::move(then)});
        return next_ticket;
      }
      budget_used += n;
      holders.insert(order);
    }
    then();
    return 0;
  }
  // True when the request left the line before its turn came.
  bool withdraw(std::uint64_t ticket) {
    std::vector<std::function<void()>> go;
    bool found = false;
    {
      std::lock_guard lock(budget_mutex);
      for (auto it = budget_waiting.begin(); it != budget_waiting.end(); ++it) {
        if (it->ticket != ticket) continue;
        budget_waiting.erase(it);
        found = true;
        break;
      }
      go = take_turns();
    }
    for (auto &f : go) f();
    return found;
  }
  // All the body `order` held.
  void release(std::size_t n, std::uint64_t order) {
    std::vector<std::function<void()>> go;
    {
      std::lock_guard lock(budget_mutex);
      budget_used -= n;
      holders.erase(order);
      go = take_turns();
    }
    for (auto &f : go) f();
  }
  // Under budget_mutex: the requests at the head of the line that fit now.
  std::vector<std::function<void()>> take_turns() {
    std::vector<std::function<void()>> go;
    while (!budget_waiting.empty() && fits(budget_waiting.front().bytes, budget_waiting.front().order)) {
      budget_used += budget_waiting.front().bytes;
      holders.insert(budget_waiting.front().order);
      go.push_back(std::move(budget_waiting.front().then));
      budget_waiting.pop_front();
    }
    return go;
  }

  // Each account's requests: how many are being handled, those waiting for
  // one of them to end (first come first, each by its ticket), and the
  // connections its requests hold.
  struct Waiter {
    std::uint64_t ticket;
    std::function<void()> then;
  };
  struct Share {
    std::size_t running = 0, connections = 0;
    std::deque<Waiter> waiting;
  };
  std::mutex share_mutex;
  std::unordered_map<std::string, Share> shares;
  std::uint64_t last_turn_ticket = 0;
  bool stopping = false;  // under share_mutex: no request takes a turn any more

  enum class Entry { now, queued, refused };
  // `now` when the account has room; `queued` (with `ticket` set) when `then`
  // will run (on the thread of the request that makes room) once it is this
  // one's turn; `refused` when its line is full or the server stops.
  Entry enter(const std::string &account, std::uint64_t &ticket, std::function<void()> then) {
    std::lock_guard lock(share_mutex);
    if (stopping) return Entry::refused;
    Share &s = shares[account];
    if (s.running < opts.account_share) {
      ++s.running;
      return Entry::now;
    }
    if (s.waiting.size() >= opts.account_queue) return Entry::refused;
    ticket = ++last_turn_ticket;
    s.waiting.push_back({ticket, std::move(then)});
    return Entry::queued;
  }
  // A request of the account ended: its place goes to the next one in line.
  void leave(const std::string &account) {
    std::function<void()> next;
    {
      std::lock_guard lock(share_mutex);
      auto it = shares.find(account);
      if (it == shares.end()) return;
      if (!it->second.waiting.empty()) {
        next = std::move(it->second.waiting.front().then);
        it->second.waiting.pop_front();
      } else {
        --it->second.running;
        forget_if_idle(it);
      }
    }
    if (next) next();
  }
  // True when the request left the line before its turn came.
  bool withdraw(const std::string &account, std::uint64_t ticket) {
    std::function<void()> dropped;
    std::lock_guard lock(share_mutex);
    auto it = shares.find(account);
    if (it == shares.end()) return false;
    auto &line = it->second.waiting;
    auto w = std::find_if(line.begin(), line.end(), [ticket](const Waiter &x) { return x.ticket == ticket; });
    if (w == line.end()) return false;
    dropped = std::move(w->then);  // let go of after the lock
    line.erase(w);
    forget_if_idle(it);
    return true;
  }
  bool take_connection(const std::string &account) {
    std::lock_guard lock(share_mutex);
    Share &s = shares[account];
    if (s.connections >= opts.account_connections) return false;
    ++s.connections;
    return true;
  }
  void drop_connection(const std::string &account) {
    std::lock_guard lock(share_mutex);
    auto it = shares.find(account);
    if (it == shares.end()) return;
    --it->second.connections;
    forget_if_idle(it);
  }
  // Under share_mutex.
  void forget_if_idle(std::unordered_map<std::string, Share>::iterator it) {
    if (it->second.running == 0 && it->second.connections == 0 && it->second.waiting.empty()) shares.erase(it);
  }
  // A stop: the requests waiting for a turn end at once, and no other takes one.
  void end_lines() {
    std::vector<std::function<void()>> dropped;
    {
      std::lock_guard lock(share_mutex);
      stopping = true;
      for (auto &[account, s] : shares) {
        for (auto &w : s.waiting) dropped.push_back(std::move(w.then));
        s.waiting.clear();
      }
    }
  }

  // Small blocks are taken again from the arenas' free lists at once; only
  // larger ones are worth a trim (which also costs the next requests page faults).
  void note_freed(std::size_t n) {
    if (n >= 16 * 1024) freed += n;
  }

  void schedule_trim() {
    trim_timer.expires_after(std::chrono::milliseconds(500));
    trim_timer.async_wait([this](beast::error_code ec) {
      if (ec) return;
      if (freed.exchange(0) >= kTrimAfter) malloc_trim(0);
      schedule_trim();
    });
  }

  void fill_error(httplib::Response &res, int status, std::string reason = {}) {
    res.status = status;
    res.reason = std::move(reason);
    res.body.clear();
    res.headers.erase("Content-Type");
    if (error_body) error_body(res);
  }

  // The route's handler, on a worker.
  void dispatch(httplib::Request &req, httplib::Response &res, std::any &note) {
    NoteScope scope(note);
    const std::string &method = req.method == "HEAD" ? std::string("GET") : req.method;
    auto it = routes.find(method);
    bool found = false;
    std::vector<std::string> parts;
    if (it != routes.end()) {
      for (const auto &r : it->second) {
        if (route_matches(r.pattern, req.path, &parts)) {
          found = true;
          t_route_parts = &parts;
          try {
            r.handler(req, res);
            if (res.status == -1) res.status = 200;
          } catch (...) {
            res = httplib::Response();
            fill_error(res, 500);
          }
          t_route_parts = nullptr;
          break;
        }
      }
    }
    if (!found) fill_error(res, 404);
    if (res.status >= 400 && res.body.empty() && !res.content_provider_) fill_error(res, res.status);
  }

  void start_accept();

  // Declared last, so destroyed first: the connections that handlers left
  // behind in them end while the counts they give back are still there.
  net::io_context ioc;
  tcp::acceptor acceptor;
  net::thread_pool pool;
  net::steady_timer trim_timer;
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(HttpServer::Impl &srv, tcp::socket socket)
      : srv_(srv), stream_(std::move(socket)), wait_timer_(stream_.get_executor()) {
    ++srv_.connections;
  }
  ~Session() {
    close_file();
    release_budget();
    release_share();
    if (!owner_.empty()) srv_.drop_connection(owner_);
    if (general_) --srv_.general;
    --srv_.connections;
    srv_.note_freed(buffer_.capacity());
    // An answer its client left unread goes too: counted, so that the heap is trimmed.
    if (res_.content_provider_) srv_.note_freed(res_.content_length_);
  }

  void start() { read_head(true); }

 private:
  void read_head(bool first) {
    parser_.emplace();
    parser_->header_limit(std::uint32_t(srv_.opts.header_limit));
    // Set once the route's own limit is known (Beast 1.74 takes an unset limit for zero).
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    req_ = httplib::Request();
    res_ = httplib::Response();
    note_.reset();
    close_after_ = false;
    if (buffer_.size() == 0 && buffer_.capacity() > 4096) {
      srv_.note_freed(buffer_.capacity());
      buffer_.shrink_to_fit();
    }
    stream_.expires_after(first ? srv_.opts.head_timeout : srv_.opts.keep_alive + srv_.opts.head_timeout);
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_head(ec); });
  }

  void on_head(beast::error_code ec) {
    if (ec) {
      if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::operation_aborted ||
          ec == net::error::connection_reset || ec == net::error::eof)
        return;  // the client went, or said nothing in time
      bool too_long = ec == http::error::header_limit || ec == http::error::buffer_overflow;
      refuse(!too_long ? 400 : line_too_long() ? 414 : 431);
      return;
    }
    started_ = Clock::now();
    if (int status = head_out_of_bounds()) {
      refuse(status);
      return;
    }
    if (!fill_request()) {
      refuse(400);
      return;
    }
    bool own = srv_.own_pool && srv_.own_pick(req_);
    workers_ = own ? srv_.own_pool.get() : &srv_.pool;
    // Its class of connection, by the request it carries now: the last few are
    // left to the requests with workers of their own.
    if (own && general_) --srv_.general;
    if (!own && !general_ && !srv_.take_general()) return refuse(503, "Too many connections at once");
    general_ = !own;
    auto self = shared_from_this();
    if (parser_->is_done()) {
      // No body: the check and the handler in one go.
      net::post(*workers_, [self] {
        std::size_t limit = 0;
        if (!self->passes_gate(limit)) return self->back_to_write();
        if (!self->placed()) return;
        self->in_turn([](Session &s) {
          s.srv_.dispatch(s.req_, s.res_, s.note_);
          s.release_share();
          s.log();
          s.answer_from_worker();
        });
      });
      return;
    }
    net::post(*workers_, [self] {
      if (!self->passes_gate(self->limit_)) return self->back_to_write();
      if (!self->placed()) return;
      // Its body comes first: a request takes its account's turn only once it
      // can run, so that bodies that do not come hold up no one's requests.
      net::post(self->stream_.get_executor(), [self] { self->read_body(self->limit_); });
    });
  }

  // On a worker, after the gate: whose connection this is now and whose turn
  // the request takes. False when its owner already holds all the
  // connections it may (the refusal is on its way).
  bool placed() {
    std::string owner, account;
    try {
      if (srv_.account_of) account = srv_.account_of(req_, note_);
      // The account of a verified token is its owner too: the token is not read twice.
      if (srv_.owner_of && workers_ == &srv_.pool) owner = account.empty() ? srv_.owner_of(req_) : account;
    } catch (...) {
      // Nothing may escape a worker; the handler answers for a request it cannot place.
    }
    turn_of_ = std::move(account);
    if (owner == owner_) return true;
    if (!owner_.empty()) srv_.drop_connection(owner_);
    owner_.clear();
    if (owner.empty() || srv_.take_connection(owner)) {
      owner_ = std::move(owner);
      return true;
    }
    refuse_soon(503, "Too many connections of one account at once; try again in a moment");
    return false;
  }

  void refuse_soon(int status, std::string reason) {
    net::post(stream_.get_executor(), [self = shared_from_this(), status, reason = std::move(reason)]() mutable {
      self->refuse(status, std::move(reason));
    });
  }

  // The request line's length, "GET /target HTTP/1.1".
  std::size_t line_length() const {
    const auto &m = parser_->get();
    return m.method_string().size() + m.target().size() + 10;
  }

  // A head past the header limit: whether its request line is past its own.
  bool line_too_long() const {
    if (!parser_->get().target().empty()) return line_length() > srv_.opts.request_line_limit;
    // The line was not taken: the head is in the buffer as it came.
    auto data = buffer_.data();
    std::string_view head(static_cast<const char *>(data.data()), data.size());
    return head.substr(0, srv_.opts.request_line_limit + 2).find('\n') == std::string_view::npos;
  }

  // 414 or 431 when the request line or a header line is longer than its
  // limit (the head as a whole is within its own), or 0.
  int head_out_of_bounds() const {
    const auto &m = parser_->get();
    if (line_length() > srv_.opts.request_line_limit) return 414;
    for (const auto &f : m)
      if (f.name_string().size() + 2 + f.value().size() > srv_.opts.field_limit) return 431;
    return 0;
  }

  // On a worker: `then` at once, or, when the request's account already has
  // its share of requests under way, on a worker once one of them has ended.
  // Its line has a length and a deadline; past either the request is refused.
  void in_turn(void (*then)(Session &)) {
    if (turn_of_.empty()) return then(*this);
    account_ = std::move(turn_of_);
    turn_of_.clear();
    auto self = shared_from_this();
    // ticket_ is set under the line's lock, before any turn can come.
    auto entry = srv_.enter(account_, ticket_, [self, then] {
      net::post(self->stream_.get_executor(), [self, then] { self->turn_came(then); });
    });
    if (entry == HttpServer::Impl::Entry::now) return then(*this);
    if (entry == HttpServer::Impl::Entry::refused) {
      account_.clear();
      return refuse_soon(503, "Too many requests of one account at once; try again in a moment");
    }
    net::post(stream_.get_executor(), [self] { self->wait_in_line(); });
  }

  // On the connection's thread while the request waits for its turn: its
  // deadline, and the client's going.
  void wait_in_line() {
    if (!ticket_) return;  // the turn came first
    auto self = shared_from_this();
    wait_timer_.expires_after(srv_.opts.queue_wait);
    wait_timer_.async_wait([self](beast::error_code ec) {
      if (ec || !self->ticket_) return;
      self->leave_line(true);
    });
    // A reset (or any error) of the connection.
    stream_.socket().async_wait(tcp::socket::wait_error, [self](beast::error_code ec) {
      if (ec || !self->ticket_) return;
      self->gone_ = true;
      self->leave_line(false);
    });
    stream_.socket().async_wait(tcp::socket::wait_read, [self](beast::error_code ec) {
      if (ec || !self->ticket_) return;
      self->on_readable_in_line();
    });
  }

  // Bytes of the next request, or the client's FIN: one that only closed its
  // sending side still wants its answer, one that closed the connection does
  // not. Which it is shows when something is sent: an interim answer (which
  // an HTTP/1.1 client reads past) draws a reset from a closed one.
  void on_readable_in_line() {
    int fd = stream_.socket().native_handle();
    char c;
    ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      stream_.socket().async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
        if (ec || !self->ticket_) return;
        self->on_readable_in_line();
      });
      return;
    }
    bool broken = n < 0;
    if (n == 0 && req_.version == "HTTP/1.1") {
      static const std::string kProbe = "HTTP/1.1 100 Continue\r\n\r\n";
      broken = ::send(fd, kProbe.data(), kProbe.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno != EAGAIN &&
               errno != EWOULDBLOCK;
    }
    if (!broken) return;  // a reset shows on the wait for errors
    gone_ = true;
    leave_line(false);
  }

  // Out of the line before its turn: refused (503), or, when the client has
  // gone, the connection closed.
  void leave_line(bool answer) {
    // The turn came meanwhile: turn_came() follows and sees gone_.
    if (!srv_.withdraw(account_, ticket_)) return;
    ticket_ = 0;
    account_.clear();
    wait_timer_.cancel();
    beast::error_code ignored;
    if (!answer) {
      stream_.socket().close(ignored);
      return;
    }
    stream_.socket().cancel(ignored);
    refuse(503, "Too many requests of one account at once; try again in a moment");
  }

  // On the connection's thread: the request's turn.
  void turn_came(void (*then)(Session &)) {
    ticket_ = 0;
    wait_timer_.cancel();
    beast::error_code ignored;
    stream_.socket().cancel(ignored);
    // No one would read the answer: the turn goes to the next one at once.
    if (gone_ || client_gone()) {
      release_share();
      stream_.socket().close(ignored);
      return;
    }
    net::post(*workers_, [self = shared_from_this(), then] { then(*self); });
  }

  // The connection broke (a reset) while the request waited; a FIN alone is
  // a client that still reads.
  bool client_gone() {
    char c;
    ssize_t n = ::recv(stream_.socket().native_handle(), &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
  }

  // Its turn, or its place in line.
  void release_share() {
    if (account_.empty()) return;
    std::string account = std::move(account_);
    account_.clear();
    std::uint64_t ticket = std::exchange(ticket_, 0);
    if (ticket) {
      srv_.withdraw(account, ticket);
    } else {
      srv_.leave(account);
    }
  }

  // The front door's check, on a worker; a refusal is logged and closes the connection.
  bool passes_gate(std::size_t &limit) {
    limit = srv_.opts.body_budget;
    if (!srv_.gate || !srv_.gate(req_, res_, limit)) return true;
    if (res_.status == -1) res_.status = 400;
    close_after_ = true;
    log();
    return false;
  }

  void read_body(std::size_t limit) {
    auto length = parser_->content_length();
    if (length && *length > limit) return refuse(413);
    parser_->body_limit(std::uint64_t(limit));
    std::size_t need = length ? std::size_t(*length) : limit;
    paced_ = need > srv_.opts.small_body;
    if (srv_.to_file && srv_.to_file(req_)) {
      // Larger than the room (or one owner's part of it): no wait would make it fit.
      if (need > std::min(srv_.opts.body_file_budget, srv_.opts.account_file_share)) return refuse(413);
      // Its whole length at once: no body waits here holding part of the room.
      if (!srv_.take_file_room(owner_, need))
        return refuse(503, "Too many uploads are on their way at once; try again in a moment");
      file_room_ = need;
      file_owner_ = owner_;
      file_.fd = unnamed_file_in(srv_.body_dir);
      if (file_.fd >= 0) return start_body();
      // Without a file it is read into memory like any other body.
      close_file();
    }
    if (need <= srv_.opts.small_body) return start_body();
    total_ = need;
    order_ = ++srv_.next_order;
    with_budget([](Session &s) { s.start_body(); });
  }

  // Runs `then` on the connection's thread once the budget covers what the
  // next reads may bring: one step past what has arrived. In line for it at
  // most budget_wait, then refused (503).
  void with_budget(void (*then)(Session &)) {
    std::size_t target = std::min(total_, arrived() + kBodyStep);
    if (held_ >= target) return then(*this);
    std::size_t more = target - held_;
    auto self = shared_from_this();
    auto asked = Clock::now();
    std::uint64_t ticket = srv_.reserve(more, order_, [self, more, then, asked] {
      net::post(self->stream_.get_executor(), [self, more, then, asked] {
        self->wait_timer_.cancel();
        self->held_ += more;
        // The rate a body must keep counts no time it spent in line.
        self->waited_ += Clock::now() - asked;
        then(*self);
      });
    });
    if (ticket == 0) return;
    // In line for the budget: refused at the deadline, unless the turn came first.
    wait_timer_.expires_after(srv_.opts.budget_wait);
    wait_timer_.async_wait([self, ticket](beast::error_code ec) {
      if (ec || !self->srv_.withdraw(ticket)) return;
      self->refuse(503);
    });
  }

  std::size_t arrived() const { return parser_->get().body().size() + file_.size; }

  // Reads the body (within the budget when it is not small).
  void start_body() {
    if (wants_continue()) {
      static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      stream_.expires_after(srv_.opts.write_timeout);
      net::async_write(stream_, net::buffer(kContinue), [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (!ec) self->read_rest();
      });
    } else {
      read_rest();
    }
  }

  bool wants_continue() const {
    auto it = parser_->get().find(http::field::expect);
    return it != parser_->get().end() && iequals(std::string_view(it->value().data(), it->value().size()), "100-continue");
  }

  void read_rest() {
    body_started_ = Clock::now();
    waited_ = {};
    read_more();
  }

  // The body a piece at a time; its deadline moves with what has arrived.
  void read_more() {
    // A read brings at most what the buffer holds: the budget must cover it first.
    if (order_ && held_ < std::min(total_, arrived() + buffer_.max_size()))
      return with_budget([](Session &s) { s.read_more(); });
    stream_.expires_at(body_deadline());
    http::async_read_some(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec == http::error::body_limit) return self->refuse(413);
      if (ec) return;
      if (!self->write_out()) return self->refuse(500);
      if (!self->parser_->is_done()) return self->read_more();
      self->body_read();
    });
  }

  // A body that goes to its file goes there as it comes: what was read is written out.
  bool write_out() {
    if (file_.fd < 0) return true;
    auto &body = parser_->get().body();
    if (!write_all(file_.fd, body.data(), body.size())) return false;
    file_.size += body.size();
    body.clear();
    return true;
  }

  // The whole body within body_timeout; one over small_body must also keep up
  // the minimum rate after the grace period, so that a body sent a byte at a
  // time cannot hold the budget (or a file) for long.
  // Time spent in line for the budget does not count.
  Clock::time_point body_deadline() const {
    auto start = body_started_ + waited_;
    auto end = start + srv_.opts.body_timeout;
    if (!paced_ || !srv_.opts.body_min_rate) return end;
    auto allowed = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(double(arrived()) / double(srv_.opts.body_min_rate)));
    return std::min(end, start + srv_.opts.body_grace + allowed);
  }

  void body_read() {
    req_.body = std::move(parser_->get().body());
    std::string type = req_.get_header_value("Content-Type"), why;
    // The parts take the body's bytes: the handlers of multipart bodies read only them.
    if (srv_.multipart_pick && srv_.multipart_pick(req_) && type.rfind("multipart/form-data", 0) == 0 &&
        !parse_multipart(type, std::move(req_.body), req_.files, &why))
      return refuse(400, std::move(why));
    net::post(*workers_, [self = shared_from_this()] {
      self->in_turn([](Session &s) {
        {
          BodyFileScope scope(s.file_);
          s.srv_.dispatch(s.req_, s.res_, s.note_);
        }
        s.release_share();
        s.drop_body();
        s.log();
        s.answer_from_worker();
      });
    });
  }

  bool fill_request() {
    auto &m = parser_->get();
    req_.method = std::string(m.method_string());
    req_.target = std::string(m.target());
    req_.version = m.version() == 10 ? "HTTP/1.0" : "HTTP/1.1";
    if (req_.method.empty() || req_.target.empty() || req_.target[0] != '/') return false;
    auto q = req_.target.find('?');
    req_.path = httplib::detail::decode_url(req_.target.substr(0, q), false);
    if (q != std::string::npos) httplib::detail::parse_query_text(req_.target.substr(q + 1), req_.params);
    for (const auto &f : m) req_.headers.emplace(std::string(f.name_string()), std::string(f.value()));
    beast::error_code ec;
    auto peer = stream_.socket().remote_endpoint(ec);
    if (!ec) {
      req_.remote_addr = peer.address().to_string();
      req_.remote_port = peer.port();
      req_.headers.emplace("REMOTE_ADDR", req_.remote_addr);
      req_.headers.emplace("REMOTE_PORT", std::to_string(req_.remote_port));
    }
    return true;
  }

  void log() {
    if (!srv_.logger) return;
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
    srv_.logger(req_, res_, ms);
  }

  void back_to_write() {
    net::post(stream_.get_executor(), [self = shared_from_this()] { self->write_response(); });
  }

  // A small answer held whole (the usual one) is sent by the worker that made
  // it, as far as the socket takes it without waiting: the client has it
  // without a turn through the I/O thread. The socket is idle meanwhile (no
  // operation of this connection runs until the worker hands it back), so this
  // use from another thread is sequenced like the others. What is left, and
  // the next request, go back to the connection's own thread.
  void answer_from_worker() {
    if (req_.method == "HEAD") return back_to_write();
    if (res_.content_provider_) return stream_from_worker();
    // A larger body goes out from where it lies, never copied.
    if (res_.body.size() > kPiece) return back_to_write();
    bool keep = keep_alive();
    out_ = serialized(keep);
    std::size_t sent = send_now(out_);
    if (sent == kGone) return;  // the client went: the connection ends with its last owner
    net::post(stream_.get_executor(), [self = shared_from_this(), sent, keep] { self->write_rest(sent, keep); });
  }

  static constexpr std::size_t kGone = std::size_t(-1);

  // Sends what the socket takes of `data` without waiting; kGone when the client went.
  std::size_t send_now(const std::string &data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
      ssize_t n = ::send(stream_.socket().native_handle(), data.data() + sent, data.size() - sent,
                         MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) {
        sent += std::size_t(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      return kGone;
    }
    return sent;
  }

  // An answer written as its rows came (a content provider) is sent by the
  // worker too, its head in front of the first piece, then piece by piece
  // straight from where the answer lies, as far as the socket takes it at once
  // and up to kWorkerSend: a page of rows reaches the client in a few writes
  // instead of a turn through the I/O thread for each piece, and a large
  // download holds no worker for long. What is left goes on from the
  // connection's own thread; of a client that does not keep up, no more than
  // the rest of the head waits here (the body is asked for again).
  void stream_from_worker() {
    bool keep = keep_alive();
    piece_ = streamed_head(keep);
    if (res_.content_length_ > 0 && !take_piece(0)) return;
    std::size_t sent = send_now(piece_);
    if (sent == kGone) return;
    std::size_t offset = sent > head_size_ ? sent - head_size_ : 0;  // of the body, sent
    if (sent < piece_.size()) {
      // Only what is left of the head, in a string of its own size.
      piece_ = sent < head_size_ ? piece_.substr(sent, head_size_ - sent) : std::string();
    } else {
      piece_.clear();
      while (offset < res_.content_length_ && offset < kWorkerSend) {
        Sent more = send_piece(offset);
        if (!more.ok) return;
        offset += more.bytes;
        if (more.full) break;
      }
      // The rest goes from where it lies: no room is kept for it while the client reads.
      if (offset < res_.content_length_) std::string().swap(piece_);
    }
    net::post(stream_.get_executor(), [self = shared_from_this(), offset, keep] { self->write_piece_rest(offset, keep); });
  }

  // The status line and headers of the answer, but for its length, as Beast
  // writes them.
  void append_head(std::string &out, bool keep) const {
    auto reason = http::obsolete_reason(http::int_to_status(unsigned(res_.status)));
    out.append("HTTP/1.1 ").append(std::to_string(res_.status)).append(" ").append(reason.data(), reason.size());
    out.append("\r\n");
    for (const auto &[k, v] : res_.headers) {
      if (iequals(k, "Content-Length") || iequals(k, "Connection") || iequals(k, "Transfer-Encoding")) continue;
      out.append(k).append(": ").append(v).append("\r\n");
    }
    if (!keep) out.append("Connection: close\r\n");
  }

  // The head Beast writes before a streamed body (write_streamed()).
  std::string streamed_head(bool keep) {
    std::string out;
    append_head(out, keep);
    out.append("Content-Length: ").append(std::to_string(res_.content_length_)).append("\r\n\r\n");
    head_size_ = out.size();
    return out;
  }

  // Appends the body's piece at `offset` to piece_; false when the answer
  // cannot be completed.
  bool take_piece(std::size_t offset) {
    std::size_t before = piece_.size();
    httplib::DataSink sink;
    sink.write = [this](const char *d, std::size_t n) {
      piece_.append(d, n);
      return true;
    };
    sink.is_writable = [] { return true; };
    sink.done = [] {};
    std::size_t want = std::min(kPiece, res_.content_length_ - offset);
    bool ok = false;
    try {
      ok = res_.content_provider_(offset, want, sink);
    } catch (...) {
    }
    return ok && piece_.size() > before;
  }

  // On the connection's thread: what piece_ still holds, then the body from `offset`.
  void write_piece_rest(std::size_t offset, bool keep) {
    if (piece_.empty()) return write_piece(offset, keep);
    stream_.expires_after(srv_.opts.write_timeout);
    net::async_write(stream_, net::buffer(piece_), [self = shared_from_this(), offset, keep](beast::error_code ec, std::size_t) {
      if (ec) return;
      self->write_piece(offset, keep);
    });
  }

  void write_rest(std::size_t sent, bool keep) {
    std::size_t size = out_.size();
    if (sent == size) {
      out_.clear();
      srv_.note_freed(size);
      return finish({}, keep);
    }
    stream_.expires_after(srv_.opts.write_timeout);
    net::async_write(stream_, net::buffer(out_.data() + sent, size - sent),
                     [self = shared_from_this(), keep, size](beast::error_code ec, std::size_t) {
                       self->out_.clear();
                       self->srv_.note_freed(size);
                       self->finish(ec, keep);
                     });
  }

  // The status line, headers and body of a whole answer, as write_response()
  // has Beast write them, in one string.
  std::string serialized(bool keep) {
    std::string out;
    out.reserve(res_.body.size() + 256);
    append_head(out, keep);
    if (res_.status != 204 && res_.status != 304)
      out.append("Content-Length: ").append(std::to_string(res_.body.size())).append("\r\n");
    out.append("\r\n").append(res_.body);
    res_.body.clear();
    return out;
  }

  void refuse(int status, std::string reason = {}) {
    // What was read of the body is not needed: it goes at once, with its part of the budget.
    if (parser_) {
      srv_.note_freed(parser_->get().body().capacity());
      std::string().swap(parser_->get().body());
    }
    close_file();
    release_budget();
    release_share();
    res_ = httplib::Response();
    srv_.fill_error(res_, status, std::move(reason));
    if (status == 503) res_.set_header("Retry-After", "1");
    close_after_ = true;
    if (!req_.method.empty()) log();
    write_response();
  }

  bool keep_alive() const {
    if (close_after_ || !parser_ || !parser_->is_header_done() || !parser_->get().keep_alive()) return false;
    auto it = res_.headers.find("Connection");
    return it == res_.headers.end() || !iequals(it->second, "close");
  }

  template <class Message>
  void copy_headers(Message &m) {
    for (const auto &[k, v] : res_.headers) {
      if (iequals(k, "Content-Length") || iequals(k, "Connection") || iequals(k, "Transfer-Encoding")) continue;
      m.insert(k, v);
    }
  }

  void write_response() {
    bool keep = keep_alive();
    stream_.expires_after(srv_.opts.write_timeout);
    if (res_.content_provider_ && req_.method != "HEAD") return write_streamed(keep);
    auto msg = std::make_shared<http::response<http::string_body>>();
    msg->version(11);
    msg->result(unsigned(res_.status));
    copy_headers(*msg);
    msg->keep_alive(keep);
    std::size_t size = res_.content_provider_ ? res_.content_length_ : res_.body.size();
    if (req_.method == "HEAD") {
      msg->content_length(size);
    } else {
      msg->body() = std::move(res_.body);
      if (res_.status != 204 && res_.status != 304) msg->content_length(msg->body().size());
    }
    http::async_write(stream_, *msg, [self = shared_from_this(), msg, keep, size](beast::error_code ec, std::size_t) {
      self->srv_.note_freed(size);
      self->finish(ec, keep);
    });
  }

  // An answer with a content provider goes out a piece at a time.
  void write_streamed(bool keep) {
    auto head = std::make_shared<http::response<http::empty_body>>();
    head->version(11);
    head->result(unsigned(res_.status));
    copy_headers(*head);
    head->keep_alive(keep);
    head->content_length(res_.content_length_);
    auto sr = std::make_shared<http::response_serializer<http::empty_body>>(*head);
    http::async_write_header(stream_, *sr, [self = shared_from_this(), head, sr, keep](beast::error_code ec, std::size_t) {
      if (ec) return;
      self->write_piece(0, keep);
    });
  }

  // Each piece is sent straight from where the answer lies, as far as the
  // socket takes it; what it does not take is asked for again once it has
  // room. So an answer its client does not read holds no copy here, only
  // what the answer itself keeps (within its own budget).
  void write_piece(std::size_t offset, bool keep) {
    if (offset >= res_.content_length_) {
      // What held the answer goes with the answer: counted, so that the heap is trimmed.
      srv_.note_freed(res_.content_length_);
      return finish({}, keep);
    }
    Sent s = send_piece(offset);
    // The answer cannot be completed, or the client went: drop the connection.
    if (!s.ok) return;
    offset += s.bytes;
    auto self = shared_from_this();
    if (!s.full) {
      // The next piece after the other connections' turns.
      net::post(stream_.get_executor(), [self, offset, keep] { self->write_piece(offset, keep); });
      return;
    }
    wait_timer_.expires_after(srv_.opts.write_timeout);
    wait_timer_.async_wait([self](beast::error_code ec) {
      // Ended unless the wait was renewed meanwhile.
      if (ec || self->wait_timer_.expiry() > net::steady_timer::clock_type::now()) return;
      beast::error_code ignored;
      self->stream_.socket().cancel(ignored);
    });
    stream_.socket().async_wait(tcp::socket::wait_write, [self, offset, keep](beast::error_code ec) {
      self->wait_timer_.cancel();
      if (ec) return;
      self->write_piece(offset, keep);
    });
  }

  struct Sent {
    std::size_t bytes = 0;
    bool full = false;  // the socket took no more
    bool ok = true;     // false: the answer cannot be completed, or the client went
  };

  // Sends the body's piece at `offset` straight from where it lies, as far as
  // the socket takes it without waiting; what it does not take is dropped and
  // asked for again later.
  Sent send_piece(std::size_t offset) {
    Sent s;
    int fd = stream_.socket().native_handle();
    httplib::DataSink sink;
    sink.write = [&s, fd](const char *d, std::size_t n) {
      while (n > 0 && !s.full) {
        ssize_t w = ::send(fd, d, n, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (w > 0) {
          s.bytes += std::size_t(w);
          d += w;
          n -= std::size_t(w);
        } else if (w < 0 && errno == EINTR) {
          continue;
        } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
          s.full = true;
        } else {
          s.ok = false;
          return false;
        }
      }
      return true;
    };
    sink.is_writable = [&s] { return !s.full; };
    sink.done = [] {};
    std::size_t want = std::min(kPiece, res_.content_length_ - offset);
    bool provided = false;
    try {
      provided = res_.content_provider_(offset, want, sink);
    } catch (...) {
    }
    if (!provided || (s.bytes == 0 && !s.full)) s.ok = false;
    return s;
  }

  void finish(beast::error_code ec, bool keep) {
    release_budget();
    if (ec) return;
    if (keep) return read_head(false);
    linger();
  }

  // The handler is done with the body: its memory and its part of the budget
  // go before the answer is sent, however slowly the client reads that.
  void drop_body() {
    srv_.note_freed(req_.body.capacity());
    std::string().swap(req_.body);
    req_.files.clear();
    close_file();
    release_budget();
  }

  // An unnamed file goes when it is closed, unless the handler gave it a name.
  void close_file() {
    if (file_.fd >= 0) close(file_.fd);
    file_ = BodyFile();
    if (file_room_) srv_.give_file_room(file_owner_, file_room_);
    file_room_ = 0;
  }

  void release_budget() {
    if (!order_) return;
    // A large body leaves its parse behind in the arena of the worker that ran it;
    // give that back before the next body in line is read, or each worker's arena
    // keeps a body's worth and the waiting bodies add up instead of taking turns.
    if (held_ >= kTrimAfter) {
      malloc_trim(0);
    } else {
      srv_.note_freed(held_);
    }
    srv_.release(held_, order_);
    held_ = total_ = 0;
    order_ = 0;
  }

  // Closes our side and reads what the client still sends until it closes too.
  void linger() {
    req_ = httplib::Request();
    res_ = httplib::Response();
    note_.reset();
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return;
    // The whole request was read and nothing follows it: the connection goes
    // at once instead of holding its place among the connections.
    char c;
    if (parser_ && parser_->is_done() && buffer_.size() == 0 &&
        ::recv(stream_.socket().native_handle(), &c, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && errno == EAGAIN)
      return;
    stream_.expires_after(kLinger);
    drain(0);
  }

  void drain(std::uint64_t dropped) {
    if (dropped > kLingerBytes) return;
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(16 * 1024), [self = shared_from_this(), dropped](beast::error_code ec, std::size_t n) {
      if (ec) return;
      self->drain(dropped + n);
    });
  }

  HttpServer::Impl &srv_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_{srv_.opts.header_limit + 16 * 1024};
  std::optional<http::request_parser<http::string_body>> parser_;
  httplib::Request req_;
  httplib::Response res_;
  std::string piece_;  // a streamed answer's head and first piece, while the worker sends them
  std::size_t head_size_ = 0;  // of a streamed answer's head, in front of its first piece
  std::string out_;  // a whole answer on its way
  net::steady_timer wait_timer_;
  net::thread_pool *workers_ = &srv_.pool;  // the workers that run this request's steps
  std::string account_;                     // whose turn it holds or waits for (empty: none)
  std::string turn_of_;                     // whose turn it will take, once its body has come
  std::uint64_t ticket_ = 0;                // its place in account_'s line while it waits (0: none)
  std::string owner_;                       // whose connection this is (empty: no one's)
  std::string file_owner_;                  // whose file room file_room_ is
  bool general_ = false;                    // it counts against the connections others leave to auth
  bool gone_ = false;                       // the client went while the request waited
  std::any note_;                           // what account_of noted for the handler
  std::size_t limit_ = 0;                   // the most its body may bring, from the gate
  std::size_t held_ = 0, total_ = 0;  // of the body budget: reserved now, and the body's length
  std::uint64_t order_ = 0;           // the body's place among those holding the budget (0: none)
  Clock::duration waited_{};          // in line for the budget while the body was being read
  BodyFile file_;                     // the body's file, when it goes to one
  std::size_t file_room_ = 0;         // of body_file_budget, held for it
  bool paced_ = false;                // a body over small_body: it must keep the minimum rate
  bool close_after_ = false;
  Clock::time_point started_, body_started_;
};

}  // namespace

void HttpServer::Impl::start_accept() {
  acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
    if (!ec) {
      if (connections.load() >= opts.max_connections) {
        // Refused at once, without reading anything.
        static const std::string kBusy =
            "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: 42\r\n"
            "Retry-After: 1\r\nConnection: close\r\n\r\n{\"message\":\"Too many connections at once\"}";
        beast::error_code ignored;
        socket.non_blocking(true, ignored);
        socket.write_some(net::buffer(kBusy), ignored);
        socket.shutdown(tcp::socket::shutdown_both, ignored);
      } else {
        beast::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        std::make_shared<Session>(*this, std::move(socket))->start();
      }
    }
    start_accept();
  });
}

HttpServer::HttpServer(ServerOptions options) : impl_(std::make_unique<Impl>(options)) {}
HttpServer::~HttpServer() {
  impl_->pool.join();
  if (impl_->own_pool) impl_->own_pool->join();
}

void HttpServer::Get(const std::string &p, Handler h) { impl_->routes["GET"].push_back({p, std::move(h)}); }
void HttpServer::Post(const std::string &p, Handler h) { impl_->routes["POST"].push_back({p, std::move(h)}); }
void HttpServer::Put(const std::string &p, Handler h) { impl_->routes["PUT"].push_back({p, std::move(h)}); }
void HttpServer::Patch(const std::string &p, Handler h) { impl_->routes["PATCH"].push_back({p, std::move(h)}); }
void HttpServer::Delete(const std::string &p, Handler h) { impl_->routes["DELETE"].push_back({p, std::move(h)}); }
void HttpServer::Options(const std::string &p, Handler h) { impl_->routes["OPTIONS"].push_back({p, std::move(h)}); }

void HttpServer::set_gate(Gate g) { impl_->gate = std::move(g); }
void HttpServer::set_body_to_file(std::string dir, ToFile which) {
  impl_->body_dir = std::move(dir);
  impl_->to_file = std::move(which);
}
void HttpServer::set_own_workers(std::size_t workers, Pick which) {
  impl_->own_pool = std::make_unique<net::thread_pool>(workers ? workers : 1);
  impl_->own_pick = std::move(which);
}
void HttpServer::set_account_of(AccountOf f) { impl_->account_of = std::move(f); }
void HttpServer::set_multipart(Pick which) { impl_->multipart_pick = std::move(which); }
void HttpServer::set_owner_of(OwnerOf f) { impl_->owner_of = std::move(f); }
void HttpServer::set_logger(Logger l) { impl_->logger = std::move(l); }
void HttpServer::set_error_body(ErrorBody e) { impl_->error_body = std::move(e); }

bool HttpServer::bind(const std::string &host, int port, std::string &error) {
  beast::error_code ec;
  tcp::endpoint ep(net::ip::make_address(host, ec), std::uint16_t(port));
  if (ec) {
    error = ec.message();
    return false;
  }
  auto &a = impl_->acceptor;
  a.open(ep.protocol(), ec);
  // Only a port left in TIME_WAIT may be reused; never one another process listens on.
  if (!ec) a.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) a.bind(ep, ec);
  if (!ec) a.listen(1024, ec);
  if (ec) {
    error = ec.message();
    beast::error_code ignored;
    a.close(ignored);
    return false;
  }
  return true;
}

void HttpServer::run() {
  impl_->start_accept();
  impl_->schedule_trim();
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < impl_->opts.io_threads; ++i) threads.emplace_back([this] { impl_->ioc.run(); });
  impl_->ioc.run();
  for (auto &t : threads) t.join();
}

void HttpServer::stop() {
  impl_->end_lines();
  net::post(impl_->ioc, [this] {
    beast::error_code ignored;
    impl_->acceptor.close(ignored);
    impl_->trim_timer.cancel();
    impl_->ioc.stop();
  });
}

std::size_t HttpServer::connections() const { return impl_->connections.load(); }

namespace {

// A part with where its content lies in the body.
struct PartAt {
  httplib::MultipartFormData part;
  std::size_t content = 0, length = 0;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

bool istarts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

// The quoted value of `key="..."` in a Content-Disposition value: the first one
// that follows a ";" (or, with `first_too`, starts the value), blanks between
// them allowed. Names are compared without case.
std::optional<std::string_view> quoted_param(std::string_view value, std::string_view key, bool first_too) {
  for (std::size_t at = first_too ? 0 : value.find(';'); at < value.size(); at = value.find(';', at + 1)) {
    std::size_t i = (first_too && at == 0 && value[0] != ';') ? 0 : at + 1;
    while (i < value.size() && is_space(value[i])) ++i;
    std::string_view rest = value.substr(i);
    if (!istarts_with(rest, key) || rest.substr(key.size(), 2) != "=\"") continue;
    std::size_t open = i + key.size() + 2, close = value.find('"', open);
    // No quote closes this one, so none can close a later one either.
    if (close == std::string_view::npos) return std::nullopt;
    return value.substr(open, close - open);
  }
  return std::nullopt;
}

const char *split_multipart(const std::string &content_type, const std::string &body, std::vector<PartAt> &parts) {
  static const char *kMalformed = "The body is not valid multipart/form-data";
  std::string_view boundary = multipart_boundary(content_type);
  if (boundary.empty() || boundary.size() > kMaxBoundary) return "The multipart boundary must have 1 to 70 characters";
  std::string delim = "--" + std::string(boundary);
  std::size_t pos = body.find(delim);
  if (pos == std::string::npos) return kMalformed;
  const std::string_view all(body);
  for (;;) {
    pos += delim.size();
    if (body.compare(pos, 2, "--") == 0) return nullptr;  // the closing delimiter
    if (body.compare(pos, 2, "\r\n") != 0) return kMalformed;
    pos += 2;
    if (parts.size() == kMaxParts) return "A multipart body may have at most 1000 parts";
    // Its headers are looked for only as far as they may reach.
    std::size_t head_end = all.substr(pos, kMaxPartHeaders + 4).find("\r\n\r\n");
    if (head_end == std::string_view::npos)
      return body.size() - pos > kMaxPartHeaders + 4 ? "A part's headers may have at most 4 KiB" : kMalformed;
    head_end += pos;
    httplib::MultipartFormData part;
    std::size_t line = pos;
    while (line < head_end) {
      std::size_t eol = body.find("\r\n", line);
      if (eol == std::string::npos || eol > head_end) eol = head_end;
      std::string_view h = all.substr(line, eol - line);
      auto colon = h.find(':');
      if (colon != std::string::npos) {
        std::string_view name = h.substr(0, colon), value = h.substr(colon + 1);
        value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
        if (iequals(name, "Content-Type")) {
          part.content_type = value;
        } else if (iequals(name, "Content-Disposition")) {
          if (auto v = quoted_param(value, "name", true)) part.name = *v;
          if (auto v = quoted_param(value, "filename", false)) part.filename = *v;
        }
      }
      line = eol + 2;
    }
    std::size_t content = head_end + 4;
    std::size_t next = body.find("\r\n" + delim, content);
    if (next == std::string::npos) return kMalformed;
    parts.push_back({std::move(part), content, next - content});
    pos = next + 2;
  }
}

void add_parts(std::vector<PartAt> &parts, httplib::MultipartFormDataMap &files) {
  for (auto &p : parts) {
    std::string key = p.part.name;
    files.emplace(std::move(key), std::move(p.part));
  }
}

}  // namespace

std::string_view multipart_boundary(std::string_view type) {
  // The first "boundary=" (in any case) that a value follows: quoted, or up to a ";" or a blank.
  for (std::size_t at = 0; at + 9 <= type.size(); ++at) {
    if (!istarts_with(type.substr(at), "boundary=")) continue;
    std::size_t v = at + 9;
    if (v < type.size() && type[v] == '"') {
      std::size_t close = type.find('"', v + 1);
      if (close != std::string_view::npos && close > v + 1) return type.substr(v + 1, close - v - 1);
    }
    std::size_t end = v;
    while (end < type.size() && type[end] != ';' && !is_space(type[end])) ++end;
    if (end > v) return type.substr(v, end - v);
  }
  return {};
}

bool parse_multipart(const std::string &content_type, const std::string &body, httplib::MultipartFormDataMap &files,
                     std::string *why) {
  std::vector<PartAt> parts;
  if (const char *wrong = split_multipart(content_type, body, parts)) {
    if (why) *why = wrong;
    return false;
  }
  for (auto &p : parts) p.part.content = body.substr(p.content, p.length);
  add_parts(parts, files);
  return true;
}

bool parse_multipart(const std::string &content_type, std::string &&body, httplib::MultipartFormDataMap &files,
                     std::string *why) {
  std::vector<PartAt> parts;
  if (const char *wrong = split_multipart(content_type, body, parts)) {
    if (why) *why = wrong;
    return false;
  }
  auto largest = std::max_element(parts.begin(), parts.end(),
                                  [](const PartAt &a, const PartAt &b) { return a.length < b.length; });
  for (auto p = parts.begin(); p != parts.end(); ++p)
    if (p != largest) p->part.content = body.substr(p->content, p->length);
  if (largest != parts.end()) {
    // The largest part (the file) keeps the body's own buffer, trimmed in
    // place: a file as large as the upload limit is held once, not twice.
    body.erase(largest->content + largest->length);
    body.erase(0, largest->content);
    largest->part.content = std::move(body);
    body.clear();
  }
  add_parts(parts, files);
  return true;
}

}  // namespace lb
