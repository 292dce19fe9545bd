// Figures for the local backend gateway (not a test):
//  1. simple REST reads per second over 8 concurrent keep-alive connections;
//  2. the time to page through "contact_list_view" for 10,000 contacts with
//     2 tags each (20,000 rows, 1000 per page, as the clients page).
// Needs the environment of scripts/test.sh; seeds its own account and rows
// through DATABASE_URL and removes them afterwards.
#include "backend.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace gwtest;
using Clock = std::chrono::steady_clock;

namespace {

double reads_per_second(const std::string &token, int connections, std::chrono::seconds span) {
  std::atomic<long> ok{0}, bad{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < connections; ++t) {
    threads.emplace_back([&] {
      httplib::Client c(env("SUPABASE_URL"));
      c.set_keep_alive(true);
      c.set_tcp_nodelay(true);
      httplib::Headers h = {{"apikey", env("SUPABASE_ANON_KEY")}, {"Authorization", "Bearer " + token}};
      while (!stop) {
        auto r = c.Get("/rest/v1/settings?select=*&name=eq.CURRENT_VERSION", h);
        (r && r->status == 200 ? ok : bad)++;
      }
    });
  }
  auto start = Clock::now();
  std::this_thread::sleep_for(span);
  stop = true;
  for (auto &t : threads) t.join();
  double secs = std::chrono::duration<double>(Clock::now() - start).count();
  if (bad) std::printf("  (%ld failed reads)\n", bad.load());
  return double(ok) / secs;
}

// One pass over the view, page by page; returns {rows, milliseconds}.
std::pair<long, double> page_through(const std::string &token, const std::string &book) {
  httplib::Client c(env("SUPABASE_URL"));
  c.set_keep_alive(true);
  c.set_tcp_nodelay(true);
  c.set_url_encode(false);
  httplib::Headers h = {{"apikey", env("SUPABASE_ANON_KEY")}, {"Authorization", "Bearer " + token}};
  long rows = 0;
  auto start = Clock::now();
  for (int offset = 0;; offset += 1000) {
    auto r = c.Get(("/rest/v1/contact_list_view?select=*&book_id=eq." + book +
                    "&order=id.asc,tag_id.asc&offset=" + std::to_string(offset) + "&limit=1000")
                       .c_str(),
                   h);
    if (!r || r->status != 200) {
      std::printf("  page at %d failed: %d %s\n", offset, r ? r->status : -1, r ? r->body.substr(0, 200).c_str() : "");
      break;
    }
    auto n = long(json::parse(r->body).size());
    rows += n;
    if (n < 1000) break;
  }
  return {rows, std::chrono::duration<double, std::milli>(Clock::now() - start).count()};
}

// As the app's client pages: the first page asks for the total
// (Prefer: count=exact), the remaining pages are fetched concurrently.
std::pair<long, double> page_concurrently(const std::string &token, const std::string &book, int connections) {
  httplib::Headers h = {{"apikey", env("SUPABASE_ANON_KEY")}, {"Authorization", "Bearer " + token}};
  auto page = [&](httplib::Client &c, long offset, bool count) -> std::pair<long, long> {
    httplib::Headers hh = h;
    if (count) hh.emplace("Prefer", "count=exact");
    auto r = c.Get(("/rest/v1/contact_list_view?select=*&book_id=eq." + book + "&order=id.asc,tag_id.asc&offset=" +
                    std::to_string(offset) + "&limit=1000")
                       .c_str(),
                   hh);
    if (!r || (r->status != 200 && r->status != 206)) return {0, 0};
    std::string range = r->get_header_value("Content-Range");
    long total = count ? std::stol(range.substr(range.find('/') + 1)) : 0;
    return {long(json::parse(r->body).size()), total};
  };
  auto start = Clock::now();
  httplib::Client first(env("SUPABASE_URL"));
  first.set_url_encode(false);
  auto [n0, total] = page(first, 0, true);
  std::atomic<long> rows{n0};
  std::atomic<long> next{1000};
  std::vector<std::thread> threads;
  for (int t = 0; t < connections; ++t) {
    threads.emplace_back([&] {
      httplib::Client c(env("SUPABASE_URL"));
      c.set_keep_alive(true);
      c.set_tcp_nodelay(true);
      c.set_url_encode(false);
      for (long off; (off = next.fetch_add(1000)) < total;) rows += page(c, off, false).first;
    });
  }
  for (auto &t : threads) t.join();
  return {rows.load(), std::chrono::duration<double, std::milli>(Clock::now() - start).count()};
}

}  // namespace

int main() {
  for (const char *v : {"SUPABASE_URL", "SUPABASE_ANON_KEY", "DATABASE_URL"}) {
    if (env(v).empty()) {
      std::printf("gateway_bench: %s is not set; run it under scripts/test.sh or source DATA_DIR/env\n", v);
      return 0;
    }
  }
  Api api(env("SUPABASE_URL"));
  json session = sign_up(api, random_email("bench"));
  std::string token = session["access_token"], uid = session["user"]["id"];
  Db db;
  try {
    std::string book = db.scalar("insert into public.book (user_id, name) values ($1, 'bench') returning id", {uid});
    db.query("insert into public.contact (cid, alias, book_id) select 100000 + g, 'Contact ' || g, $1::bigint "
             "from generate_series(1, 10000) g",
             {book});
    db.query("insert into public.tag (user_id, name) values ($1, 'bench-a'), ($1, 'bench-b')", {uid});
    db.query("insert into public.tag_contact (tag_id, contact_id) select t.id, c.id from public.tag t "
             "cross join public.contact c where t.user_id = $1 and c.book_id = $2::bigint",
             {uid, book});
    db.exec("analyze public.contact; analyze public.tag_contact; analyze public.tag");

    std::printf("REST reads, 8 connections, 3 s: ");
    std::fflush(stdout);
    reads_per_second(token, 8, std::chrono::seconds(1));  // warm-up
    std::printf("%.0f reads/s (goal >= 2000)\n", reads_per_second(token, 8, std::chrono::seconds(3)));

    std::vector<double> times;
    long rows = 0;
    for (int i = 0; i < 5; ++i) {
      auto [n, ms] = page_through(token, book);
      rows = n;
      times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("contact_list_view, 10,000 contacts x 2 tags: %ld rows in %.0f ms (median of 5, best %.0f ms; "
                "goal 20,000 rows < 400 ms)\n",
                rows, times[2], times[0]);
    times.clear();
    for (int i = 0; i < 5; ++i) {
      auto [n, ms] = page_concurrently(token, book, 4);
      rows = n;
      times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("  same, total first then 4 pages at a time: %ld rows in %.0f ms (median of 5, best %.0f ms)\n", rows,
                times[2], times[0]);
  } catch (const std::exception &e) {
    std::printf("gateway_bench failed: %s\n", e.what());
  }
  db.query("delete from auth.users where id = $1", {uid});
  return 0;
}
