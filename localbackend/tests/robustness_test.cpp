// Bad input at the HTTP level and under load: malformed and oversized
// requests get a 4xx, the gateway keeps answering, and failing requests do not
// leak database connections.
#include "backend.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

using namespace gwtest;

namespace {

Api &api() {
  static Api a(env("SUPABASE_URL"));
  return a;
}

int port_of(const std::string &url) { return std::stoi(url.substr(url.rfind(':') + 1)); }

// Sends raw bytes and returns what comes back until the server closes or 3 s
// pass. With half_close the sending side is shut down after the bytes (the
// server may then answer nothing: it writes only to peers still connected).
std::string raw_exchange(const std::string &bytes, bool half_close = true) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port_of(env("SUPABASE_URL"))));
  inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
    close(fd);
    throw Failure("cannot connect");
  }
  timeval tv{3, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += std::size_t(n);
  }
  if (half_close) shutdown(fd, SHUT_WR);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, 0)) > 0) out.append(buf, std::size_t(n));
  close(fd);
  return out;
}

bool alive() { return api().get("/rest/v1/settings?select=id&limit=1", {}, env("SUPABASE_SERVICE_KEY")).status == 200; }

}  // namespace

TEST(malformed_http_gets_a_4xx) {
  std::vector<std::string> requests = {
      "GARBAGE\r\n\r\n",
      "GET\r\n\r\n",
      "GET /rest/v1/settings HTTP/9.9\r\nHost: x\r\n\r\n",
      "GET /rest/v1/settings HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n",
      "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n",
      "POST /rest/v1/settings HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n",
      "POST /rest/v1/settings HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
  };
  for (const auto &r : requests) {
    std::string answer = raw_exchange(r);
    bool four_xx = answer.rfind("HTTP/1.1 4", 0) == 0;
    CHECK_MSG(four_xx || answer.empty(), r.substr(0, 40) + " -> " + answer.substr(0, 60));
    CHECK(alive());
  }
}

TEST(oversized_bodies_are_refused) {
  std::string big = "[" + std::string(11 * 1024 * 1024, ' ') + "]";
  Resp rest = api().post("/rest/v1/settings", big, {}, env("SUPABASE_SERVICE_KEY"));
  CHECK_EQ(rest.status, 413);
  CHECK(rest.j().contains("message"));
  Resp auth = api().post("/auth/v1/signup", "{\"email\":\"" + std::string(100000, 'a') + "\"}");
  CHECK_EQ(auth.status, 413);
  Resp upload = api().post("/storage/v1/object/avatar/img/huge.png", std::string(51 * 1024 * 1024 + 100000, 'x'), {},
                           {}, "image/png");
  CHECK_EQ(upload.status, 413);
  CHECK(alive());
}

TEST(failing_requests_do_not_leak_connections) {
  // More failing requests than the pool has connections, from several threads at once.
  std::atomic<int> wrong_status{0};
  // A row of the test's own to collide with: the seeded rows are changed by other tests.
  const std::string dup = R"({"name":"gateway-robustness-duplicate"})";
  api().post("/rest/v1/settings", dup, {}, env("SUPABASE_SERVICE_KEY"));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      Api a(env("SUPABASE_URL"));
      for (int i = 0; i < 25; ++i) {
        Resp r = a.get("/rest/v1/settings?id=eq.not-a-number", {}, env("SUPABASE_SERVICE_KEY"));
        Resp r2 = a.post("/rest/v1/settings", dup, {}, env("SUPABASE_SERVICE_KEY"));
        Resp r3 = a.post("/rest/v1/rpc/no_such_function_anywhere", "{}", {}, env("SUPABASE_SERVICE_KEY"));
        if (r.status != 400 || r2.status != 409 || r3.status != 404) ++wrong_status;
      }
    });
  }
  for (auto &t : threads) t.join();
  api().del("/rest/v1/settings?name=eq.gateway-robustness-duplicate", {}, env("SUPABASE_SERVICE_KEY"));
  CHECK_EQ(wrong_status.load(), 0);
  auto started = std::chrono::steady_clock::now();
  CHECK(alive());
  CHECK(std::chrono::steady_clock::now() - started < std::chrono::seconds(2));
}

TEST(parallel_sign_ups_and_reads) {
  // Each failure says which request of which thread failed and how.
  std::mutex mutex;
  std::vector<std::string> failures;
  auto failed = [&](const std::string &what) {
    std::lock_guard lock(mutex);
    failures.push_back(what);
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 12; ++t) {
    threads.emplace_back([&, t] {
      try {
        Api a(env("SUPABASE_URL"));
        json s = sign_up(a, random_email("par"));
        for (int i = 0; i < 10; ++i) {
          Resp r = a.get("/rest/v1/user?select=id", {}, s["access_token"]);
          if (r.status != 200)
            failed("thread " + std::to_string(t) + ", read " + std::to_string(i) + ": status " +
                   std::to_string(r.status) + " " + (r.status < 0 ? r.error : r.body.substr(0, 200)));
        }
      } catch (const std::exception &e) {
        failed("thread " + std::to_string(t) + ", sign-up: " + e.what());
      }
    });
  }
  for (auto &t : threads) t.join();
  std::string all;
  for (const auto &f : failures) all += "\n  " + f;
  CHECK_MSG(failures.empty(), all);
}

TEST(deeply_nested_json_is_refused_and_the_gateway_lives) {
  // About 95 KB: enough levels to overflow the stack of anything that recurses per level.
  std::string deep = std::string(47000, '[') + std::string(47000, ']');
  std::string deep_object = "{\"name\":" + deep + "}";
  struct Case {
    const char *what;
    std::function<Resp()> send;
  };
  std::vector<Case> cases = {
      {"POST table", [&] { return api().post("/rest/v1/settings", deep); }},
      {"POST table, object", [&] { return api().post("/rest/v1/settings", deep_object); }},
      {"PATCH table", [&] { return api().patch("/rest/v1/settings?id=eq.0", deep_object); }},
      {"rpc", [&] { return api().post("/rest/v1/rpc/verify_book_password", "{\"book_id\":1,\"password\":" + deep + "}"); }},
      {"rpc, other", [&] { return api().post("/rest/v1/rpc/account_id_by_email", "{\"email\":" + deep + "}"); }},
  };
  for (const auto &c : cases) {
    Resp r = c.send();
    CHECK_MSG(r.status == 400 && r.j()["code"] == "PGRST102", std::string(c.what) + " -> " + std::to_string(r.status) + " " + r.body.substr(0, 200));
    CHECK_MSG(alive(), c.what);
  }
  Resp auth = api().post("/auth/v1/signup", "{\"email\":\"a@b.test\",\"data\":" + deep.substr(0, 30000) + deep.substr(0, 30000) + "}");
  CHECK_EQ(auth.status, 400);
  CHECK(alive());
  // A sensible depth still goes through: a filter of one row that does not exist.
  Resp shallow = api().patch("/rest/v1/settings?id=eq.0", R"({"string":"[[[[[[[[]]]]]]]]"})", {}, env("SUPABASE_SERVICE_KEY"));
  CHECK_EQ(shallow.status, 204);
}

TEST(acknowledged_writes_are_durable) {
  // A 201 means stored: the commit waits for the write-ahead log.
  CHECK_EQ(Db().scalar("show synchronous_commit"), "on");
}

namespace {
// One request on its own connection, which the server closes after answering.
std::string answer_to(std::string head_and_body) {
  auto end = head_and_body.find("\r\n\r\n");
  head_and_body.insert(end, "\r\nConnection: close");
  return raw_exchange(head_and_body, false);
}
}  // namespace

TEST(bodies_are_refused_before_they_are_read) {
  std::string key = env("SUPABASE_ANON_KEY");
  std::string chunked = answer_to("POST /rest/v1/settings HTTP/1.1\r\nHost: x\r\napikey: " + key +
                                     "\r\nTransfer-Encoding: chunked\r\nContent-Type: application/json\r\n\r\n"
                                     "2\r\n{}\r\n0\r\n\r\n");
  CHECK_MSG(chunked.rfind("HTTP/1.1 411", 0) == 0, chunked.substr(0, 80));
  // 600 MiB announced, a few bytes sent: the answer comes without the rest.
  std::string huge = answer_to("POST /rest/v1/settings HTTP/1.1\r\nHost: x\r\napikey: " + key +
                                  "\r\nContent-Length: 629145600\r\nContent-Type: application/json\r\n\r\n[");
  CHECK_MSG(huge.rfind("HTTP/1.1 413", 0) == 0, huge.substr(0, 80));
  std::string upload = answer_to("POST /storage/v1/object/avatar/img/x.png HTTP/1.1\r\nHost: x\r\napikey: " + key +
                                    "\r\nContent-Length: 629145600\r\nContent-Type: image/png\r\n\r\nPNG");
  CHECK_MSG(upload.rfind("HTTP/1.1 413", 0) == 0, upload.substr(0, 80));
  // Without a key nothing of the body is read.
  std::string keyless = answer_to("POST /rest/v1/settings HTTP/1.1\r\nHost: x\r\nContent-Length: 9000000\r\n\r\n[");
  CHECK_MSG(keyless.rfind("HTTP/1.1 401", 0) == 0, keyless.substr(0, 80));
  // The import's token and the bucket's own limit are checked before the body too.
  std::string import = answer_to("POST /contacts.php HTTP/1.1\r\nHost: x\r\nContent-Length: 9000000\r\n"
                                 "Content-Type: multipart/form-data; boundary=b\r\n\r\n--b");
  CHECK_MSG(import.rfind("HTTP/1.1 401", 0) == 0, import.substr(0, 80));
  std::string service = env("SUPABASE_SERVICE_KEY");
  std::string over_bucket = answer_to("POST /storage/v1/object/avatar/img/x.png HTTP/1.1\r\nHost: x\r\napikey: " +
                                      service + "\r\nAuthorization: Bearer " + service +
                                      "\r\nContent-Length: 20971520\r\nContent-Type: image/png\r\n\r\nPNG");
  CHECK_MSG(over_bucket.rfind("HTTP/1.1 413", 0) == 0, over_bucket.substr(0, 80));
  // A body without a length would be read as the next request.
  std::string no_length = answer_to("POST /contacts.php HTTP/1.1\r\nHost: x\r\n\r\nsome bytes");
  CHECK_MSG(no_length.rfind("HTTP/1.1 411", 0) == 0, no_length.substr(0, 80));
  // The header block has a limit of its own, whatever the number of lines.
  std::string wide = "GET /rest/v1/settings HTTP/1.1\r\nHost: x\r\napikey: " + key + "\r\n";
  for (int i = 0; i < 20; ++i) wide += "X-Wide-" + std::to_string(i) + ": " + std::string(4000, 'w') + "\r\n";
  std::string block = answer_to(wide + "\r\n");
  CHECK_MSG(block.rfind("HTTP/1.1 431", 0) == 0, block.substr(0, 80));
  std::string many = "GET /rest/v1/settings HTTP/1.1\r\nHost: x\r\napikey: " + key + "\r\n";
  for (int i = 0; i < 300; ++i) many += "X-Line-" + std::to_string(i) + ": v\r\n";
  std::string lines = answer_to(many + "\r\n");
  CHECK_MSG(lines.rfind("HTTP/1.1 431", 0) == 0, lines.substr(0, 80));
  CHECK(alive());
}

// An upload the caller may not make is answered as soon as its head has
// come: the right to write the object is checked before the body, so the
// body (5 MB announced, three bytes sent) is never taken in, and nothing is stored.
TEST(refused_uploads_are_answered_before_their_bodies) {
  std::string anon = env("SUPABASE_ANON_KEY");
  std::string token = sign_up(api(), random_email("early"))["access_token"];
  std::string stored = "img/early-" + random_suffix() + ".png";
  CHECK_EQ(api().post("/storage/v1/object/avatar/" + stored, "PNG", {}, token, "image/png").status, 200);
  struct Case {
    const char *what, *method;
    std::string key, bearer, headers, status_code;
  };
  const std::vector<Case> cases = {
      {"the public key alone", "POST", "img/early-" + random_suffix() + ".png", anon, "", "403"},
      {"outside the account's folder", "POST", "other/early-" + random_suffix() + ".png", token, "", "403"},
      {"a name that is taken", "POST", stored, token, "x-upsert: false\r\n", "409"},
      {"an upsert without the update right", "POST", stored, token, "x-upsert: true\r\n", "403"},
      {"an update of an object the caller cannot change", "PUT", stored, token, "", "404"},
      {"a token of another secret", "POST", "img/early-" + random_suffix() + ".png",
       sign_hs256(jwt_payload(token), "not-the-secret-but-long-enough-32ch"), "", "403"},
  };
  Db db;
  auto version = [&] {
    return db.scalar("select version from storage.objects where bucket_id = 'avatar' and name = $1", {stored});
  };
  std::string stored_version = version();
  for (const auto &c : cases) {
    std::string answer = answer_to(std::string(c.method) + " /storage/v1/object/avatar/" + c.key +
                                   " HTTP/1.1\r\nHost: x\r\napikey: " + anon + "\r\nAuthorization: Bearer " + c.bearer +
                                   "\r\n" + c.headers + "Content-Type: image/png\r\nContent-Length: 5000000\r\n\r\nPNG");
    auto body_at = answer.find("\r\n\r\n");
    json body = json::parse(body_at == std::string::npos ? std::string() : answer.substr(body_at + 4), nullptr, false);
    CHECK_MSG(answer.rfind("HTTP/1.1 400", 0) == 0 && body.is_object() && body["statusCode"] == c.status_code,
              std::string(c.what) + " -> " + answer.substr(0, 300));
    if (c.key != stored)
      CHECK_EQ(db.scalar("select count(*) from storage.objects where bucket_id = 'avatar' and name = $1", {c.key}), "0");
  }
  CHECK_EQ(version(), stored_version);
  db.query("delete from storage.objects where bucket_id = 'avatar' and name = $1", {stored});
  db.query("delete from auth.users where id = $1", {jwt_payload(token)["sub"].get<std::string>()});
}

TEST(text_that_is_not_utf8_gets_a_400) {
  std::string key = env("SUPABASE_ANON_KEY");
  std::vector<std::string> requests = {
      "GET /rest/v1/settings?name=eq.%FF%FE HTTP/1.1\r\nHost: x\r\napikey: " + key + "\r\n\r\n",
      "GET /rest/v1/settings?name=eq.%C0%AF HTTP/1.1\r\nHost: x\r\napikey: " + key + "\r\n\r\n",
      "GET /rest/v1/settings HTTP/1.1\r\nHost: x\r\napikey: " + key + "\r\nX-Note: caf\xE9\r\n\r\n",
      "POST /storage/v1/object/avatar/img/%ED%A0%80.png HTTP/1.1\r\nHost: x\r\napikey: " + key +
          "\r\nAuthorization: Bearer " + key + "\r\nContent-Length: 1\r\nContent-Type: image/png\r\n\r\nx",
      "POST /auth/v1/signup?redirect_to=%FF HTTP/1.1\r\nHost: x\r\napikey: " + key +
          "\r\nContent-Length: 2\r\nContent-Type: application/json\r\n\r\n{}",
  };
  for (const auto &r : requests) {
    std::string answer = answer_to(r);
    CHECK_MSG(answer.rfind("HTTP/1.1 400", 0) == 0, r.substr(0, 50) + " -> " + answer.substr(0, 60));
  }
  CHECK(alive());
}

namespace {

// A connection that has sent `bytes` and then waits; closed when it goes.
struct OpenConnection {
  int fd = -1;
  explicit OpenConnection(const std::string &bytes) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port_of(env("SUPABASE_URL"))));
    inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) throw Failure("cannot connect");
    if (!bytes.empty()) send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  ~OpenConnection() { close(fd); }
  // True once the server has closed its side (waits up to `seconds`).
  bool closed_by_server(int seconds) {
    timeval tv{seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buf[512];
    for (;;) {
      ssize_t n = recv(fd, buf, sizeof buf, 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return true;
      if (n < 0 && errno != EINTR) return false;
    }
  }
};

}  // namespace

TEST(idle_and_slow_connections_do_not_take_every_worker) {
  // More than the old worker count, held open: idle ones and ones stuck in their headers.
  std::vector<std::unique_ptr<OpenConnection>> held;
  for (int i = 0; i < 20; ++i) held.push_back(std::make_unique<OpenConnection>(""));
  for (int i = 0; i < 20; ++i)
    held.push_back(std::make_unique<OpenConnection>("GET /rest/v1/settings HTTP/1.1\r\nHost: x\r\nX-Slow: "));
  auto started = std::chrono::steady_clock::now();
  CHECK(alive());
  CHECK(std::chrono::steady_clock::now() - started < std::chrono::seconds(3));
  held.clear();
  // A request that trickles its headers a byte at a time, each well within the
  // read timeout, is cut off at its deadline (seconds, not the hour it would take).
  OpenConnection slow("GET /rest/v1/settings HTTP/1.1\r\nHost: x\r\nX-Slow: ");
  auto trickle_start = std::chrono::steady_clock::now();
  bool cut = false;
  while (!cut && std::chrono::steady_clock::now() - trickle_start < std::chrono::seconds(40)) {
    cut = send(slow.fd, "a", 1, MSG_NOSIGNAL) != 1 || slow.closed_by_server(1);
  }
  CHECK_MSG(cut, "still open after 40 s");
}

namespace {

using Clock = std::chrono::steady_clock;

// Waits for `done` up to `limit`, looking again every 20 ms.
bool wait_until(const std::function<bool()> &done, std::chrono::milliseconds limit) {
  auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

int connect_to(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void send_all(int fd, const std::string &bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += std::size_t(n);
  }
}

// What arrives within `ms` (until the server closes or stops sending).
std::string receive(int fd, int ms, std::size_t enough = 1 << 20) {
  std::string out;
  char buf[8192];
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (out.size() < enough && Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    if (poll(&p, 1, std::max(left, 1)) <= 0) break;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, std::size_t(n));
  }
  return out;
}

std::string data_dir() {
  std::string outbox = env("OUTBOX_DIR");
  return outbox.substr(0, outbox.rfind('/'));
}

// A gateway of the test's own on the suite's database: its memory is measured
// without the load of the tests that run beside this one.
class OwnGateway {
 public:
  explicit OwnGateway(const std::string &extra = {}, int port = 0) {
    for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) start(extra, port ? port : unused_port());
    if (pid_ < 0) throw Failure("the test's own gateway did not start");
  }
  ~OwnGateway() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::remove(config_.c_str());
    rmdir(dir_.c_str());
  }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // SIGTERM, then its exit status once it has ended.
  int stop() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  // True while it holds a connection from the client's local port `port`.
  bool holds_connection_from(int port) const {
    std::set<std::string> inodes = socket_inodes();
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    std::getline(tcp, line);
    while (std::getline(tcp, line)) {
      std::istringstream f(line);
      std::string sl, local, remote, st, q, tm, retr, uid, timeout, inode;
      f >> sl >> local >> remote >> st >> q >> tm >> retr >> uid >> timeout >> inode;
      if (inodes.count(inode) && std::stoi(remote.substr(remote.find(':') + 1), nullptr, 16) == port) return true;
    }
    return false;
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Resident memory in MB, from /proc.
  double rss_mb() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
  }
  // Files it holds open that have no name (answers waiting in the storage folder).
  int unnamed_files() const {
    int n = 0;
    std::string fds = "/proc/" + std::to_string(pid_) + "/fd";
    if (DIR *d = opendir(fds.c_str())) {
      while (dirent *e = readdir(d)) {
        char target[512] = {};
        ssize_t len = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
        std::string t(target, len > 0 ? std::size_t(len) : 0);
        if (t.size() > 10 && t.compare(t.size() - 10, 10, " (deleted)") == 0) ++n;
      }
      closedir(d);
    }
    return n;
  }
  // Local ports of its TCP connections (to find its database sessions).
  std::vector<int> local_ports() const {
    std::set<std::string> inodes = socket_inodes();
    std::vector<int> ports;
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    std::getline(tcp, line);
    while (std::getline(tcp, line)) {
      std::istringstream f(line);
      std::string sl, local, remote, st, q, tm, retr, uid, timeout, inode;
      f >> sl >> local >> remote >> st >> q >> tm >> retr >> uid >> timeout >> inode;
      if (inodes.count(inode)) ports.push_back(std::stoi(local.substr(local.find(':') + 1), nullptr, 16));
    }
    return ports;
  }

 private:
  std::set<std::string> socket_inodes() const {
    std::set<std::string> inodes;
    std::string fds = "/proc/" + std::to_string(pid_) + "/fd";
    if (DIR *d = opendir(fds.c_str())) {
      while (dirent *e = readdir(d)) {
        char target[128] = {};
        ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
        std::string t(target, n > 0 ? std::size_t(n) : 0);
        if (t.rfind("socket:[", 0) == 0) inodes.insert(t.substr(8, t.size() - 9));
      }
      closedir(d);
    }
    return inodes;
  }

  void start(const std::string &extra, int port) {
    std::ifstream in(data_dir() + "/config");
    std::string text, line;
    while (std::getline(in, line))
      if (line.rfind("port=", 0) != 0) text += line + "\n";
    text += "port=" + std::to_string(port) + "\n" + extra;
    char tmpl[] = "/tmp/vorlune-own-gateway-XXXXXX";
    if (!mkdtemp(tmpl)) throw Failure("mkdtemp");
    dir_ = tmpl;
    config_ = dir_ + "/config";
    std::ofstream(config_) << text;
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(VORLUNE_GATEWAY, VORLUNE_GATEWAY, "--config", config_.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    bool up = wait_until(
        [&] {
          if (waitpid(pid, &status_, WNOHANG) == pid) return true;
          int fd = connect_to(port);
          if (fd < 0) return false;
          close(fd);
          return true;
        },
        std::chrono::seconds(20));
    if (up && waitpid(pid, &status_, WNOHANG) == 0) {
      pid_ = pid;
      port_ = port;
    } else {
      if (!up) kill(pid, SIGKILL), waitpid(pid, &status_, 0);
      std::remove(config_.c_str());
      rmdir(dir_.c_str());
    }
  }

  pid_t pid_ = -1;
  int port_ = 0;
  int status_ = 0;
  std::string dir_, config_;
};

// The highest resident memory seen while it runs.
class PeakWatch {
 public:
  explicit PeakWatch(const OwnGateway &g) : g_(g), thread_([this] {
    while (!stop_) {
      peak_ = std::max(peak_.load(), g_.rss_mb());
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }) {}
  ~PeakWatch() { finish(); }
  double finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return peak_;
  }

 private:
  const OwnGateway &g_;
  std::atomic<bool> stop_{false};
  std::atomic<double> peak_{0};
  std::thread thread_;
};

std::string key_headers(const std::string &key) { return "apikey: " + key + "\r\nAuthorization: Bearer " + key + "\r\n"; }

}  // namespace

TEST(memory_stays_bounded_under_each_attack_and_others_are_answered) {
  OwnGateway g;
  Api own(g.url());
  std::string anon = env("SUPABASE_ANON_KEY"), service = env("SUPABASE_SERVICE_KEY");
  auto read_ok = [&] { return own.get("/rest/v1/settings?select=id&limit=1").status == 200; };
  // A stored picture of nearly the bucket's 10 MiB, for the unread reads.
  std::string picture_key = "img/robustness-" + random_suffix() + ".png";
  std::string picture = "\x89PNG\r\n\x1a\n" + std::string(10 * 1024 * 1024 - 4096, 'p');
  Resp stored = own.post("/storage/v1/object/avatar/" + picture_key, picture, {}, service, "image/png");
  CHECK_MSG(stored.status == 200, stored.body.substr(0, 200));
  picture.clear();
  picture.shrink_to_fit();
  // A REST body just under the limit: many small objects.
  std::string rows = "[";
  while (rows.size() < 10 * 1024 * 1024 - 64) rows += "{\"name\":\"robustness-flood\"},";
  rows.back() = ']';
  std::string call = "{\"email\":\"a@b.test\",\"rows\":" + rows + "}";
  // An import whose descriptions are control characters, six bytes each in
  // JSON: 6 MB of file, an answer of some 36 MB.
  std::string csv = "cid,name,description\n", controls(1000, '\x01');
  while (csv.size() < 6 * 1000 * 1000) csv += std::to_string(csv.size()) + ",A," + controls + "\n";
  std::string import_body = "--b0undary\r\nContent-Disposition: form-data; name=\"uploaded_file\"; filename=\"c.csv\"\r\n"
                            "Content-Type: text/csv\r\n\r\n" + csv + "\r\n--b0undary--\r\n";
  csv.clear();
  csv.shrink_to_fit();
  int port = g.port();

  struct Attack {
    const char *name;
    int connections;
    std::function<void(int fd)> run;  // on its own connection, ends when the attack is over
  };
  std::vector<Attack> attacks = {
      {"bodies without a length", 16,
       [&](int fd) {
         send_all(fd, "POST /contacts.php HTTP/1.1\r\nHost: x\r\n\r\n");
         std::string chunk(64 * 1024, 'z');
         for (int i = 0; i < 256; ++i) send_all(fd, chunk);  // 16 MiB each, or until the server closes
       }},
      {"endless header lines", 32,
       [&](int fd) {
         send_all(fd, "GET /rest/v1/settings HTTP/1.1\r\nHost: x\r\n");
         std::string line = "X-Filler: " + std::string(4000, 'h') + "\r\n";
         for (int i = 0; i < 4096; ++i) send_all(fd, line);
       }},
      {"large REST bodies", 8,
       [&](int fd) {
         send_all(fd, "POST /rest/v1/settings HTTP/1.1\r\nHost: x\r\n" + key_headers(anon) +
                          "Content-Type: application/json\r\nContent-Length: " + std::to_string(rows.size()) +
                          "\r\nConnection: close\r\n\r\n");
         send_all(fd, rows);
         receive(fd, 20000, 1);
       }},
      {"large function-call bodies", 4,
       [&](int fd) {
         send_all(fd, "POST /rest/v1/rpc/account_id_by_email HTTP/1.1\r\nHost: x\r\n" + key_headers(anon) +
                          "Content-Type: application/json\r\nContent-Length: " + std::to_string(call.size()) +
                          "\r\nConnection: close\r\n\r\n");
         send_all(fd, call);
         receive(fd, 20000, 1);
       }},
      {"uploads past the bucket's limit", 16,
       [&](int fd) {
         send_all(fd, "POST /storage/v1/object/avatar/img/too-big.png HTTP/1.1\r\nHost: x\r\n" + key_headers(service) +
                          "Content-Type: image/png\r\nContent-Length: 52428800\r\n\r\n");
         std::string chunk(64 * 1024, 'u');
         for (int i = 0; i < 200; ++i) send_all(fd, chunk);
       }},
      {"unread answers of imports", 3,
       [&](int fd) {
         send_all(fd, "POST /contacts.php HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + env("IMPORT_TOKEN") +
                          "\r\nContent-Type: multipart/form-data; boundary=b0undary\r\nContent-Length: " +
                          std::to_string(import_body.size()) + "\r\nConnection: close\r\n\r\n");
         send_all(fd, import_body);
         // Read nothing for a while once the answer comes: it waits in the server.
         pollfd p{fd, POLLIN, 0};
         wait_until([&] { return poll(&p, 1, 0) > 0; }, std::chrono::seconds(60));
         std::this_thread::sleep_for(std::chrono::milliseconds(1500));
       }},
      {"unread reads of a stored picture", 32,
       [&](int fd) {
         send_all(fd, "GET /storage/v1/object/public/avatar/" + picture_key + " HTTP/1.1\r\nHost: x\r\n\r\n");
         // Read nothing for a while: the answer waits in the server.
         std::this_thread::sleep_for(std::chrono::milliseconds(1500));
       }},
  };

  for (const auto &a : attacks) {
    // The heap settles after the previous attack before it is measured again.
    wait_until([&] { double r = g.rss_mb(); std::this_thread::sleep_for(std::chrono::milliseconds(100)); return g.rss_mb() <= r + 0.5; },
               std::chrono::seconds(10));
    double idle = g.rss_mb();
    PeakWatch watch(g);
    std::atomic<int> probes_failed{0}, probes{0};
    std::atomic<bool> attacking{true};
    std::thread prober([&] {
      while (attacking) {
        ++probes;
        if (!read_ok()) ++probes_failed;
      }
    });
    std::vector<std::thread> threads;
    for (int i = 0; i < a.connections; ++i) {
      threads.emplace_back([&, i] {
        int fd = connect_to(port);
        if (fd < 0) return;
        a.run(fd);
        close(fd);
      });
    }
    for (auto &t : threads) t.join();
    attacking = false;
    prober.join();
    double peak = watch.finish();
    CHECK_MSG(peak - idle <= 64, std::string(a.name) + ": grew from " + std::to_string(idle) + " MB to " + std::to_string(peak) + " MB");
    CHECK_MSG(probes_failed == 0, std::string(a.name) + ": " + std::to_string(probes_failed.load()) + " of " +
                                      std::to_string(probes.load()) + " reads failed meanwhile");
    bool back = wait_until([&] { return g.rss_mb() <= idle + 16; }, std::chrono::seconds(20));
    CHECK_MSG(back, std::string(a.name) + ": still " + std::to_string(g.rss_mb()) + " MB after it stopped, idle was " +
                        std::to_string(idle) + " MB");
    std::printf("%s: idle %.1f MB, peak %.1f MB, after %.1f MB, %d reads answered meanwhile\n", a.name, idle, peak,
                g.rss_mb(), probes.load());
  }
  own.del("/storage/v1/object/avatar/" + picture_key, {}, service);
  Db().exec("delete from storage.objects where bucket_id = 'avatar' and name = '" + picture_key + "'");
}

namespace {
// One request on its own connection to `port`; the answer's status (0: none came).
int status_of(int port, std::string request) {
  // Asked to close after the answer, before anything long in the request.
  request.insert(request.find("\r\n"), "\r\nConnection: close");
  int fd = connect_to(port);
  if (fd < 0) return 0;
  send_all(fd, request);
  std::string answer = receive(fd, 20000, 64);
  close(fd);
  return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}
}  // namespace

// Requests of every shape an attacker has made long, from 1 KiB to 1 MiB:
// each gets its own answer (past the bound on its size, the bound's), and the
// gateway lives through all of them (no pattern runs over what they bring).
TEST(long_requests_of_every_shape_are_refused_and_the_gateway_lives) {
  OwnGateway g;
  const std::string anon = env("SUPABASE_ANON_KEY"), import = env("IMPORT_TOKEN");
  const std::vector<std::size_t> lengths = {1024, 16 * 1024, 40 * 1024, 1024 * 1024};
  auto filler = [](std::size_t n) { return std::string(n, 'a'); };
  auto post = [](const std::string &path, const std::string &headers, const std::string &type, const std::string &body) {
    return "POST " + path + " HTTP/1.1\r\nHost: x\r\n" + headers + "Content-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  const std::string token = "Authorization: Bearer " + import + "\r\n";
  const std::string form = "multipart/form-data; boundary=b";
  auto part = [](const std::string &disposition, const std::string &more = {}) {
    return "--b\r\nContent-Disposition: form-data; " + disposition + "\r\n" + more + "\r\n" + "1,A\r\n";
  };
  const std::string csv_part = "name=\"uploaded_file\"; filename=\"c.csv\"";
  struct Shape {
    const char *what;
    std::function<std::string(std::size_t)> request;
    std::vector<int> status;  // at each of the lengths
  };
  const std::vector<Shape> shapes = {
      {"a multipart part name",
       [&](std::size_t n) { return post("/contacts.php", token, form, part("name=\"" + filler(n) + "\"") + "--b--\r\n"); },
       {400, 400, 400, 400}},
      {"a multipart file name",
       [&](std::size_t n) {
         return post("/contacts.php", token, form, part("name=\"f\"; filename=\"" + filler(n) + "\"") + "--b--\r\n");
       },
       {400, 400, 400, 400}},
      {"a part name on a call that takes no multipart body",
       [&](std::size_t n) {
         return post("/rest/v1/settings", "apikey: " + anon + "\r\n", form, part("name=\"" + filler(n) + "\"") + "--b--\r\n");
       },
       {415, 415, 415, 415}},
      {"a multipart boundary",
       [&](std::size_t n) {
         return post("/contacts.php", token, "multipart/form-data; boundary=" + filler(n), "--" + filler(n) + "--\r\n");
       },
       {400, 400, 431, 431}},
      {"a mail link's redirect_to",
       [&](std::size_t n) {
         return "GET /auth/v1/verify?type=signup&token=x&redirect_to=http://localhost:3000/" + filler(n) +
                " HTTP/1.1\r\nHost: x\r\n\r\n";
       },
       {303, 414, 414, 414}},
      {"a public picture's path",
       [&](std::size_t n) { return "GET /storage/v1/object/public/avatar/img/" + filler(n) + " HTTP/1.1\r\nHost: x\r\n\r\n"; },
       {400, 414, 414, 414}},
      {"a REST path",
       [&](std::size_t n) { return "GET /rest/v1/" + filler(n) + " HTTP/1.1\r\nHost: x\r\napikey: " + anon + "\r\n\r\n"; },
       {404, 414, 414, 414}},
      {"a storage object's path",
       [&](std::size_t n) {
         return post("/storage/v1/object/avatar/img/" + filler(n), "apikey: " + anon + "\r\n" + "Authorization: Bearer " + anon + "\r\n",
                     "image/png", "PNG");
       },
       {400, 414, 414, 414}},
      {"a long header field",
       [&](std::size_t n) { return "GET /rest/v1/settings HTTP/1.1\r\nHost: x\r\nX-Long: " + filler(n) + "\r\n\r\n"; },
       {401, 401, 431, 431}},
      {"many header fields",
       [&](std::size_t n) {
         std::string head = "GET /rest/v1/settings HTTP/1.1\r\nHost: x\r\n";
         for (std::size_t i = 0; head.size() < n; ++i) head += "X-Many-" + std::to_string(i) + ": " + filler(80) + "\r\n";
         return head + "\r\n";
       },
       {401, 431, 431, 431}},
      {"many tiny parts",
       [&](std::size_t n) {
         std::string body;
         while (body.size() < n) body += part("name=\"p\"");
         return post("/contacts.php", token, form, body + part(csv_part) + "--b--\r\n");
       },
       {200, 200, 200, 400}},
      {"a long part header",
       [&](std::size_t n) {
         return post("/contacts.php", token, form, part(csv_part, "X-Note: " + filler(n) + "\r\n") + "--b--\r\n");
       },
       {200, 400, 400, 400}},
  };
  std::string wrong;
  for (const auto &shape : shapes) {
    for (std::size_t i = 0; i < lengths.size(); ++i) {
      int got = status_of(g.port(), shape.request(lengths[i]));
      if (got != shape.status[i])
        wrong += "\n  " + std::string(shape.what) + " of " + std::to_string(lengths[i]) + " bytes: " +
                 (got ? std::to_string(got) : "no answer") + ", not " + std::to_string(shape.status[i]);
    }
  }
  CHECK_MSG(wrong.empty(), wrong);
  // The same process, still answering.
  CHECK_EQ(waitpid(g.pid(), nullptr, WNOHANG), 0);
  CHECK_EQ(Api(g.url()).get("/rest/v1/settings?select=id&limit=1", {}, anon).status, 200);
}

TEST(idle_connections_take_no_worker_and_past_the_limit_are_refused_at_once) {
  OwnGateway g("workers=4\nmax_connections=48\n");
  std::string anon = env("SUPABASE_ANON_KEY");
  std::string read = "GET /rest/v1/settings?select=id&limit=1 HTTP/1.1\r\nHost: x\r\napikey: " + anon + "\r\n\r\n";
  int kept = connect_to(g.port());
  send_all(kept, read);
  CHECK(receive(kept, 5000, 12).rfind("HTTP/1.1 200", 0) == 0);
  // Many more idle connections than workers: others are still answered at once.
  std::vector<int> idle;
  for (int i = 0; i < 40; ++i) idle.push_back(connect_to(g.port()));
  int fresh = connect_to(g.port());
  send_all(fresh, read);
  CHECK(receive(fresh, 3000, 12).rfind("HTTP/1.1 200", 0) == 0);
  close(fresh);
  // Up to the limit, then one more: refused without waiting for anything.
  for (int i = 0; i < 10; ++i) idle.push_back(connect_to(g.port()));
  int refused = connect_to(g.port());
  auto asked = Clock::now();
  std::string answer = refused < 0 ? std::string() : receive(refused, 3000, 12);
  CHECK_MSG(refused < 0 || answer.rfind("HTTP/1.1 503", 0) == 0, answer.substr(0, 60));
  CHECK(Clock::now() - asked < std::chrono::seconds(2));
  if (refused >= 0) close(refused);
  // A connection opened before keeps being answered.
  send_all(kept, read);
  CHECK(receive(kept, 5000, 12).rfind("HTTP/1.1 200", 0) == 0);
  for (int fd : idle) close(fd);
  close(kept);
  // Once they are gone, new connections are taken again.
  CHECK(wait_until([&] { return Api(g.url()).get("/rest/v1/settings?select=id&limit=1").status == 200; },
                   std::chrono::seconds(10)));
}

TEST(requests_sent_in_one_write_are_all_answered_in_order) {
  std::string anon = env("SUPABASE_ANON_KEY");
  std::string one = "GET /rest/v1/settings?select=id&limit=1 HTTP/1.1\r\nHost: x\r\napikey: " + anon + "\r\n\r\n";
  std::string missing = "GET /no/such/route HTTP/1.1\r\nHost: x\r\n\r\n";
  std::string last = "GET /rest/v1/settings?select=id&limit=1 HTTP/1.1\r\nHost: x\r\napikey: " + anon +
                     "\r\nConnection: close\r\n\r\n";
  int fd = connect_to(port_of(env("SUPABASE_URL")));
  send_all(fd, one + missing + last);
  std::string answers = receive(fd, 10000);
  close(fd);
  std::vector<std::string> statuses;
  for (auto at = answers.find("HTTP/1.1 "); at != std::string::npos; at = answers.find("HTTP/1.1 ", at + 1))
    statuses.push_back(answers.substr(at + 9, 3));
  CHECK_EQ(statuses.size(), std::size_t(3));
  CHECK_MSG(statuses == (std::vector<std::string>{"200", "404", "200"}), answers.substr(0, 300));
}

namespace {

// A request whose body comes a byte at a time (every 200 ms) for as long as it
// runs; what the server answered, if anything, is kept.
class SlowBody {
 public:
  SlowBody(int port, const std::string &head) : fd_(connect_to(port)) {
    if (fd_ < 0) throw Failure("cannot connect");
    send_all(fd_, head);
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 200};
        if (poll(&p, 1, 200) > 0) {
          std::lock_guard lock(mutex_);
          answer_ = receive(fd_, 500, 4096);
          closed_at_ = Clock::now();
          return;
        }
        if (send(fd_, "a", 1, MSG_NOSIGNAL) != 1) {
          std::lock_guard lock(mutex_);
          closed_at_ = Clock::now();
          return;
        }
        ++sent_;
      }
    });
  }
  ~SlowBody() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  int bytes_sent() const { return sent_; }
  // The status line the server answered with ("" while none came; "closed"
  // when it closed without one).
  std::string status() {
    std::lock_guard lock(mutex_);
    if (!closed_at_) return "";
    return answer_.empty() ? "closed" : answer_.substr(0, answer_.find("\r\n"));
  }

 private:
  int fd_;
  std::atomic<bool> stop_{false};
  std::atomic<int> sent_{0};
  std::mutex mutex_;
  std::string answer_;
  std::optional<Clock::time_point> closed_at_;
  std::thread thread_;
};

std::string post_head(const std::string &path, const std::string &headers, std::size_t length,
                      const std::string &type = "application/json") {
  return "POST " + path + " HTTP/1.1\r\nHost: x\r\n" + headers + "Content-Type: " + type +
         "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

bool read_ok_on(Api &a) { return a.get("/rest/v1/settings?select=id&limit=1").status == 200; }

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

}  // namespace

TEST(slow_bodies_hold_up_no_sign_in_and_no_small_write) {
  OwnGateway g;
  Api own(g.url());
  std::string anon = env("SUPABASE_ANON_KEY"), service = env("SUPABASE_SERVICE_KEY");
  std::string email = random_email("slow");
  json session = sign_up(own, email);
  std::string token = session["access_token"];
  // Each route's largest body, sent a byte at a time: REST, uploads into a
  // bucket and into one that does not exist, the import, and auth bodies.
  std::vector<std::unique_ptr<SlowBody>> slow;
  for (int i = 0; i < 2; ++i)
    slow.push_back(std::make_unique<SlowBody>(g.port(), post_head("/rest/v1/tag", key_headers(anon), 10u << 20)));
  slow.push_back(std::make_unique<SlowBody>(
      g.port(), post_head("/storage/v1/object/avatar/img/slow-" + random_suffix() + ".png", key_headers(service),
                          10u << 20, "image/png")));
  slow.push_back(std::make_unique<SlowBody>(
      g.port(), post_head("/contacts.php", "Authorization: Bearer " + env("IMPORT_TOKEN") + "\r\n", 50u << 20,
                          "multipart/form-data; boundary=b")));
  for (int i = 0; i < 4; ++i)
    slow.push_back(std::make_unique<SlowBody>(g.port(), post_head("/auth/v1/signup", "apikey: " + anon + "\r\n", 64 * 1024)));
  std::vector<std::unique_ptr<SlowBody>> missing_bucket;
  for (int i = 0; i < 3; ++i)
    missing_bucket.push_back(std::make_unique<SlowBody>(
        g.port(), post_head("/storage/v1/object/no-such-bucket-" + random_suffix() + "/a.png", key_headers(service),
                            50u << 20, "image/png")));
  // Meanwhile a sign-in and a small write answer at once (a stall would last
  // until the bodies' deadlines, 5 s or more).
  CHECK(wait_until([&] { return std::all_of(slow.begin(), slow.end(), [](auto &b) { return b->bytes_sent() >= 2; }); },
                   std::chrono::seconds(10)));
  auto asked = Clock::now();
  Resp signin = own.post("/auth/v1/token?grant_type=password",
                         json{{"email", email}, {"password", "secret-pass-1"}}.dump());
  double signin_ms = ms_since(asked);
  asked = Clock::now();
  Resp write = own.post("/rest/v1/tag", json{{"name", "slow-" + random_suffix()}}.dump(), {}, token);
  double write_ms = ms_since(asked);
  std::printf("with slow bodies held: sign-in %.0f ms, small write %.0f ms\n", signin_ms, write_ms);
  CHECK_MSG(signin.status == 200, std::to_string(signin.status) + " " + signin.body.substr(0, 200));
  CHECK_MSG(write.status == 201, std::to_string(write.status) + " " + write.body.substr(0, 200));
  CHECK_MSG(signin_ms < 3000, std::to_string(signin_ms) + " ms");
  CHECK_MSG(write_ms < 3000, std::to_string(write_ms) + " ms");
  // An upload into a bucket that does not exist is refused before its body.
  for (auto &m : missing_bucket) {
    CHECK(wait_until([&] { return !m->status().empty(); }, std::chrono::seconds(5)));
    CHECK_MSG(m->status().rfind("HTTP/1.1 400", 0) == 0, m->status());
  }
  // The large bodies are not held for long: the ones in line for the budget
  // get a 503 at their deadline, and one that holds it but sends a byte at a
  // time is cut off after its grace period.
  for (std::size_t i = 0; i < 4; ++i) {
    CHECK_MSG(wait_until([&] { return !slow[i]->status().empty(); }, std::chrono::seconds(20)),
              "slow body " + std::to_string(i) + " is still being read");
    std::string st = slow[i]->status();
    CHECK_MSG(st == "closed" || st.rfind("HTTP/1.1 503", 0) == 0, "slow body " + std::to_string(i) + ": " + st);
  }
}

namespace {

// A request whose body comes at a steady rate, well above the minimum, for as
// long as it runs; whether the server answered meanwhile is kept.
class Trickle {
 public:
  Trickle(int port, const std::string &head, std::size_t length, std::size_t per_second)
      : fd_(connect_to(port)) {
    if (fd_ < 0) throw Failure("cannot connect");
    send_all(fd_, head);
    thread_ = std::thread([this, length, per_second] {
      auto start = Clock::now();
      std::string chunk(per_second / 10, ' ');
      while (!stop_ && sent_ < length) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 0) > 0) {
          answered_ = true;
          return;
        }
        // What is due by now, so that a late turn of this thread catches up.
        double due = std::chrono::duration<double>(Clock::now() - start).count() * double(per_second);
        if (double(sent_) < due) {
          std::size_t n = std::min(chunk.size(), length - sent_);
          if (send(fd_, chunk.data(), n, MSG_NOSIGNAL) != ssize_t(n)) {
            answered_ = true;
            return;
          }
          sent_ += n;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  ~Trickle() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  std::size_t bytes_sent() const { return sent_; }
  // True once the server answered or closed.
  bool answered() const { return answered_; }

 private:
  int fd_;
  std::atomic<bool> stop_{false}, answered_{false};
  std::atomic<std::size_t> sent_{0};
  std::thread thread_;
};

}  // namespace

TEST(trickled_bodies_shut_out_no_upload_and_no_larger_write) {
  OwnGateway g;
  Api own(g.url());
  std::string anon = env("SUPABASE_ANON_KEY");
  // Two REST bodies of 6 MiB (half the body budget each), trickled at 100 KiB/s
  // by one account: they would take a minute.
  std::string slow_token = sign_up(own, random_email("trickle"))["access_token"];
  std::string head = post_head("/rest/v1/tag", "apikey: " + anon + "\r\nAuthorization: Bearer " + slow_token + "\r\n",
                               6u << 20);
  std::vector<std::unique_ptr<Trickle>> slow;
  for (int i = 0; i < 2; ++i) slow.push_back(std::make_unique<Trickle>(g.port(), head, 6u << 20, 100 * 1024));
  // And eight pictures of 9 MiB: together more than the budget, though each sends only a little.
  for (int i = 0; i < 8; ++i)
    slow.push_back(std::make_unique<Trickle>(
        g.port(),
        post_head("/storage/v1/object/avatar/img/trickle-" + random_suffix() + ".png",
                  "apikey: " + anon + "\r\nAuthorization: Bearer " + slow_token + "\r\n", 9u << 20, "image/png"),
        9u << 20, 100 * 1024));
  CHECK(wait_until([&] { return std::all_of(slow.begin(), slow.end(), [](auto &t) { return t->bytes_sent() >= 256 * 1024; }); },
                   std::chrono::seconds(20)));
  // Meanwhile another account stores a picture of 1 MiB and writes 100 KB:
  // both are taken (a wait for the budget would end in a 503 after 5 s).
  json other = sign_up(own, random_email("beside"));
  std::string token = other["access_token"], uid = other["user"]["id"];
  std::string key = "img/trickle-" + random_suffix() + ".png";
  auto asked = Clock::now();
  Resp picture = own.post("/storage/v1/object/avatar/" + key, "\x89PNG\r\n\x1a\n" + std::string(1u << 20, 'p'), {},
                          token, "image/png");
  double picture_ms = ms_since(asked);
  std::string prefix = "trickle-" + random_suffix();
  json tags = json::array();
  for (int i = 0; tags.dump().size() < 100 * 1000; ++i) tags.push_back({{"name", prefix + "-" + std::to_string(i)}});
  asked = Clock::now();
  Resp write = own.post("/rest/v1/tag", tags.dump(), {{"Prefer", "return=minimal"}}, token);
  double write_ms = ms_since(asked);
  std::printf("while two bodies trickle: picture of 1 MiB %.0f ms, write of 100 KB %.0f ms\n", picture_ms, write_ms);
  CHECK_MSG(picture.status == 200, std::to_string(picture.status) + " " + picture.body.substr(0, 200));
  CHECK_MSG(write.status == 201, std::to_string(write.status) + " " + write.body.substr(0, 200));
  // The trickling bodies were still being read all the while.
  for (auto &t : slow) CHECK(!t->answered());
  slow.clear();
  Db db;
  db.query("delete from storage.objects where bucket_id = 'avatar' and name = $1", {key});
  db.query("delete from auth.users where id = $1", {uid});
  db.query("delete from auth.users where id = $1", {jwt_payload(slow_token)["sub"].get<std::string>()});
}

TEST(answers_of_large_rows_keep_memory_bounded_however_slowly_they_are_read) {
  // Many answers of one account at once: more connections than one account holds by default.
  OwnGateway g("max_rows=5000\naccount_connections=200\n");
  Api own(g.url());
  json session = sign_up(api(), random_email("rows"));
  std::string token = session["access_token"], uid = session["user"]["id"];
  Db db;
  std::string book = db.scalar("insert into public.book (user_id, name) values ($1, 'large rows') returning id", {uid});
  // 1,000 contacts whose seven texts are each at the length limit (20,000
  // characters): some 140 KB of JSON a row.
  db.query("insert into public.contact (cid, alias, description, email, phone, person, company, avatar_url, book_id) "
           "select g, t, t, t, t, t, t, t, $1::bigint from generate_series(1, 1000) g, "
           "lateral (select left(repeat(md5(g::text), 700), 20000) t) x",
           {book});
  // And four contacts whose seven texts are 20,000 U+0001 each, which JSON
  // writes as six bytes a character: rows of some 840 KB.
  std::string control_book =
      db.scalar("insert into public.book (user_id, name) values ($1, 'control texts') returning id", {uid});
  db.query("insert into public.contact (cid, alias, description, email, phone, person, company, avatar_url, book_id) "
           "select g, t, t, t, t, t, t, t, $1::bigint from generate_series(1, 4) g, (select repeat(chr(1), 20000) t) x",
           {control_book});
  auto read_of = [&](const std::string &from, const std::string &select, int limit) {
    return "GET /rest/v1/contact?select=" + select + "&book_id=eq." + from + "&order=id&limit=" + std::to_string(limit) +
           " HTTP/1.1\r\nHost: x\r\napikey: " + env("SUPABASE_ANON_KEY") + "\r\nAuthorization: Bearer " + token +
           "\r\nConnection: close\r\n\r\n";
  };
  auto read = [&](const std::string &select, int limit) { return read_of(book, select, limit); };
  // A whole answer of 300 rows of two texts: some 12 MB, read by a client of its own.
  Resp whole = own.get("/rest/v1/contact?select=alias,description&book_id=eq." + book + "&order=id&limit=300", {}, token);
  CHECK_EQ(whole.status, 200);
  json rows = whole.j();
  CHECK_EQ(rows.size(), std::size_t(300));
  CHECK_EQ(rows[299]["alias"].get<std::string>().size(), std::size_t(20000));
  CHECK_EQ(whole.header("Content-Range"), std::string("0-299/*"));
  // Many clients ask for large answers.
  auto attack = [&](const char *name, int connections, const std::string &request) {
    wait_until([&] { double r = g.rss_mb(); std::this_thread::sleep_for(std::chrono::milliseconds(100)); return g.rss_mb() <= r + 0.5; },
               std::chrono::seconds(10));
    double idle = g.rss_mb();
    PeakWatch watch(g);
    std::vector<int> fds;
    for (int i = 0; i < connections; ++i) {
      int fd = connect_to(g.port());
      if (fd >= 0) send_all(fd, request), fds.push_back(fd);
    }
    CHECK(!fds.empty());
    // Every answer made and on its way (seen, not read), however busy the machine.
    bool made = wait_until([&] {
      return std::all_of(fds.begin(), fds.end(), [](int fd) {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, 0) > 0;
      });
    }, std::chrono::seconds(60));
    CHECK_MSG(made, std::string(name) + ": not every answer came");
    // Nothing read for a while: the answers wait in the server; others are still served.
    auto until = Clock::now() + std::chrono::seconds(4);
    int probes = 0;
    while (Clock::now() < until) {
      CHECK(read_ok_on(own));
      ++probes;
    }
    // Then read a few bytes a time from one of them: slowly, but read.
    std::string start = receive(fds[0], 2000, 64 * 1024);
    CHECK_MSG(start.rfind("HTTP/1.1 ", 0) == 0, start.substr(0, 80));
    for (int fd : fds) close(fd);
    double peak = watch.finish();
    CHECK_MSG(peak - idle <= 64, std::string(name) + ": grew from " + std::to_string(idle) + " MB to " + std::to_string(peak) + " MB");
    bool back = wait_until([&] { return g.rss_mb() <= idle + 16; }, std::chrono::seconds(20));
    CHECK_MSG(back, std::string(name) + ": still " + std::to_string(g.rss_mb()) + " MB after it stopped, idle was " +
                        std::to_string(idle) + " MB");
    std::printf("%s: idle %.1f MB, peak %.1f MB, after %.1f MB, %d reads answered meanwhile\n", name, idle, peak,
                g.rss_mb(), probes);
  };
  attack("unread answers of 12 MB", 16, read("alias,description", 300));
  // Many more of them than fit the memory budget, each row larger than what
  // an answer writes to its file at a time.
  attack("unread answers of 840 KB rows", 150, read_of(control_book, "*", 4));
  // One answer past the limit (1,000 rows of seven texts, some 140 MB) is refused in clear words.
  Resp huge = own.get("/rest/v1/contact?select=*&book_id=eq." + book + "&limit=1000", {}, token);
  CHECK_MSG(huge.status == 500 && huge.j()["message"] == "The answer is too large to send",
            std::to_string(huge.status) + " " + huge.body.substr(0, 300));
  CHECK(read_ok_on(own));
  attack("unread answers past the limit", 4, read("*", 1000));
  db.query("delete from public.contact where book_id = any(array[$1, $2]::bigint[])", {book, control_book});
  db.query("delete from auth.users where id = $1", {uid});
}

TEST(unread_answers_hold_a_bounded_room_on_disk_and_past_it_are_refused) {
  // Room for some 10 MiB of answers on disk; each answer below keeps 8 MiB in
  // memory while the shared memory budget (16 MiB) allows, the rest in its file.
  OwnGateway g("answer_disk_limit=10485760\n");
  Api own(g.url());
  json session = sign_up(api(), random_email("disk"));
  std::string token = session["access_token"], uid = session["user"]["id"];
  Db db;
  std::string book = db.scalar("insert into public.book (user_id, name) values ($1, 'answers on disk') returning id", {uid});
  // 300 contacts of two texts at the length limit: an answer of some 12 MB.
  db.query("insert into public.contact (cid, alias, description, book_id) "
           "select g, t, t, $1::bigint from generate_series(1, 300) g, "
           "lateral (select left(repeat(md5(g::text), 700), 20000) t) x",
           {book});
  std::string path = "/rest/v1/contact?select=alias,description&book_id=eq." + book + "&order=id";
  std::string request = "GET " + path + " HTTP/1.1\r\nHost: x\r\napikey: " + env("SUPABASE_ANON_KEY") +
                        "\r\nAuthorization: Bearer " + token + "\r\nConnection: close\r\n\r\n";
  auto unread = [&] {
    int fd = connect_to(g.port());
    send_all(fd, request);
    // Made and on its way once the first bytes can be read (they are not).
    pollfd p{fd, POLLIN, 0};
    CHECK(wait_until([&] { return poll(&p, 1, 0) > 0; }, std::chrono::seconds(60)));
    return fd;
  };
  // Two answers nobody reads: the memory budget is full and some 7 MB are on disk.
  int first = unread(), second = unread();
  CHECK(g.unnamed_files() >= 2);
  // The third would go to its file whole, past the room on disk: refused in clear words.
  Resp refused = own.get(path, {}, token);
  CHECK_MSG(refused.status == 503 && refused.j()["message"] == "Too many answers are waiting for their clients",
            std::to_string(refused.status) + " " + refused.body.substr(0, 300));
  CHECK(read_ok_on(own));
  // Their files go with them, and then the answer fits again.
  close(first);
  close(second);
  CHECK_MSG(wait_until([&] { return g.unnamed_files() == 0; }, std::chrono::seconds(60)),
            std::to_string(g.unnamed_files()) + " answer files are still open");
  Resp again = own.get(path, {}, token);
  CHECK_EQ(again.status, 200);
  CHECK_EQ(again.j().size(), std::size_t(300));
  CHECK_MSG(wait_until([&] { return g.unnamed_files() == 0; }, std::chrono::seconds(60)),
            std::to_string(g.unnamed_files()) + " answer files are still open after the answer was read");
  db.query("delete from public.contact where book_id = $1::bigint", {book});
  db.query("delete from auth.users where id = $1", {uid});
}

// Upload bodies on their way share a room on disk (here 8 MiB): each takes
// its length of it before its body is read; past it an upload is refused in
// clear words, and the room comes back with each upload as it ends.
TEST(upload_bodies_on_their_way_hold_a_bounded_room_on_disk) {
  OwnGateway g("upload_disk_limit=8388608\n");
  Api own(g.url());
  json session = sign_up(own, random_email("room"));
  std::string token = session["access_token"], uid = session["user"]["id"];
  constexpr std::size_t kLength = 3u << 20;
  std::string prefix = "img/room-" + random_suffix() + "-";
  auto head = [&](int i) {
    return post_head("/storage/v1/object/avatar/" + prefix + std::to_string(i) + ".png",
                     "apikey: " + env("SUPABASE_ANON_KEY") + "\r\nAuthorization: Bearer " + token + "\r\n", kLength,
                     "image/png");
  };
  std::string body(kLength, 'p');
  // Two bodies of 3 MiB on their way, all but their last byte come.
  std::vector<int> held;
  for (int i = 0; i < 2; ++i) {
    held.push_back(connect_to(g.port()));
    send_all(held.back(), head(i) + body.substr(1));
  }
  CHECK(wait_until([&] { return g.unnamed_files() == 2; }, std::chrono::seconds(20)));
  // A third would pass the room: refused before its body.
  int third = connect_to(g.port());
  send_all(third, head(2) + "PNG");
  std::string refused = receive(third, 10000);
  close(third);
  auto body_at = refused.find("\r\n\r\n");
  json message = json::parse(body_at == std::string::npos ? std::string() : refused.substr(body_at + 4), nullptr, false);
  CHECK_MSG(refused.rfind("HTTP/1.1 503", 0) == 0 && message.is_object() &&
                message["message"] == "Too many uploads are on their way at once; try again in a moment",
            refused.substr(0, 300));
  // One ends (stored), the other is given up: their room comes back with them.
  send_all(held[0], "p");
  CHECK_MSG(receive(held[0], 20000, 12).rfind("HTTP/1.1 200", 0) == 0, "the first held upload was not stored");
  close(held[0]);
  close(held[1]);
  CHECK_MSG(wait_until([&] { return g.unnamed_files() == 0; }, std::chrono::seconds(20)),
            std::to_string(g.unnamed_files()) + " upload files are still open");
  Resp again = own.post("/storage/v1/object/avatar/" + prefix + "2.png", body, {}, token, "image/png");
  CHECK_MSG(again.status == 200, std::to_string(again.status) + " " + again.body.substr(0, 200));
  // A body larger than the whole room (within the bucket's 10 MiB) could never fit: too large, not "try again".
  Resp larger = own.post("/storage/v1/object/avatar/" + prefix + "3.png", std::string(9u << 20, 'p'), {}, token,
                         "image/png");
  CHECK_MSG(larger.status == 413, std::to_string(larger.status) + " " + larger.body.substr(0, 200));
  Db db;
  CHECK_EQ(db.scalar("select count(*) from storage.objects where bucket_id = 'avatar' and name like $1", {prefix + "%"}),
           "2");
  db.query("delete from storage.objects where bucket_id = 'avatar' and name like $1", {prefix + "%"});
  db.query("delete from auth.users where id = $1", {uid});
}

TEST(a_database_session_ended_under_an_idle_gateway_costs_no_request) {
  OwnGateway g;
  Api own(g.url());
  // Several pooled sessions, then all of them ended by the database.
  std::vector<std::thread> warm;
  for (int i = 0; i < 6; ++i) warm.emplace_back([&] { Api(g.url()).get("/rest/v1/settings?select=id&limit=1"); });
  for (auto &t : warm) t.join();
  std::string ports;
  for (int p : g.local_ports()) ports += (ports.empty() ? "" : ",") + std::to_string(p);
  Db db;
  std::string ended = db.scalar("select count(pg_terminate_backend(pid)) from pg_stat_activity "
                                "where client_port = any(('{" + ports + "}')::int[])");
  CHECK_MSG(std::stoi(ended) >= 1, "no database session of the gateway found");
  CHECK(wait_until([&] {
    return db.scalar("select count(*) from pg_stat_activity where client_port = any(('{" + ports + "}')::int[])") == "0";
  }, std::chrono::seconds(10)));
  for (int i = 0; i < 16; ++i) {
    Resp r = own.get("/rest/v1/settings?select=id&limit=1");
    CHECK_MSG(r.status == 200, "request " + std::to_string(i) + ": " + std::to_string(r.status) + " " + r.body.substr(0, 100));
  }
}

TEST(a_taken_port_stops_a_second_gateway) {
  // The suite's gateway holds its port: a second one on it exits instead of sharing it.
  int port = port_of(env("SUPABASE_URL"));
  std::ifstream in(data_dir() + "/config");
  std::string text, line;
  while (std::getline(in, line))
    if (line.rfind("port=", 0) != 0) text += line + "\n";
  char tmpl[] = "/tmp/vorlune-second-gateway-XXXXXX";
  CHECK(mkdtemp(tmpl) != nullptr);
  std::string config = std::string(tmpl) + "/config";
  std::ofstream(config) << text << "port=" << port << "\n";
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(VORLUNE_GATEWAY, VORLUNE_GATEWAY, "--config", config.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  bool exited = wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(20));
  if (!exited) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  std::remove(config.c_str());
  rmdir(tmpl);
  CHECK_MSG(exited, "the second gateway kept running on a taken port");
  CHECK_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 3);
  CHECK(alive());
}

TEST(one_accounts_slow_reads_hold_up_no_other_accounts_sign_in_or_read) {
  OwnGateway g;
  Api own(g.url());
  std::string anon = env("SUPABASE_ANON_KEY");
  std::string slow_email = random_email("slowread"), other_email = random_email("slowother");
  json slow_session = sign_up(own, slow_email), other_session = sign_up(own, other_email);
  std::string slow_token = slow_session["access_token"], other_token = other_session["access_token"];
  // A text of the account's own that a pattern with back-references takes far
  // longer than the statement timeout to decide.
  std::string text;
  for (int i = 0; i < 200; ++i) text += "ab";
  Resp tag = own.post("/rest/v1/tag", json{{"name", text + "c"}}.dump(), {}, slow_token);
  CHECK_MSG(tag.status == 201, std::to_string(tag.status) + " " + tag.body.substr(0, 200));
  std::string slow_read = "GET /rest/v1/tag?select=id&name=match." + url_encode("(.*)(.*)(.*)\\3\\2\\1z?$") +
                          " HTTP/1.1\r\nHost: x\r\napikey: " + anon + "\r\nAuthorization: Bearer " + slow_token +
                          "\r\n\r\n";
  // More of them at once than the gateway has database connections.
  std::vector<int> fds;
  auto close_all = [&fds] {
    for (int fd : fds) close(fd);
    fds.clear();
  };
  // However the test ends, no slow read outlives it waiting for its turn.
  struct AtExit {
    std::function<void()> f;
    ~AtExit() { f(); }
  } at_exit{close_all};
  for (int i = 0; i < 20; ++i) {
    int fd = connect_to(g.port());
    CHECK(fd >= 0);
    send_all(fd, slow_read);
    fds.push_back(fd);
  }
  Db db;
  // The gateway's database sessions that are running a statement.
  auto running = [&] {
    std::string ports;
    for (int p : g.local_ports()) ports += (ports.empty() ? "" : ",") + std::to_string(p);
    return "from pg_stat_activity where state = 'active' and client_port = any(('{" + ports + "}')::int[])";
  };
  auto busy = [&] { return std::stoi(db.scalar("select count(*) " + running())); };
  CHECK_MSG(wait_until([&] { return busy() >= 8; }, std::chrono::seconds(30)), "the slow reads did not start");
  // Both at once, while the slow reads run.
  Resp signin, read;
  double signin_ms = 0, read_ms = 0;
  std::thread signing_in([&] {
    auto asked = Clock::now();
    signin = Api(g.url()).post("/auth/v1/token?grant_type=password",
                               json{{"email", other_email}, {"password", "secret-pass-1"}}.dump());
    signin_ms = ms_since(asked);
  });
  auto asked = Clock::now();
  read = own.get("/rest/v1/tag?select=id&limit=1", {}, other_token);
  read_ms = ms_since(asked);
  signing_in.join();
  std::printf("beside one account's slow reads: another's sign-in %.0f ms, plain read %.0f ms (%d statements running)\n",
              signin_ms, read_ms, busy());
  // Nothing of them is left to load the machine: their clients go, and what still runs is cancelled.
  close_all();
  auto cancel = [&] {
    db.scalar("select count(pg_cancel_backend(pid)) " + running());
    return busy() == 0;
  };
  CHECK(wait_until(cancel, std::chrono::seconds(30)));
  db.query("delete from auth.users where email = any($1::text[])", {"{" + slow_email + "," + other_email + "}"});
  CHECK_MSG(signin.status == 200, std::to_string(signin.status) + " " + signin.body.substr(0, 200));
  CHECK_MSG(read.status == 200, std::to_string(read.status) + " " + read.body.substr(0, 200));
  CHECK_MSG(signin_ms < 3000, std::to_string(signin_ms) + " ms");
  CHECK_MSG(read_ms < 3000, std::to_string(read_ms) + " ms");
}

namespace {

// An account of the test's own with a tag that a pattern with back-references
// takes longer than the statement timeout (8 s) to decide, and two of its
// reads: one that runs that long, one answered at once.
struct SlowAccount {
  std::string email, token, slow_read, plain_read;
};

SlowAccount slow_account(Api &a, const char *prefix) {
  SlowAccount s;
  s.email = random_email(prefix);
  s.token = sign_up(a, s.email)["access_token"];
  std::string text;
  for (int i = 0; i < 200; ++i) text += "ab";
  Resp tag = a.post("/rest/v1/tag", json{{"name", text + "c"}}.dump(), {}, s.token);
  if (tag.status != 201) throw Failure("the slow tag: " + std::to_string(tag.status) + " " + tag.body.substr(0, 200));
  std::string rest = " HTTP/1.1\r\nHost: x\r\napikey: " + env("SUPABASE_ANON_KEY") + "\r\nAuthorization: Bearer " +
                     s.token + "\r\n\r\n";
  s.slow_read = "GET /rest/v1/tag?select=id&name=match." + url_encode("(.*)(.*)(.*)\\3\\2\\1z?$") + rest;
  s.plain_read = "GET /rest/v1/tag?select=id&limit=1" + rest;
  return s;
}

// The statements a gateway of the test's own runs on the database.
class Statements {
 public:
  explicit Statements(const OwnGateway &g) : g_(g) {}
  int running() { return std::stoi(db_.scalar("select count(*) " + of_gateway())); }
  void cancel() { db_.scalar("select count(pg_cancel_backend(pid)) " + of_gateway()); }
  bool cancel_all() {
    return wait_until([&] { return cancel(), running() == 0; }, std::chrono::seconds(30));
  }

 private:
  std::string of_gateway() {
    std::string ports;
    for (int p : g_.local_ports()) ports += (ports.empty() ? "" : ",") + std::to_string(p);
    return "from pg_stat_activity where state = 'active' and client_port = any(('{" + ports + "}')::int[])";
  }
  const OwnGateway &g_;
  Db db_;
};

// Connections the test opened, closed however it ends.
struct Connections {
  std::vector<int> fds;
  Connections() = default;
  Connections(const Connections &) = delete;
  ~Connections() { close_all(); }
  int open(int port, const std::string &bytes) {
    int fd = connect_to(port);
    if (fd < 0) throw Failure("cannot connect");
    send_all(fd, bytes);
    fds.push_back(fd);
    return fd;
  }
  void close_one(int fd) {
    close(fd);
    fds.erase(std::find(fds.begin(), fds.end(), fd));
  }
  void close_all() {
    for (int fd : fds) close(fd);
    fds.clear();
  }
  // Those with something to read (an answer, or the server's close).
  std::vector<int> answered() const {
    std::vector<int> out;
    for (int fd : fds) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 0) > 0) out.push_back(fd);
    }
    return out;
  }
};

int local_port(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
  return ntohs(addr.sin_port);
}

Resp sign_in(const std::string &url, const std::string &email) {
  return Api(url).post("/auth/v1/token?grant_type=password", json{{"email", email}, {"password", "secret-pass-1"}}.dump());
}

// What a call answered and how long it took.
std::pair<Resp, double> timed(const std::function<Resp()> &call) {
  auto asked = Clock::now();
  Resp r = call();
  return {r, ms_since(asked)};
}

// Answered within the bound that holds on a busy machine.
void check_prompt(const char *what, const std::pair<Resp, double> &answer, int status = 200) {
  CHECK_MSG(answer.first.status == status && answer.second < 2000,
            std::string(what) + ": " + std::to_string(answer.first.status) + " after " +
                std::to_string(int(answer.second)) + " ms " + answer.first.body.substr(0, 200));
}

}  // namespace

// Bodies announced with the public key and never sent take no turn of the
// public key's callers: the app's first read before sign-in, a sign-in and
// another account's read are answered at once.
TEST(bodies_that_do_not_come_hold_up_no_sign_in_and_no_read) {
  OwnGateway g;
  Api own(g.url());
  std::string anon = env("SUPABASE_ANON_KEY");
  std::string email = random_email("held");
  std::string token = sign_up(own, email)["access_token"];
  Connections held;
  for (int i = 0; i < 16; ++i) held.open(g.port(), post_head("/rest/v1/tag", key_headers(anon), 1));
  // Their heads are in: a request sent after them has been answered.
  CHECK(read_ok_on(own));
  auto public_read = timed([&] { return own.get("/rest/v1/settings?select=id&limit=1"); });
  auto signin = timed([&] { return sign_in(g.url(), email); });
  auto read = timed([&] { return own.get("/rest/v1/tag?select=id&limit=1", {}, token); });
  std::printf("beside 16 bodies that do not come: public read %.0f ms, sign-in %.0f ms, read %.0f ms\n",
              public_read.second, signin.second, read.second);
  check_prompt("the public key's read", public_read);
  check_prompt("sign-in", signin);
  check_prompt("another account's read", read);
  CHECK(held.answered().empty());  // still being waited for, within their deadline
  Db().query("delete from auth.users where email = $1", {email});
}

// One account's slow reads, far more than its share and its line: past them
// they are refused at once (503, Retry-After) and their connections go, those
// in line are refused at their deadline, and another account signs in and
// reads at once meanwhile.
TEST(one_accounts_flood_of_slow_reads_is_refused_at_once_and_shuts_out_no_one) {
  OwnGateway g("max_connections=96\n");
  Api own(g.url());
  SlowAccount slow = slow_account(own, "flood");
  std::string other_email = random_email("floodother");
  std::string other_token = sign_up(own, other_email)["access_token"];
  Statements statements(g);
  Connections flood;
  for (int i = 0; i < 96; ++i) flood.open(g.port(), slow.slow_read);
  // The answers that came, by kind; their connections are closed.
  int busy = 0, other = 0;
  std::string unexpected;
  auto tally = [&] {
    for (int fd : flood.answered()) {
      std::string answer = receive(fd, 2000, 4096);
      if (answer.rfind("HTTP/1.1 503", 0) == 0 && answer.find("\r\nRetry-After: ") != std::string::npos) {
        ++busy;
      } else {
        ++other;  // a read that ran (until the statement timeout)
        unexpected = answer.substr(0, 200);
      }
      flood.close_one(fd);
    }
    return busy;
  };
  // 8 run, 16 wait in line: the others are refused at once.
  CHECK_MSG(wait_until([&] { return tally() >= 96 - 24; }, std::chrono::seconds(20)),
            std::to_string(busy) + " of 96 refused");
  CHECK(wait_until([&] { return statements.running() >= 8; }, std::chrono::seconds(30)));
  auto signin = timed([&] { return sign_in(g.url(), other_email); });
  auto read = timed([&] { return own.get("/rest/v1/tag?select=id&limit=1", {}, other_token); });
  std::printf("beside one account's flood of 96 slow reads: another's sign-in %.0f ms, read %.0f ms\n", signin.second,
              read.second);
  // Those in line are refused at their deadline (5 s), not after the reads ahead of them (8 s each).
  bool refused_in_time = wait_until([&] { return tally() >= 96 - 8; }, std::chrono::seconds(15));
  flood.close_all();
  CHECK(statements.cancel_all());
  Db().query("delete from auth.users where email = any($1::text[])", {"{" + slow.email + "," + other_email + "}"});
  check_prompt("sign-in", signin);
  check_prompt("another account's read", read);
  CHECK_MSG(refused_in_time && other <= 8, std::to_string(busy) + " refused, " + std::to_string(other) +
                                               " other answers, such as " + unexpected);
}

// A request waiting for its account's turn: one whose client closes the
// connection leaves the line at once (its place goes to the next), one whose
// client only closed its sending side, as HTTP/1.1 allows, is answered.
TEST(a_client_gone_from_the_line_leaves_it_and_one_that_half_closed_is_answered) {
  OwnGateway g("account_share=1\naccount_queue=2\n");
  Api own(g.url());
  SlowAccount slow = slow_account(own, "line");
  Statements statements(g);
  Connections c;
  c.open(g.port(), slow.slow_read);
  CHECK(wait_until([&] { return statements.running() >= 1; }, std::chrono::seconds(30)));
  int gone = c.open(g.port(), slow.plain_read);
  int half = c.open(g.port(), slow.plain_read);
  shutdown(half, SHUT_WR);
  // Told it still waits (an interim answer, which an HTTP/1.1 client reads past).
  std::string interim = receive(half, 10000, 25);
  CHECK_MSG(interim.rfind("HTTP/1.1 100 ", 0) == 0, "half-closed client: '" + interim.substr(0, 80) + "'");
  int gone_port = local_port(gone);
  c.close_one(gone);
  CHECK_MSG(wait_until([&] { return !g.holds_connection_from(gone_port); }, std::chrono::seconds(2)),
            "the connection of a client that went is still held");
  // Its place is free: one more waits in the line of two instead of being refused.
  int next = c.open(g.port(), slow.plain_read);
  statements.cancel();
  std::string half_answer = interim + receive(half, 10000);
  std::string next_answer = receive(next, 10000, 12);
  c.close_all();
  CHECK(statements.cancel_all());
  Db().query("delete from auth.users where email = $1", {slow.email});
  CHECK_MSG(half_answer.find("\r\n\r\nHTTP/1.1 200 ") != std::string::npos, half_answer.substr(0, 300));
  CHECK_MSG(next_answer.rfind("HTTP/1.1 200", 0) == 0, next_answer.substr(0, 300));
}

// A stop ends the requests waiting for their turn at once: they are not run
// one round after another before the gateway exits.
TEST(a_stop_ends_the_requests_waiting_for_their_turn_at_once) {
  OwnGateway g;
  Api own(g.url());
  SlowAccount slow = slow_account(own, "stop");
  Statements statements(g);
  Connections c;
  for (int i = 0; i < 24; ++i) c.open(g.port(), slow.slow_read);  // 8 run, 16 wait
  CHECK(wait_until([&] { return statements.running() >= 8; }, std::chrono::seconds(30)));
  kill(g.pid(), SIGTERM);
  // Once it takes no connection the stop has begun; then the reads that run end.
  CHECK(wait_until([&] {
    int fd = connect_to(g.port());
    if (fd >= 0) close(fd);
    return fd < 0;
  }, std::chrono::seconds(10)));
  statements.cancel();
  auto asked = Clock::now();
  int status = g.stop();
  double ms = ms_since(asked);
  std::printf("a stop with 16 requests in line: exited %.0f ms after the running ones ended\n", ms);
  c.close_all();
  Db().query("delete from auth.users where email = $1", {slow.email});
  CHECK_MSG(ms < 4000, std::to_string(ms) + " ms");
  CHECK_MSG(WIFEXITED(status) && WEXITSTATUS(status) == 0, "exit status " + std::to_string(status));
}

// Two accounts each at their full share of the workers (8 + 8 of 16, which
// hold every REST database connection too) and of the connections (24 + 24,
// of which REST gets 36 of 48): a sign-in still finds a connection, a worker
// and a database connection of auth's own.
TEST(two_accounts_at_their_full_share_take_no_auth_worker_or_connection) {
  OwnGateway g("workers=16\nmax_connections=48\nauth_connections=12\naccount_connections=24\n");
  Api own(g.url());
  SlowAccount a = slow_account(own, "fulla"), b = slow_account(own, "fullb");
  std::string email = random_email("fullsignin");
  sign_up(own, email);
  Statements statements(g);
  Connections c;
  for (const SlowAccount *acc : {&a, &b})
    for (int i = 0; i < 8; ++i) c.open(g.port(), acc->slow_read);
  CHECK(wait_until([&] { return statements.running() >= 16; }, std::chrono::seconds(30)));
  // And bodies that do not come, up to each account's connections.
  Connections held;
  for (const SlowAccount *acc : {&a, &b})
    for (int i = 0; i < 16; ++i)
      held.open(g.port(), post_head("/rest/v1/tag",
                                    "apikey: " + env("SUPABASE_ANON_KEY") + "\r\nAuthorization: Bearer " + acc->token + "\r\n", 1));
  // Past REST's part of the connections they are refused at once; their clients close.
  CHECK_MSG(wait_until([&] { return held.answered().size() >= 12; }, std::chrono::seconds(20)),
            std::to_string(held.answered().size()) + " of 12 refused");
  for (int fd : held.answered()) {
    std::string answer = receive(fd, 2000, 4096);
    CHECK_MSG(answer.rfind("HTTP/1.1 503", 0) == 0, answer.substr(0, 200));
    held.close_one(fd);
  }
  auto signin = timed([&] { return sign_in(g.url(), email); });
  std::printf("beside two accounts at their full share: sign-in %.0f ms\n", signin.second);
  held.close_all();
  c.close_all();
  CHECK(statements.cancel_all());
  Db().query("delete from auth.users where email = any($1::text[])", {"{" + a.email + "," + b.email + "," + email + "}"});
  check_prompt("sign-in", signin);
}

// Of the room for upload bodies on their way (here 8 MiB), one account takes
// at most a quarter, or one upload at the limit (1 MiB) if that is more: its
// next upload is refused, another account's is taken.
TEST(one_account_takes_at_most_its_share_of_the_upload_room) {
  OwnGateway g("upload_disk_limit=8388608\nupload_limit=1048576\n");
  Api own(g.url());
  json holder = sign_up(own, random_email("share")), other = sign_up(own, random_email("shareother"));
  std::string token = holder["access_token"], prefix = "img/share-" + random_suffix() + "-";
  constexpr std::size_t kLength = 1u << 20;
  auto head = [&](int i) {
    return post_head("/storage/v1/object/avatar/" + prefix + std::to_string(i) + ".png",
                     "apikey: " + env("SUPABASE_ANON_KEY") + "\r\nAuthorization: Bearer " + token + "\r\n", kLength,
                     "image/png");
  };
  std::string body(kLength, 'p');
  Connections held;
  for (int i = 0; i < 2; ++i) held.open(g.port(), head(i) + body.substr(1));
  CHECK(wait_until([&] { return g.unnamed_files() == 2; }, std::chrono::seconds(20)));
  std::string refused = receive(held.open(g.port(), head(2) + "PNG"), 10000);
  CHECK_MSG(refused.rfind("HTTP/1.1 503", 0) == 0 &&
                refused.find("Too many uploads are on their way at once") != std::string::npos,
            refused.substr(0, 300));
  std::string key = "img/share-" + random_suffix() + ".png";
  Resp taken = own.post("/storage/v1/object/avatar/" + key, body, {}, other["access_token"], "image/png");
  CHECK_MSG(taken.status == 200, std::to_string(taken.status) + " " + taken.body.substr(0, 200));
  held.close_all();
  Db db;
  db.query("delete from storage.objects where bucket_id = 'avatar' and (name = $1 or name like $2)", {key, prefix + "%"});
  db.query("delete from auth.users where id = any($1::uuid[])",
           {"{" + holder["user"]["id"].get<std::string>() + "," + other["user"]["id"].get<std::string>() + "}"});
}

int main() { return run_all({"SUPABASE_URL", "SUPABASE_ANON_KEY", "SUPABASE_SERVICE_KEY", "DATABASE_URL"}); }
