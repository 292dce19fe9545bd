// What the contact's sort key costs a write (not a test): 10,000 contacts
// inserted by one SQL statement and by one REST request (a JSON array, as an
// import sends them), into several local backends in turn, round after round,
// so that every schema sees the same load. Each backend is named by the env
// file its start.sh wrote:
//
//   bench_key_writes [--rounds N] [--names ascii,polish,mixed] LABEL=DATA_DIR/env ...
//
// Names: "ascii" ("Warehouse 42 north", one byte a character, as most names
// are), "polish" (every name with Polish letters: "Łódź 42 Serwer główny") and
// "mixed" (every third name Polish). Each round signs up a new account with a
// book; the rows are removed (and the table vacuumed) after each insert, so
// that every insert meets the same table. Prints the minimum and the median of
// each backend's inserts, its ratio to the first backend's, and the load.
#include "backend.h"
#include "common/bench_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

using namespace gwtest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kContacts = 10'000;

struct Backend {
  std::string label;
  std::map<std::string, std::string> env;
};

std::map<std::string, std::string> readEnv(const std::string &path) {
  std::ifstream f(path);
  if (!f) throw Failure("cannot read " + path);
  std::map<std::string, std::string> env;
  for (std::string line; std::getline(f, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) env[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return env;
}

// The SQL expression of name number g (an integer column "g").
std::string nameSql(const std::string &names) {
  const std::string ascii =
      "(array['Contact','Server','Office','Warehouse','Pharmacy','Desk'])[1 + g % 6] || ' ' || g || ' ' || "
      "(array['north','East wing','room 12','backup','main'])[1 + g % 5]";
  const std::string polish =
      "(array['Łódź','Żółw','Ćwiczenia','Gdańsk','Śródmieście','Apteka Źródło','Biuro Wrocław'])[1 + g % 7] || ' ' "
      "|| g || ' ' || (array['północ','Serwer główny','pokój 12','zapas','Kraków'])[1 + g % 5]";
  if (names == "ascii") return ascii;
  if (names == "polish") return polish;
  return "case when g % 3 = 0 then " + polish + " else " + ascii + " end";
}

double ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One backend's account, book and connection.
class Target {
 public:
  explicit Target(const Backend &b) : api_(b.env.at("SUPABASE_URL"), b.env.at("SUPABASE_ANON_KEY")) {
    setenv("DATABASE_URL", b.env.at("DATABASE_URL").c_str(), 1);
    db_ = std::make_unique<Db>();
    json session = sign_up(api_, random_email("keys"));
    token_ = session["access_token"];
    uid_ = session["user"]["id"];
    book_ = db_->scalar("insert into public.book (user_id, name, \"default\") values ($1, 'Keys', true) returning id",
                        {uid_});
  }
  ~Target() {
    try {
      db_->exec("delete from public.contact where book_id = " + book_);
      db_->exec("delete from auth.users where id = '" + uid_ + "'");
    } catch (...) {
    }
  }

  // The names, made before the clock starts.
  void prepare(const std::string &names) {
    db_->exec("drop table if exists pg_temp.names");
    db_->exec("create temp table names as select g, " + nameSql(names) + " as alias from generate_series(1, " +
              std::to_string(kContacts) + ") g");
    json rows = json::array();
    for (const auto &r : db_->query("select g, alias from pg_temp.names order by g"))
      rows.push_back({{"cid", 500000000 + std::stol(*r[0])}, {"alias", *r[1]}, {"book_id", std::stol(book_)}});
    body_ = rows.dump();
  }

  double sqlInsert() {
    const auto start = Clock::now();
    db_->exec("insert into public.contact (cid, alias, book_id) select g, alias, " + book_ + " from pg_temp.names");
    const double t = ms(start);
    clear();
    return t;
  }

  double restInsert() {
    const auto start = Clock::now();
    Resp r = api_.post("/rest/v1/contact", body_, {{"Prefer", "return=minimal"}}, token_);
    const double t = ms(start);
    if (r.status != 201) throw Failure("REST insert: " + std::to_string(r.status) + " " + r.body.substr(0, 300));
    clear();
    return t;
  }

 private:
  void clear() {
    db_->exec("delete from public.contact where book_id = " + book_);
    db_->exec("vacuum public.contact");
  }

  Api api_;
  std::unique_ptr<Db> db_;
  std::string token_, uid_, book_, body_;
};

}  // namespace

int main(int argc, char **argv) {
  int rounds = 5;
  std::vector<std::string> nameSets{"ascii", "polish", "mixed"};
  std::vector<Backend> backends;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else if (a == "--names" && i + 1 < argc) {
      nameSets.clear();
      std::stringstream s(argv[++i]);
      for (std::string n; std::getline(s, n, ',');) nameSets.push_back(n);
    } else if (const auto eq = a.find('='); eq != std::string::npos) {
      backends.push_back({a.substr(0, eq), readEnv(a.substr(eq + 1))});
    } else {
      std::fprintf(stderr, "usage: bench_key_writes [--rounds N] [--names ascii,polish,mixed] LABEL=ENV_FILE ...\n");
      return 2;
    }
  }
  if (backends.empty()) {
    std::fprintf(stderr, "name at least one backend: LABEL=DATA_DIR/env\n");
    return 2;
  }
  try {
    std::printf("%d contacts an insert, %d rounds, %s at the start\n", kContacts, rounds,
                benchsupport::loadText().c_str());
    std::vector<std::unique_ptr<Target>> targets;
    for (const auto &b : backends) targets.push_back(std::make_unique<Target>(b));
    for (const auto &names : nameSets) {
      for (auto &t : targets) t->prepare(names);
      std::vector<std::vector<double>> sqlMs(targets.size()), restMs(targets.size());
      for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < targets.size(); ++i) sqlMs[i].push_back(targets[i]->sqlInsert());
        for (size_t i = 0; i < targets.size(); ++i) restMs[i].push_back(targets[i]->restInsert());
      }
      std::printf("\nnames %s (%s)\n", names.c_str(), benchsupport::loadText().c_str());
      std::printf("  %-12s %24s %24s\n", "backend", "SQL min / median ms", "REST min / median ms");
      for (size_t i = 0; i < targets.size(); ++i) {
        const double sMin = *std::min_element(sqlMs[i].begin(), sqlMs[i].end());
        const double rMin = *std::min_element(restMs[i].begin(), restMs[i].end());
        const double s0 = *std::min_element(sqlMs[0].begin(), sqlMs[0].end());
        const double r0 = *std::min_element(restMs[0].begin(), restMs[0].end());
        std::printf("  %-12s %9.1f / %7.1f (%.2fx) %9.1f / %7.1f (%.2fx)\n", backends[i].label.c_str(), sMin,
                    median(sqlMs[i]), sMin / s0, rMin, median(restMs[i]), rMin / r0);
      }
    }
    std::printf("\n%s at the end\n", benchsupport::loadText().c_str());
  } catch (const std::exception &e) {
    std::fprintf(stderr, "bench_key_writes: %s\n", e.what());
    return 1;
  }
  return 0;
}
