#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <functional>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace lb {

using Param = std::optional<std::string>;
using Params = std::vector<Param>;

// A failed statement with the server's diagnostic fields, so callers can answer
// with the SQLSTATE the way the hosted services do.
struct PgError : std::runtime_error {
  PgError(std::string state, std::string msg, std::string det = {}, std::string hnt = {})
      : std::runtime_error(msg), sqlstate(std::move(state)), message(std::move(msg)), detail(std::move(det)),
        hint(std::move(hnt)) {}
  std::string sqlstate, message, detail, hint;
};

class Result {
 public:
  explicit Result(PGresult *r) : r_(r, PQclear) {}
  int rows() const { return PQntuples(r_.get()); }
  bool null(int row, int col) const { return PQgetisnull(r_.get(), row, col); }
  std::string str(int row, int col) const { return PQgetvalue(r_.get(), row, col); }
  std::optional<std::string> opt(int row, int col) const {
    if (null(row, col)) return std::nullopt;
    return str(row, col);
  }
  bool boolean(int row, int col) const { return !null(row, col) && str(row, col) == "t"; }
  long long integer(int row, int col) const { return null(row, col) ? 0 : std::stoll(str(row, col)); }
  long long affected() const;

 private:
  std::shared_ptr<PGresult> r_;
};

class Connection {
 public:
  explicit Connection(PGconn *c) : c_(c) {}
  ~Connection() { PQfinish(c_); }
  Connection(const Connection &) = delete;
  Connection &operator=(const Connection &) = delete;

  // Statements with parameters are prepared once per connection and reused,
  // so a repeated request shape skips parsing and planning.
  Result exec(const std::string &sql, const Params &params = {});
  // Runs a query whose rows are taken one at a time as the server sends them
  // (libpq's single-row mode), so that no result is held whole in memory:
  // `row` gets each row's first column (text, its length) and returns false to
  // stop early (the rest is cancelled and dropped). Throws PgError like exec().
  using RowSink = std::function<bool(const char *value, std::size_t length)>;
  void stream(const std::string &sql, const Params &params, const RowSink &row);
  // A statement without parameters whose result only has to succeed (BEGIN):
  // sent in one go with the next exec(), so that it costs no round trip of its
  // own. Forgotten when nothing else is run.
  void defer(std::string sql) { deferred_ = std::move(sql); }
  bool deferred() const { return !deferred_.empty(); }
  void forget_deferred() { deferred_.clear(); }
  bool healthy() const { return PQstatus(c_) == CONNECTION_OK; }
  bool idle() const { return PQtransactionStatus(c_) == PQTRANS_IDLE; }
  // An idle connection has nothing to read: data or a hang-up on it means the
  // server ended it (a restart, an administrator), though libpq does not know yet.
  bool ended_by_server() const;
  // libpq keeps its buffers at the largest message they held: a connection that
  // carried a large one is closed rather than pooled, so the memory goes back.
  bool carried_large_message() const { return large_; }

 private:
  Result check(PGresult *r);
  PgError error_of(const PGresult *r) const;
  const std::string &prepared_name(const std::string &sql, std::size_t params);
  void note_sent(const Params &params);
  void send_deferred();
  Result exec_after_deferred(const std::string &name, const std::vector<const char *> &values);

  PGconn *c_;
  std::unordered_map<std::string, std::string> prepared_;  // SQL text -> statement name
  unsigned long next_name_ = 0;
  bool large_ = false;
  std::string deferred_;
};

class Pool;

// A borrowed connection; always goes back to the pool, also when an exception
// unwinds the handler, and a connection left inside a transaction is rolled back.
class Lease {
 public:
  Lease(Pool &pool, std::unique_ptr<Connection> c) : pool_(&pool), c_(std::move(c)) {}
  Lease(Lease &&) = default;
  ~Lease();
  Connection *operator->() { return c_.get(); }
  Connection &operator*() { return *c_; }

 private:
  Pool *pool_;
  std::unique_ptr<Connection> c_;
};

class Pool {
 public:
  Pool(std::vector<std::pair<std::string, std::string>> conninfo, std::size_t size);
  Lease acquire(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
  void give_back(std::unique_ptr<Connection> c);

 private:
  std::unique_ptr<Connection> connect();

  std::vector<std::pair<std::string, std::string>> conninfo_;
  std::size_t size_;
  std::size_t created_ = 0;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::mutex mutex_;
  std::condition_variable cv_;
};

// BEGIN ... COMMIT; rolls back unless committed.
class Transaction {
 public:
  Transaction(Connection &c, bool read_only);
  ~Transaction();
  void commit();
  Connection &conn() { return c_; }

 private:
  Connection &c_;
  bool done_ = false;
};

}  // namespace lb
