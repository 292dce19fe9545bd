// Bad input at the HTTP level and under load: malformed and oversized
// requests get a 4xx, the gateway keeps answering, and failing requests do not
// leak database connections.
#include "backend.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>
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
  std::string many = "GET /rest/v1/settings HTTP/1.1\r\nHost: x\r\napikey: " + key + "\r\n";
  for (int i = 0; i < 300; ++i) many += "X-Line-" + std::to_string(i) + ": v\r\n";
  std::string lines = answer_to(many + "\r\n");
  CHECK_MSG(lines.rfind("HTTP/1.1 431", 0) == 0, lines.substr(0, 80));
  CHECK(alive());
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

int main() { return run_all({"SUPABASE_URL", "SUPABASE_ANON_KEY", "SUPABASE_SERVICE_KEY", "DATABASE_URL"}); }
