// 32 connections x 30 s of mixed reads and writes against SUPABASE_URL (run
// with the environment scripts/test.sh or localbackend/start.sh writes):
//
//   gateway_load_bench [connections] [seconds]
//
// Each connection signs up its own account, then adds tags and reads its list
// in turn. Afterwards the tags in the database are compared with the writes the
// gateway acknowledged. Prints requests per second, errors, lost writes and the
// gateway's resident memory (found through its listening port in /proc).
#include "backend.h"
#include "gateway_process.h"

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

using namespace gwtest;
using gwbench::listener_pid;
using gwbench::rss_mb;

int main(int argc, char **argv) {
  if (env("SUPABASE_URL").empty() || env("DATABASE_URL").empty()) {
    std::printf("SKIP: run with the local backend's environment\n");
    return 77;
  }
  int connections = argc > 1 ? std::atoi(argv[1]) : 32;
  int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
  std::string url = env("SUPABASE_URL");
  int pid = listener_pid(std::stoi(url.substr(url.rfind(':') + 1)));
  double idle = pid > 0 ? rss_mb(pid) : 0;

  std::atomic<long> reads{0}, writes{0}, errors{0};
  std::atomic<double> peak{idle};
  std::atomic<bool> stop{false};
  std::vector<long> acknowledged(std::size_t(connections), 0);
  std::vector<std::thread> threads;
  std::string prefix = "load-" + random_suffix();
  for (int t = 0; t < connections; ++t) {
    threads.emplace_back([&, t] {
      try {
        Api a(url);
        json s = sign_up(a, random_email("load"));
        std::string token = s["access_token"];
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (long i = 0; std::chrono::steady_clock::now() < end; ++i) {
          if (i % 2 == 0) {
            Resp w = a.post("/rest/v1/tag", json{{"name", prefix + "-" + std::to_string(t) + "-" + std::to_string(i)}}.dump(),
                            {{"Prefer", "return=minimal"}}, token);
            if (w.status == 201) ++acknowledged[std::size_t(t)], ++writes;
            else ++errors;
          } else {
            Resp r = a.get("/rest/v1/tag?select=id,name&order=id.desc&limit=20", {}, token);
            if (r.status == 200) ++reads;
            else ++errors;
          }
        }
      } catch (const std::exception &e) {
        std::printf("connection %d: %s\n", t, e.what());
        ++errors;
      }
    });
  }
  std::thread sampler([&] {
    while (!stop) {
      if (pid > 0) peak = std::max(peak.load(), rss_mb(pid));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  for (auto &th : threads) th.join();
  stop = true;
  sampler.join();

  Db db;
  long stored = std::stol(db.scalar("select count(*) from public.tag where name like $1", {prefix + "-%"}));
  long acked = 0;
  for (long n : acknowledged) acked += n;
  db.exec("delete from public.tag where name like '" + prefix + "-%'");
  std::printf("%d connections x %d s: %.0f requests/s (%ld reads, %ld writes), %ld errors, %ld acknowledged writes, "
              "%ld stored, %ld lost\n",
              connections, seconds, double(reads + writes) / seconds, reads.load(), writes.load(), errors.load(), acked,
              stored, acked > stored ? acked - stored : 0);
  if (pid > 0)
    std::printf("gateway resident memory: %.1f MB idle, %.1f MB at most, %.1f MB after\n", idle, peak.load(), rss_mb(pid));
  return errors == 0 && stored == acked ? 0 : 1;
}
