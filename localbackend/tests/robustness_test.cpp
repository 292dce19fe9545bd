// Bad input at the HTTP level and under load: malformed and oversized
// requests get a 4xx, the gateway keeps answering, and failing requests do not
// leak database connections.
#include "backend.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace gwtest;

namespace {

Api &api() {
  static Api a(env("SUPABASE_URL"));
  return a;
}

int port_of(const std::string &url) { return std::stoi(url.substr(url.rfind(':') + 1)); }

// Sends raw bytes and returns what comes back until the server closes or 3 s pass.
std::string raw_exchange(const std::string &bytes) {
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
  shutdown(fd, SHUT_WR);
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
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 12; ++t) {
    threads.emplace_back([&] {
      try {
        Api a(env("SUPABASE_URL"));
        json s = sign_up(a, random_email("par"));
        for (int i = 0; i < 10; ++i)
          if (a.get("/rest/v1/user?select=id", {}, s["access_token"]).status != 200) ++failures;
      } catch (const std::exception &) {
        ++failures;
      }
    });
  }
  for (auto &t : threads) t.join();
  CHECK_EQ(failures.load(), 0);
}

int main() { return run_all({"SUPABASE_URL", "SUPABASE_ANON_KEY", "SUPABASE_SERVICE_KEY", "DATABASE_URL"}); }
