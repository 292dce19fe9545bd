// Figures for the local backend gateway (not a test):
//  1. simple REST reads per second over 8 concurrent keep-alive connections;
//  2. the contact list's own query on "contact_list_view" (the viewer's id as
//     filter, in the client's order: the alias's first 64 characters, the
//     alias, id and tag_id) for an account of 10,000 contacts with 2 tags each
//     (20,000 rows): the first page alone, the first page with the total, and
//     the whole fetch by offset pages, as the client read it before it paged
//     by key (total first, then the other pages at once over 6 connections,
//     the farthest first), and the pages one after another. bench/client
//     measures the client's own keyed fetch;
//  3. one GET of all 20,000 rows (a gateway started with --max-rows 20000 or
//     more; fewer rows otherwise), for the cost of one large answer.
// SUPABASE_URL picks the gateway; --gateway URL (repeatable) measures several
// gateways on one database instead, in turn, --rounds N times, so that they see
// the same load and the same seeded rows (README.md).
// Needs the environment of scripts/test.sh; seeds its own account and rows
// through DATABASE_URL and removes them afterwards.
//
//   gateway_bench [--other-accounts N] [--gateway URL]... [--rounds N] [--only TEXT]
//
// --only TEXT (repeatable) measures only the figures whose name holds a TEXT
// ("REST reads", "1,000", "20,000").
// --other-accounts N first fills the tables with N further accounts of the same
// size, as a hosted project holds many accounts. Every figure is printed with
// the machine's load average at the time.
#include "backend.h"
#include "common/bench_support.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using namespace gwtest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRuns = 7;
constexpr long kPageSize = 5000;  // what the client asks for; the server may cap it
std::vector<std::string> g_only;  // --only: the figures measured, by part of their name

bool wanted(const char *what) {
  return g_only.empty() || std::any_of(g_only.begin(), g_only.end(), [&](const std::string &part) {
           return std::string(what).find(part) != std::string::npos;
         });
}

double reads_per_second(const std::string &url, const std::string &token, int connections, std::chrono::seconds span) {
  std::atomic<long> ok{0}, bad{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < connections; ++t) {
    threads.emplace_back([&] {
      httplib::Client c(url);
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

// The contact list's query in the client's order, one page by offset.
std::string app_page(const std::string &uid, long offset, long limit) {
  std::string p = "/rest/v1/contact_list_view?select=*&user_id=eq." + uid +
                  "&order=sort_key.asc,alias.asc,id.asc,tag_id.asc&limit=" + std::to_string(limit);
  if (offset > 0) p += "&offset=" + std::to_string(offset);
  return p;
}

struct Page {
  long rows = -1;  // -1: failed
  long total = -1;
};

class Viewer {
 public:
  Viewer(std::string url, std::string token, std::string uid)
      : url_(std::move(url)), token_(std::move(token)), uid_(std::move(uid)) {}

  std::unique_ptr<httplib::Client> connection() const {
    auto c = std::make_unique<httplib::Client>(url_);
    c->set_keep_alive(true);
    c->set_tcp_nodelay(true);
    c->set_url_encode(false);
    return c;
  }

  Page page(httplib::Client &c, long offset, long limit, bool count) const {
    httplib::Headers h = {{"apikey", env("SUPABASE_ANON_KEY")}, {"Authorization", "Bearer " + token_}};
    if (count) h.emplace("Prefer", "count=exact");
    auto r = c.Get(app_page(uid_, offset, limit).c_str(), h);
    if (!r || (r->status != 200 && r->status != 206)) {
      std::printf("  page at %ld failed: %d %s\n", offset, r ? r->status : -1, r ? r->body.substr(0, 200).c_str() : "");
      return {};
    }
    // Rows and total from "Content-Range: 0-999/20000" ("*/0" when empty), so
    // that the figures hold the server's work and not a JSON reader's.
    Page p;
    std::string range = r->get_header_value("Content-Range");
    auto dash = range.find('-'), slash = range.find('/');
    if (slash == std::string::npos) return {};
    p.rows = dash == std::string::npos || dash > slash
                 ? 0
                 : std::stol(range.substr(dash + 1, slash - dash - 1)) - std::stol(range.substr(0, dash)) + 1;
    if (range.substr(slash + 1) != "*") p.total = std::stol(range.substr(slash + 1));
    return p;
  }

  // As the client: the first page with the total, then every other page (as
  // large as the first came) at once over `connections` connections, the
  // farthest first; the nearest asks for the total again.
  long whole_fetch(int connections, bool farthest_first = true) const {
    auto first_connection = connection();
    Page first = page(*first_connection, 0, kPageSize, true);
    if (first.rows <= 0 || first.total <= first.rows) return first.rows;
    const long step = first.rows;
    std::vector<long> offsets;
    for (long off = (first.total - 1) / step * step; off >= step; off -= step) offsets.push_back(off);
    if (!farthest_first) std::reverse(offsets.begin(), offsets.end());
    std::atomic<long> rows{first.rows};
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < connections; ++t) {
      threads.emplace_back([&] {
        auto c = connection();
        for (std::size_t i; (i = next.fetch_add(1)) < offsets.size();)
          rows += std::max(0L, page(*c, offsets[i], step, farthest_first && offsets[i] == step).rows);
      });
    }
    for (auto &t : threads) t.join();
    return rows.load();
  }

  // One page after the other until a short one.
  long sequential_fetch() const {
    auto c = connection();
    long rows = 0, step = 0;
    for (long offset = 0;;) {
      Page p = page(*c, offset, step ? step : kPageSize, false);
      if (p.rows < 0) return -1;
      rows += p.rows;
      if (!step) step = p.rows;
      if (p.rows == 0 || p.rows < step) break;
      offset += p.rows;
    }
    return rows;
  }

 private:
  std::string url_, token_, uid_;
};

// Runs fn kRuns times (after one warm-up) and prints min and median with the load.
void measure(const char *what, const std::function<long()> &fn, const char *goal) {
  if (!wanted(what)) return;
  fn();
  std::vector<double> ms;
  long rows = 0;
  for (int i = 0; i < kRuns; ++i) {
    auto start = Clock::now();
    rows = fn();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-62s %6ld rows  min %6.1f ms  median %6.1f ms  (%s; goal %s)\n", what, rows, ms.front(),
              ms[ms.size() / 2], benchsupport::loadText().c_str(), goal);
}

// Every figure of one gateway.
void measure_gateway(const std::string &url, const std::string &token, const std::string &uid) {
  if (wanted("REST reads")) {
    std::printf("REST reads, 8 connections, 3 s: ");
    reads_per_second(url, token, 8, std::chrono::seconds(1));  // warm-up
    const double rate = reads_per_second(url, token, 8, std::chrono::seconds(3));
    std::printf("%.0f reads/s  (%s; goal >= 2000)\n", rate, benchsupport::loadText().c_str());
  }

  const Viewer viewer(url, token, uid);
  auto keep = viewer.connection();
  // The page the client asks for first: as many rows as a hosted project answers by default.
  measure("first page of 1,000 rows", [&] { return viewer.page(*keep, 0, 1000, false).rows; }, "< 10 ms");
  measure("first page of the contact list, alone", [&] { return viewer.page(*keep, 0, kPageSize, false).rows; },
          "-");
  measure("first page with the total", [&] { return viewer.page(*keep, 0, kPageSize, true).rows; }, "-");
  measure("whole fetch by offset pages (total, then 6 at once)", [&] { return viewer.whole_fetch(6); },
          "< 200 ms");
  measure("the same with the later pages in offset order", [&] { return viewer.whole_fetch(6, false); }, "-");
  measure("whole fetch, pages one after another", [&] { return viewer.sequential_fetch(); }, "-");
  measure("one GET of all 20,000 rows (--max-rows 20000)", [&] { return viewer.page(*keep, 0, 20000, false).rows; },
          "-");
}

// The gateways of --gateway (SUPABASE_URL without one) and the --rounds.
std::vector<std::string> gateways_option(int argc, char **argv) {
  std::vector<std::string> urls;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--gateway") urls.emplace_back(argv[i + 1]);
  if (urls.empty()) urls.push_back(env("SUPABASE_URL"));
  return urls;
}

std::vector<std::string> only_option(int argc, char **argv) {
  std::vector<std::string> parts;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--only") parts.emplace_back(argv[i + 1]);
  return parts;
}

int rounds_option(int argc, char **argv) {
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--rounds") return std::max(1, std::atoi(argv[i + 1]));
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  for (const char *v : {"SUPABASE_URL", "SUPABASE_ANON_KEY", "DATABASE_URL"}) {
    if (env(v).empty()) {
      std::printf("gateway_bench: %s is not set; run it under scripts/test.sh or source DATA_DIR/env\n", v);
      return 0;
    }
  }
  const int others = benchsupport::otherAccountsOption(argc, argv);
  const std::vector<std::string> gateways = gateways_option(argc, argv);
  const int rounds = rounds_option(argc, argv);
  g_only = only_option(argc, argv);
  const std::string filler = benchsupport::fillerTag();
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
    if (others > 0) {
      auto start = Clock::now();
      db.exec(benchsupport::fillAccountsSql(others, filler, env("SUPABASE_URL") + "/storage/v1/object/public/avatar/img/default.png"));
      std::printf("filled the tables with %d further accounts of 10,000 contacts x 2 tags in %.1f s\n", others,
                  std::chrono::duration<double>(Clock::now() - start).count());
    }
    db.exec(benchsupport::settleTablesSql());
    std::printf("accounts of this size in the tables: %d\n", others + 1);

    for (int round = 1; round <= rounds; ++round) {
      for (const auto &url : gateways) {
        if (gateways.size() > 1 || rounds > 1) std::printf("--- round %d, %s\n", round, url.c_str());
        measure_gateway(url, token, uid);
      }
    }
  } catch (const std::exception &e) {
    std::printf("gateway_bench failed: %s\n", e.what());
  }
  try {
    if (others > 0) db.exec(benchsupport::removeAccountsSql(filler));
    db.query("delete from public.contact c using public.book b where c.book_id = b.id and b.user_id = $1", {uid});
    db.query("delete from auth.users where id = $1", {uid});
  } catch (const std::exception &e) {
    std::printf("gateway_bench: clean-up failed: %s\n", e.what());
  }
  return 0;
}
