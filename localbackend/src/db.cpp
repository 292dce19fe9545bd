#include "db.h"

#include <poll.h>

#include <memory>
#include <optional>

namespace lb {
namespace {
// libpq doubles a buffer until a message fits and keeps it so: a connection
// kept after messages up to this size holds at most twice it, some 8 MiB for
// a pool of 16, whatever rows went through it.
constexpr std::size_t kLargeMessage = 256u << 10;

std::string field(const PGresult *r, int code) {
  const char *v = PQresultErrorField(r, code);
  return v ? v : "";
}
}  // namespace

long long Result::affected() const {
  const char *n = PQcmdTuples(r_.get());
  return (n && *n) ? std::stoll(n) : 0;
}

PgError Connection::error_of(const PGresult *r) const {
  if (!r || PQstatus(c_) != CONNECTION_OK) return PgError("08006", "connection to the database was lost");
  std::string state = field(r, PG_DIAG_SQLSTATE);
  return PgError(state.empty() ? "XX000" : state, field(r, PG_DIAG_MESSAGE_PRIMARY), field(r, PG_DIAG_MESSAGE_DETAIL),
                 field(r, PG_DIAG_MESSAGE_HINT));
}

Result Connection::check(PGresult *r) {
  if (r && PQresultMemorySize(r) > kLargeMessage) large_ = true;
  Result res(r);
  auto status = PQresultStatus(r);
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return res;
  throw error_of(r);
}

void Connection::note_sent(const Params &params) {
  std::size_t bytes = 0;
  for (const auto &p : params) bytes += p ? p->size() : 0;
  if (bytes > kLargeMessage) large_ = true;
}

const std::string &Connection::prepared_name(const std::string &sql, std::size_t params) {
  auto it = prepared_.find(sql);
  if (it != prepared_.end()) return it->second;
  if (prepared_.size() >= 500) {
    // Many distinct shapes: start over rather than grow without bound.
    check(PQexec(c_, "DEALLOCATE ALL"));
    prepared_.clear();
  }
  std::string name = "lb" + std::to_string(++next_name_);
  check(PQprepare(c_, name.c_str(), sql.c_str(), int(params), nullptr));
  return prepared_.emplace(sql, name).first->second;
}

namespace {
std::vector<const char *> values_of(const Params &params) {
  std::vector<const char *> values;
  values.reserve(params.size());
  for (const auto &p : params) values.push_back(p ? p->c_str() : nullptr);
  return values;
}

// A table changed under a statement prepared earlier (other column types,
// other result shape): the statement is forgotten, so the next request prepares it afresh.
bool stale_statement(const PgError &e) {
  return e.sqlstate == "0A000" || e.sqlstate == "42883" || e.sqlstate == "42804" || e.sqlstate == "26000";
}
}  // namespace

// The deferred statement alone, when what follows cannot go with it.
void Connection::send_deferred() {
  if (deferred_.empty()) return;
  std::string sql = std::move(deferred_);
  deferred_.clear();
  check(PQexecParams(c_, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
}

// The deferred statement and a prepared one in one pipeline: both are sent
// before either answer is read. When the first fails, the second is skipped
// by the server and the first's error is the one thrown.
Result Connection::exec_after_deferred(const std::string &name, const std::vector<const char *> &values) {
  std::string first = std::move(deferred_);
  deferred_.clear();
  if (!PQenterPipelineMode(c_)) throw error_of(nullptr);
  bool sent = PQsendQueryParams(c_, first.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) &&
              PQsendQueryPrepared(c_, name.c_str(), int(values.size()), values.data(), nullptr, nullptr, 0) &&
              PQpipelineSync(c_);
  std::optional<PgError> failure;
  std::optional<Result> second;
  int statement = 0;  // 0: the deferred one, 1: the prepared one, 2: the sync
  while (sent && statement < 3 && PQstatus(c_) == CONNECTION_OK) {
    PGresult *r = PQgetResult(c_);
    if (!r) {
      ++statement;  // the end of one statement's results
      continue;
    }
    auto status = PQresultStatus(r);
    if (status == PGRES_PIPELINE_SYNC) {
      PQclear(r);
      break;
    }
    if (status == PGRES_FATAL_ERROR && !failure) failure = error_of(r);
    if (statement == 1 && status != PGRES_PIPELINE_ABORTED && status != PGRES_FATAL_ERROR) {
      if (PQresultMemorySize(r) > kLargeMessage) large_ = true;
      second.emplace(r);
    } else {
      PQclear(r);
    }
  }
  if (!PQexitPipelineMode(c_) || !sent || PQstatus(c_) != CONNECTION_OK) throw error_of(nullptr);
  if (failure) throw *failure;
  if (!second) throw error_of(nullptr);
  return std::move(*second);
}

Result Connection::exec(const std::string &sql, const Params &params) {
  note_sent(params);
  if (params.empty()) {
    send_deferred();
    return check(PQexecParams(c_, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
  }
  auto values = values_of(params);
  const std::string &name = prepared_name(sql, values.size());
  try {
    if (!deferred_.empty()) return exec_after_deferred(name, values);
    return check(PQexecPrepared(c_, name.c_str(), int(values.size()), values.data(), nullptr, nullptr, 0));
  } catch (const PgError &e) {
    if (stale_statement(e)) prepared_.erase(sql);
    throw;
  }
}

void Connection::stream(const std::string &sql, const Params &params, const RowSink &row) {
  note_sent(params);
  send_deferred();
  auto values = values_of(params);
  const std::string &name = prepared_name(sql, values.size());
  if (!PQsendQueryPrepared(c_, name.c_str(), int(values.size()), values.data(), nullptr, nullptr, 0))
    throw error_of(nullptr);
  // Without the mode (never expected) the rows come in one result, taken below all the same.
  PQsetSingleRowMode(c_);
  bool wanted = true;
  std::optional<PgError> failure;
  while (PGresult *r = PQgetResult(c_)) {
    // One result a row: freed right here, without a shared owner for each.
    std::unique_ptr<PGresult, void (*)(PGresult *)> held(r, PQclear);
    if (PQresultMemorySize(r) > kLargeMessage) large_ = true;
    auto status = PQresultStatus(r);
    if (status == PGRES_SINGLE_TUPLE || (status == PGRES_TUPLES_OK && PQntuples(r) > 0)) {
      for (int i = 0; wanted && i < PQntuples(r); ++i) {
        if (row(PQgetvalue(r, i, 0), std::size_t(PQgetlength(r, i, 0)))) continue;
        wanted = false;
        // The rows still on their way are not needed: the server stops sending them.
        if (PGcancel *cancel = PQgetCancel(c_)) {
          char ignored[256];
          PQcancel(cancel, ignored, sizeof ignored);
          PQfreeCancel(cancel);
        }
      }
      continue;
    }
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK || !wanted || failure) continue;
    failure = error_of(r);
  }
  if (failure) {
    if (stale_statement(*failure)) prepared_.erase(sql);
    throw *failure;
  }
}

bool Connection::ended_by_server() const {
  int fd = PQsocket(c_);
  if (fd < 0) return true;
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  return poll(&p, 1, 0) != 0;
}

Lease::~Lease() {
  if (c_) pool_->give_back(std::move(c_));
}

Pool::Pool(std::vector<std::pair<std::string, std::string>> conninfo, std::size_t size)
    : conninfo_(std::move(conninfo)), size_(size ? size : 1) {}

std::unique_ptr<Connection> Pool::connect() {
  std::vector<const char *> keys, values;
  for (const auto &[k, v] : conninfo_) {
    keys.push_back(k.c_str());
    values.push_back(v.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  PGconn *c = PQconnectdbParams(keys.data(), values.data(), 0);
  if (!c || PQstatus(c) != CONNECTION_OK) {
    if (c) PQfinish(c);
    throw PgError("08001", "could not connect to the database");
  }
  return std::make_unique<Connection>(c);
}

Lease Pool::acquire(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!cv_.wait_for(lock, timeout, [&] { return !idle_.empty() || created_ < size_; }))
    throw PgError("PGRST003", "Timed out acquiring connection from connection pool.");
  while (!idle_.empty()) {
    auto c = std::move(idle_.back());
    idle_.pop_back();
    // The check is a system call: made outside the lock, so that the other
    // requests' hand-overs do not wait for it. The connection stays counted.
    lock.unlock();
    if (!c->ended_by_server()) return Lease(*this, std::move(c));
    c.reset();
    lock.lock();
    --created_;  // replaced by a new one below, so that the request does not fail for it
  }
  ++created_;
  lock.unlock();
  try {
    return Lease(*this, connect());
  } catch (...) {
    lock.lock();
    --created_;
    cv_.notify_one();
    throw;
  }
}

void Pool::give_back(std::unique_ptr<Connection> c) {
  c->forget_deferred();  // a BEGIN never sent leaves nothing to roll back
  if (c->healthy() && !c->idle()) {
    try {
      c->exec("ROLLBACK");
    } catch (...) {
    }
  }
  std::lock_guard lock(mutex_);
  if (c->healthy() && c->idle() && !c->carried_large_message()) {
    idle_.push_back(std::move(c));
  } else {
    --created_;  // a broken connection is dropped; the next acquire opens a new one
  }
  cv_.notify_one();
}

// The BEGIN goes out with the transaction's first statement.
Transaction::Transaction(Connection &c, bool read_only) : c_(c) {
  c_.defer(read_only ? "BEGIN ISOLATION LEVEL READ COMMITTED READ ONLY"
                     : "BEGIN ISOLATION LEVEL READ COMMITTED READ WRITE");
}

Transaction::~Transaction() {
  if (!done_ && c_.deferred()) {
    c_.forget_deferred();  // nothing ran: there is nothing to roll back
    return;
  }
  if (!done_) {
    try {
      c_.exec("ROLLBACK");
    } catch (...) {
    }
  }
}

void Transaction::commit() {
  done_ = true;
  if (c_.deferred()) {
    c_.forget_deferred();  // nothing ran: there is nothing to commit
    return;
  }
  c_.exec("COMMIT");
}

}  // namespace lb
