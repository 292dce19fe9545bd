/*
 * TEST registers each case before main runs: it declares the function, builds a static Registrar
 * whose constructor appends the name and function to the one vector cases() holds, then opens the
 * body. run_all walks that vector in registration order and turns any exception a case throws into
 * a FAIL line. The CHECK macros report through fail, which throws Failure with file and line, so a
 * failing check ends only its own case.
 */
#pragma once
// A small test harness for the gateway's protocol tests: TEST cases, CHECK
// assertions that print both sides, and a skip (exit code 77) when the
// backend's environment is not set.

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace gwtest {

// Deriving from std::runtime_error lets run_all's catch of std::exception report it like any other
// error a case throws.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Case {
  std::string name;
  std::function<void()> fn;
};

// A function-local static, so Registrar constructors running in static initializers can append to
// it without depending on the order in which globals are initialized.
inline std::vector<Case> &cases() {
  static std::vector<Case> c;
  return c;
}

struct Registrar {
  Registrar(const char *name, std::function<void()> fn) { cases().push_back({name, std::move(fn)}); }
};

// A JSON value prints compactly through dump() and anything else through its operator<<, which
// every CHECK_EQ operand must therefore have.
template <typename T>
std::string show(const T &v) {
  std::ostringstream os;
  if constexpr (std::is_same_v<T, nlohmann::json>) os << v.dump();
  else os << v;
  return os.str();
}

[[noreturn]] inline void fail(const char *file, int line, const std::string &what) {
  throw Failure(std::string(file) + ":" + std::to_string(line) + ": " + what);
}

inline std::string env(const char *name) {
  const char *v = std::getenv(name);
  return v ? v : "";
}

// Runs every case; with `needs` naming environment variables, skips (77) when one is unset.
inline int run_all(std::initializer_list<const char *> needs, const std::function<void()> &before = {},
                   const std::function<void()> &after = {}) {
  // A server may answer and close before a large body is sent: a write error, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  for (const char *n : needs) {
    if (env(n).empty()) {
      std::cout << "SKIP: " << n << " is not set (run through scripts/test.sh)\n";
      return 77;
    }
  }
  // Built after the skip check and before setup, so cleanup runs after a setup failure and after
  // the cases, but not on a skip; an exception it throws is printed rather than leaving the
  // destructor.
  struct After {
    const std::function<void()> &f;
    ~After() {
      try {
        if (f) f();
      } catch (const std::exception &e) {
        std::cout << "cleanup failed: " << e.what() << "\n";
      }
    }
  } cleanup{after};
  try {
    if (before) before();
  } catch (const std::exception &e) {
    std::cout << "FAIL setup: " << e.what() << "\n";
    return 1;
  }
  int failed = 0;
  for (const auto &c : cases()) {
    try {
      c.fn();
      std::cout << "PASS " << c.name << "\n";
    } catch (const std::exception &e) {
      ++failed;
      std::cout << "FAIL " << c.name << ": " << e.what() << "\n";
    }
  }
  // The passed count is the total less the failures, e.g. 12 cases with 3 failures print 9 passed,
  // 3 failed, and any failure makes the exit code 1.
  std::cout << cases().size() - std::size_t(failed) << " passed, " << failed << " failed\n";
  return failed ? 1 : 0;
}

}  // namespace gwtest

#define GW_CAT2(a, b) a##b
#define GW_CAT(a, b) GW_CAT2(a, b)
// The forward declaration lets the Registrar take the function's address before its body, which
// follows the macro; the registrar is named reg_<name>, so test names must be unique within a
// file.
#define TEST(name)                                                   \
  static void name();                                                \
  static gwtest::Registrar GW_CAT(reg_, name)(#name, name);          \
  static void name()

#define CHECK(cond)                                                  \
  do {                                                               \
    if (!(cond)) gwtest::fail(__FILE__, __LINE__, "CHECK(" #cond ")"); \
  } while (0)

// Each operand is evaluated once into a local, so side effects in a or b happen once and both
// values can be printed when they differ.
#define CHECK_EQ(a, b)                                                                                     \
  do {                                                                                                     \
    const auto gw_a = (a);                                                                                   \
    const auto gw_b = (b);                                                                                   \
    if (!(gw_a == gw_b))                                                                                   \
      gwtest::fail(__FILE__, __LINE__,                                                                     \
                   std::string(#a " == " #b ": ") + gwtest::show(gw_a) + " != " + gwtest::show(gw_b));     \
  } while (0)

#define CHECK_MSG(cond, msg)                                         \
  do {                                                               \
    if (!(cond)) gwtest::fail(__FILE__, __LINE__, std::string("CHECK(" #cond ") ") + (msg)); \
  } while (0)
