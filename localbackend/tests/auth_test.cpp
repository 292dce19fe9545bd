// The auth service against the running gateways: sessions and their tokens,
// error bodies and the API-version header, weak passwords, refresh-token
// rotation and reuse, sign-out, and the three e-mail-confirmation paths
// (implicit link, PKCE code, password recovery) through the outbox.
#include "backend.h"

#include "crypto.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

using namespace gwtest;
namespace fs = std::filesystem;

namespace {

Api &auth() {
  static Api a(env("SUPABASE_URL"));
  return a;
}

Api &confirming() {
  static Api a(env("SUPABASE_CONFIRM_URL"));
  return a;
}

const httplib::Headers kV2024 = {{"X-Supabase-Api-Version", "2024-01-01"}};

Resp sign_in(Api &api, const std::string &email, const std::string &password, httplib::Headers h = {}) {
  return api.post("/auth/v1/token?grant_type=password", json{{"email", email}, {"password", password}}.dump(), h);
}

Resp refresh(const std::string &token, Api &api = auth()) {
  return api.post("/auth/v1/token?grant_type=refresh_token", json{{"refresh_token", token}}.dump());
}

using Clock = std::chrono::steady_clock;

bool wait_until(const std::function<bool()> &done, std::chrono::seconds limit = std::chrono::seconds(60)) {
  auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The sessions of an account, each refreshing its tokens on a thread of its
// own, over and over, until stopped or refused.
class Refreshers {
 public:
  explicit Refreshers(std::vector<json> sessions) : latest_(std::move(sessions)), refreshed_(latest_.size()) {
    for (std::size_t i = 0; i < latest_.size(); ++i) threads_.emplace_back([this, i] { run(i); });
  }
  ~Refreshers() { stop(); }
  // Every session has refreshed at least once.
  bool all_running() {
    return wait_until([&] {
      for (const auto &n : refreshed_)
        if (n == 0) return false;
      return true;
    });
  }
  // The newest tokens each session got.
  std::vector<json> stop() {
    stop_ = true;
    for (auto &t : threads_)
      if (t.joinable()) t.join();
    return latest_;
  }

 private:
  void run(std::size_t i) {
    std::string token;
    {
      std::lock_guard lock(mutex_);
      token = latest_[i]["refresh_token"];
    }
    while (!stop_) {
      Resp r = refresh(token);
      if (r.status == 400) return;  // the session ended
      if (r.status != 200) continue;
      std::lock_guard lock(mutex_);
      latest_[i] = r.j();
      token = latest_[i]["refresh_token"];
      ++refreshed_[i];
    }
  }

  std::mutex mutex_;
  std::vector<json> latest_;
  std::vector<std::atomic<int>> refreshed_;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// A session that ended answers neither a refresh nor GET /user.
void check_ended(const json &session, const std::string &what) {
  Resp r = refresh(session["refresh_token"]);
  CHECK_MSG(r.status == 400, what + ": refresh " + std::to_string(r.status) + " " + r.body);
  Resp me = auth().get("/auth/v1/user", {}, session["access_token"]);
  CHECK_MSG(me.status == 403, what + ": user " + std::to_string(me.status) + " " + me.body);
}

// A gateway of the test's own on the suite's database, with settings of its own.
class OwnGateway {
 public:
  explicit OwnGateway(const std::vector<std::string> &settings) {
    for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) start(settings, unused_port());
    if (pid_ < 0) throw Failure("the test's own gateway did not start");
  }
  ~OwnGateway() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:

  void start(std::vector<std::string> settings, int port) {
    std::string outbox = env("OUTBOX_DIR");
    std::string config = outbox.substr(0, outbox.rfind('/')) + "/config";
    std::vector<std::string> args = {VORLUNE_GATEWAY, "--config", config, "--port", std::to_string(port)};
    args.insert(args.end(), settings.begin(), settings.end());
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      std::vector<char *> argv;
      for (auto &a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(VORLUNE_GATEWAY, argv.data());
      _exit(127);
    }
    Api api("http://127.0.0.1:" + std::to_string(port));
    bool exited = false;
    bool up = wait_until([&] {
      if (waitpid(pid, nullptr, WNOHANG) == pid) return exited = true;
      return api.get("/auth/v1/health").status == 200;
    });
    if (up && !exited) {
      pid_ = pid;
      port_ = port;
    } else if (!exited) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  pid_t pid_ = -1;
  int port_ = 0;
};

// The newest mail of one kind to an address; waits a little for the file.
json mail_to(const std::string &email, const std::string &type) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    json best;
    std::string best_name;
    for (const auto &e : fs::directory_iterator(env("OUTBOX_DIR"))) {
      if (e.path().extension() != ".json") continue;
      std::ifstream in(e.path());
      json m = json::parse(in, nullptr, false);
      if (m.is_object() && m.value("to", "") == email && m.value("type", "") == type &&
          e.path().filename().string() > best_name) {
        best = m;
        best_name = e.path().filename().string();
      }
    }
    if (!best.is_null()) return best;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  throw Failure("no " + type + " mail to " + email);
}

// Follows a mail link without following the redirect: path+query of the link, the Location.
std::string follow(const std::string &link) {
  auto p = link.find("/auth/v1/verify");
  CHECK(p != std::string::npos);
  Api open(link.substr(0, p));
  open.send_apikey = false;
  Resp r = open.get(link.substr(p), {}, "-");
  CHECK_EQ(r.status, 303);
  return r.header("Location");
}

std::string param_of(const std::string &url, const std::string &name) {
  for (char sep : {'?', '&', '#'}) {
    auto p = url.find(std::string(1, sep) + name + "=");
    if (p != std::string::npos) {
      p += name.size() + 2;
      return url.substr(p, url.find_first_of("&#", p) - p);
    }
  }
  return {};
}

std::string challenge_of(const std::string &verifier) { return lb::base64url_encode(lb::sha256(verifier)); }

}  // namespace

TEST(sign_up_returns_a_session_with_the_hosted_claims) {
  std::string email = random_email();
  json s = sign_up(auth(), email);
  CHECK_EQ(s["token_type"], "bearer");
  CHECK(s["expires_in"].get<long long>() > 0);
  CHECK(s["expires_at"].is_number());
  CHECK(s["refresh_token"].is_string());
  json u = s["user"];
  CHECK_EQ(u["email"], email);
  CHECK_EQ(u["aud"], "authenticated");
  CHECK_EQ(u["role"], "authenticated");
  CHECK(u.contains("last_sign_in_at"));
  CHECK(u.contains("email_confirmed_at"));
  CHECK_EQ(u["identities"].size(), 1u);
  CHECK_EQ(u["app_metadata"]["provider"], "email");
  json c = jwt_payload(s["access_token"]);
  CHECK_EQ(c["sub"], u["id"]);
  CHECK_EQ(c["aud"], "authenticated");
  CHECK_EQ(c["role"], "authenticated");
  CHECK_EQ(c["email"], email);
  CHECK_EQ(c["aal"], "aal1");
  CHECK_EQ(c["is_anonymous"], false);
  CHECK(c["session_id"].is_string());
  CHECK_EQ(c["amr"][0]["method"], "password");
  CHECK_EQ(c["exp"].get<long long>() - c["iat"].get<long long>(), s["expires_in"].get<long long>());
  CHECK_EQ(c["exp"], s["expires_at"]);
  Resp me = auth().get("/auth/v1/user", {}, s["access_token"]);
  CHECK_EQ(me.status, 200);
  CHECK_EQ(me.j()["id"], u["id"]);
}

TEST(error_bodies_follow_the_api_version_header) {
  std::string email = random_email();
  sign_up(auth(), email);
  std::string body = json{{"email", email}, {"password", "secret-pass-1"}}.dump();
  Resp v2024 = auth().post("/auth/v1/signup", body, kV2024);
  CHECK_EQ(v2024.status, 422);
  CHECK_EQ(v2024.j(), json({{"code", "user_already_exists"}, {"message", "User already registered"}}));
  CHECK_EQ(v2024.header("X-Supabase-Api-Version"), "2024-01-01");
  CHECK_EQ(v2024.header("x-sb-error-code"), "user_already_exists");
  Resp legacy = auth().post("/auth/v1/signup", body);
  CHECK_EQ(legacy.status, 422);
  CHECK_EQ(legacy.j()["code"], 422);
  CHECK_EQ(legacy.j()["error_code"], "user_already_exists");
  CHECK_EQ(legacy.j()["msg"], "User already registered");
  CHECK_EQ(legacy.header("X-Supabase-Api-Version"), "");
  // Successful answers echo the header too.
  CHECK_EQ(sign_in(auth(), email, "secret-pass-1", kV2024).header("X-Supabase-Api-Version"), "2024-01-01");
}

TEST(sign_up_input_checks) {
  struct Case {
    std::string email, password;
    int status;
    std::string code, message;
  };
  std::vector<Case> cases = {
      {random_email(), "12345", 422, "weak_password", "Password should be at least 6 characters."},
      {random_email(), std::string(73, 'x'), 400, "validation_failed", "Password cannot be longer than 72 characters"},
      {"not-an-address", "secret-pass-1", 400, "validation_failed", "Unable to validate email address: invalid format"},
      {"a@b@c", "secret-pass-1", 400, "validation_failed", "Unable to validate email address: invalid format"},
      {"", "secret-pass-1", 400, "validation_failed", "To signup, please provide your email"},
      {random_email(), "", 422, "validation_failed", "Signup requires a valid password"},
      // The password was hashed only up to a NUL: "secret-pass-1" alone would have signed in.
      {random_email(), std::string("secret-pass-1\0tail", 18), 400, "validation_failed",
       "The field password cannot contain a NUL character"},
  };
  for (const auto &c : cases) {
    Resp r = auth().post("/auth/v1/signup", json{{"email", c.email}, {"password", c.password}}.dump(), kV2024);
    CHECK_MSG(r.status == c.status, c.email + " -> " + r.body);
    CHECK_EQ(r.j()["code"], c.code);
    CHECK_EQ(r.j()["message"], c.message);
    if (c.code == "weak_password") CHECK_EQ(r.j()["weak_password"]["reasons"], json::array({"length"}));
  }
  Resp nul_data = auth().post("/auth/v1/signup",
                              R"({"email":")" + random_email() + R"(","password":"secret-pass-1","data":{"a":"x\u0000y"}})", kV2024);
  CHECK_EQ(nul_data.status, 400);
  CHECK_EQ(nul_data.j()["code"], "validation_failed");
  Resp bad_json = auth().post("/auth/v1/signup", "{oops", kV2024);
  CHECK_EQ(bad_json.status, 400);
  CHECK_EQ(bad_json.j()["code"], "bad_json");
}

TEST(password_sign_in_errors) {
  std::string email = random_email();
  sign_up(auth(), email);
  for (auto [e, p] : std::vector<std::pair<std::string, std::string>>{
           {email, "wrong-password"}, {random_email(), "secret-pass-1"}, {email, ""}}) {
    Resp r = sign_in(auth(), e, p, kV2024);
    CHECK_EQ(r.status, 400);
    CHECK_EQ(r.j()["code"], "invalid_credentials");
    CHECK_EQ(r.j()["message"], "Invalid login credentials");
  }
  Resp upper = sign_in(auth(), "  " + email, "secret-pass-1");
  CHECK_EQ(upper.status, 400);  // no trimming on sign-in, as hosted
  Resp ok = sign_in(auth(), email, "secret-pass-1");
  CHECK_EQ(ok.status, 200);
  CHECK(!ok.j().contains("weak_password"));
  Resp grant = auth().post("/auth/v1/token?grant_type=magic", "{}", kV2024);
  CHECK_EQ(grant.status, 400);
  CHECK_EQ(grant.j()["code"], "unsupported_grant_type");
}

TEST(weak_password_is_reported_on_sign_in) {
  // Only an administrator can make such an account; sign-up refuses it.
  std::string email = random_email();
  Resp made = auth().post("/auth/v1/admin/users",
                          json{{"email", email}, {"password", "abcdef"}, {"email_confirm", true}}.dump(), {},
                          env("SUPABASE_SERVICE_KEY"));
  CHECK_EQ(made.status, 200);
  Db().exec("update auth.users set encrypted_password = extensions.crypt('abc', extensions.gen_salt('bf', 10)) "
            "where email = '" + email + "'");
  Resp r = sign_in(auth(), email, "abc");
  CHECK_EQ(r.status, 200);
  CHECK_EQ(r.j()["weak_password"]["reasons"], json::array({"length"}));
  Resp not_admin = auth().post("/auth/v1/admin/users", json{{"email", random_email()}}.dump());
  CHECK_EQ(not_admin.status, 403);
}

TEST(refresh_tokens_rotate_and_reuse_ends_the_session) {
  json s = sign_up(auth(), random_email());
  std::string first = s["refresh_token"];
  Resp r1 = refresh(first);
  CHECK_EQ(r1.status, 200);
  std::string second = r1.j()["refresh_token"];
  CHECK(second != first);
  CHECK_EQ(jwt_payload(r1.j()["access_token"])["session_id"], jwt_payload(s["access_token"])["session_id"]);
  Resp r2 = refresh(second);
  CHECK_EQ(r2.status, 200);
  std::string third = r2.j()["refresh_token"];
  // Reusing a spent token revokes the whole family, the newest token included.
  Resp reuse = refresh(first);
  CHECK_EQ(reuse.status, 400);
  CHECK_EQ(reuse.j()["error_code"], "refresh_token_already_used");
  CHECK_EQ(reuse.j()["msg"], "Invalid Refresh Token: Already Used");
  // The session is gone with its row: its newest refresh token and its access tokens with it.
  CHECK_EQ(refresh(third).j()["error_code"], "refresh_token_not_found");
  std::string sid = jwt_payload(s["access_token"])["session_id"];
  CHECK_EQ(Db().scalar("select count(*) from auth.sessions where id = $1", {sid}), "0");
  CHECK_EQ(auth().get("/auth/v1/user", {}, r2.j()["access_token"]).status, 403);
  Resp unknown = refresh("no-such-token");
  CHECK_EQ(unknown.status, 400);
  CHECK_EQ(unknown.j()["error_code"], "refresh_token_not_found");
  // Only hashes are stored.
  CHECK_EQ(Db().scalar("select count(*) from auth.refresh_tokens where token = $1", {third}), "0");
}

TEST(change_password_and_user_checks) {
  std::string email = random_email();
  json s = sign_up(auth(), email);
  std::string at = s["access_token"];
  Resp same = auth().put("/auth/v1/user", R"({"password":"secret-pass-1"})", kV2024, at);
  CHECK_EQ(same.status, 422);
  CHECK_EQ(same.j()["code"], "same_password");
  CHECK_EQ(same.j()["message"], "New password should be different from the old password.");
  Resp weak = auth().put("/auth/v1/user", R"({"password":"123"})", kV2024, at);
  CHECK_EQ(weak.status, 422);
  CHECK_EQ(weak.j()["weak_password"]["reasons"], json::array({"length"}));
  Resp changed = auth().put("/auth/v1/user", R"({"password":"another-pass-2","data":{"nick":"n"}})", {}, at);
  CHECK_EQ(changed.status, 200);
  CHECK_EQ(changed.j()["user_metadata"]["nick"], "n");
  CHECK_EQ(sign_in(auth(), email, "secret-pass-1").status, 400);
  CHECK_EQ(sign_in(auth(), email, "another-pass-2").status, 200);

  Resp none = auth().get("/auth/v1/user", {}, "-");
  CHECK_EQ(none.status, 401);
  CHECK_EQ(none.j()["error_code"], "no_authorization");
  Resp anon_key = auth().get("/auth/v1/user");
  CHECK_EQ(anon_key.status, 403);
  CHECK_EQ(anon_key.j()["error_code"], "bad_jwt");
  json forged_claims = jwt_payload(at);
  Resp forged = auth().get("/auth/v1/user", {}, sign_hs256(forged_claims, "an-attackers-secret-of-32-characters!"));
  CHECK_EQ(forged.status, 403);
  CHECK_EQ(forged.j()["error_code"], "bad_jwt");
  if (auto secret = jwt_secret()) {
    json c = forged_claims;
    c["exp"] = std::time(nullptr) - 100;
    Resp expired = auth().get("/auth/v1/user", {}, sign_hs256(c, *secret));
    CHECK_EQ(expired.status, 403);
    CHECK(expired.j()["msg"].get<std::string>().find("token is expired") != std::string::npos);
  }
}

// Every access token carries the user metadata: past its bound an update (or a
// sign-up with data) is refused, so that six updates of 50,000 characters can no
// longer make a token that no request can carry. At the bound, with an address
// of 255 characters, the token still works for REST and for the next update.
TEST(user_metadata_is_bounded_so_that_tokens_fit_a_request) {
  std::string email = "u" + random_suffix() + std::string(255 - 38, 'x') + "@example.test";
  email = email.substr(email.size() - 255);
  json s = sign_up(auth(), email);
  std::string at = s["access_token"];
  Resp huge = auth().put("/auth/v1/user", json{{"data", {{"a", std::string(50000, 'a')}}}}.dump(), kV2024, at);
  CHECK_MSG(huge.status == 400 && huge.j()["code"] == "validation_failed", std::to_string(huge.status) + " " + huge.body.substr(0, 200));
  CHECK(huge.j()["message"].get<std::string>().find("too large") != std::string::npos);
  std::string uid = jwt_payload(at)["sub"];
  auto stored = [&] {
    return std::stoll(Db().scalar("select octet_length(raw_user_meta_data::text) from auth.users where id = $1", {uid}));
  };
  CHECK(stored() < 1000);
  // Up to the bound exactly (the database writes `, "b": "…"` for the new key), then one byte more.
  std::size_t room = std::size_t(16 * 1024 - stored() - 9);
  CHECK_EQ(auth().put("/auth/v1/user", json{{"data", {{"b", std::string(room + 1, 'b')}}}}.dump(), kV2024, at).status, 400);
  Resp full = auth().put("/auth/v1/user", json{{"data", {{"b", std::string(room, 'b')}}}}.dump(), kV2024, at);
  CHECK_MSG(full.status == 200, full.body.substr(0, 200));
  CHECK_EQ(stored(), 16 * 1024);
  std::string token = sign_in(auth(), email, "secret-pass-1").j()["access_token"];
  CHECK_MSG(token.size() < 23 * 1024, std::to_string(token.size()));
  Api rest(env("SUPABASE_URL"));
  Resp read = rest.get("/rest/v1/contact?select=id&limit=1", {}, token);
  CHECK_MSG(read.status == 200, std::to_string(read.status) + " " + read.body.substr(0, 200));
  CHECK_EQ(auth().put("/auth/v1/user", R"({"data":{"b":null,"c":"small"}})", kV2024, token).status, 200);
  CHECK(stored() < 1000);
  Resp sign_up_data = auth().post("/auth/v1/signup",
                                  json{{"email", random_email()}, {"password", "secret-pass-1"},
                                       {"data", {{"a", std::string(20000, 'a')}}}}.dump(), kV2024);
  CHECK_MSG(sign_up_data.status == 400 && sign_up_data.j()["code"] == "validation_failed", sign_up_data.body.substr(0, 200));
}

TEST(an_account_stored_over_the_metadata_bound_can_still_mend_it) {
  std::string email = random_email();
  json s = sign_up(auth(), email);
  std::string uid = jwt_payload(s["access_token"])["sub"];
  // As an update could leave it before the bound: 400,000 characters.
  Db().scalar("update auth.users set raw_user_meta_data = jsonb_build_object('a', repeat('a', 400000)) "
              "where id = $1 returning id",
              {uid});
  std::string token = sign_in(auth(), email, "secret-pass-1").j()["access_token"];
  CHECK_MSG(token.size() < 4 * 1024, std::to_string(token.size()));
  CHECK_EQ(jwt_payload(token)["user_metadata"], json::object());
  Api rest(env("SUPABASE_URL"));
  Resp read = rest.get("/rest/v1/contact?select=id&limit=1", {}, token);
  CHECK_MSG(read.status == 200, std::to_string(read.status) + " " + read.body.substr(0, 200));
  Resp mended = auth().put("/auth/v1/user", R"({"data":{"a":null,"b":"small"}})", kV2024, token);
  CHECK_MSG(mended.status == 200, mended.body.substr(0, 200));
  std::string again = sign_in(auth(), email, "secret-pass-1").j()["access_token"];
  CHECK_EQ(jwt_payload(again)["user_metadata"]["b"], "small");
}

TEST(sign_out_ends_the_session) {
  json s = sign_up(auth(), random_email());
  std::string at = s["access_token"];
  Resp out = auth().post("/auth/v1/logout?scope=global", "", {}, at);
  CHECK_EQ(out.status, 204);
  CHECK_EQ(out.body, "");
  Resp me = auth().get("/auth/v1/user", kV2024, at);
  CHECK_EQ(me.status, 403);
  CHECK_EQ(me.j()["code"], "session_not_found");
  CHECK_EQ(refresh(s["refresh_token"]).j()["error_code"], "refresh_token_not_found");
  // Local scope ends only this session.
  std::string email = random_email();
  json a = sign_up(auth(), email);
  json b = sign_in(auth(), email, "secret-pass-1").j();
  CHECK_EQ(auth().post("/auth/v1/logout?scope=local", "", {}, a["access_token"]).status, 204);
  CHECK_EQ(auth().get("/auth/v1/user", {}, b["access_token"]).status, 200);
  CHECK_EQ(auth().post("/auth/v1/logout?scope=sideways", "", {}, b["access_token"]).status, 400);
}

TEST(confirmation_by_link) {
  std::string email = random_email("c");
  Resp up = confirming().post("/auth/v1/signup", json{{"email", email}, {"password", "secret-pass-1"}}.dump());
  CHECK_EQ(up.status, 200);
  CHECK(!up.j().contains("access_token"));
  CHECK_EQ(up.j()["email"], email);
  CHECK(up.j().contains("confirmation_sent_at"));
  CHECK(!up.j().contains("email_confirmed_at"));
  Resp early = sign_in(confirming(), email, "secret-pass-1", kV2024);
  CHECK_EQ(early.status, 400);
  CHECK_EQ(early.j()["code"], "email_not_confirmed");
  // A second sign-up right away hits the mail rate limit.
  Resp again = confirming().post("/auth/v1/signup", json{{"email", email}, {"password", "secret-pass-1"}}.dump(), kV2024);
  CHECK_EQ(again.status, 429);
  CHECK_EQ(again.j()["code"], "over_email_send_rate_limit");

  json mail = mail_to(email, "signup");
  std::string link = mail["link"];
  CHECK(link.rfind(env("SUPABASE_CONFIRM_URL") + "/auth/v1/verify?token=", 0) == 0);
  CHECK(link.find("type=signup") != std::string::npos);
  CHECK(mail["body"].get<std::string>().find(link) != std::string::npos);
  std::string location = follow(link);
  std::string at = param_of(location, "access_token");
  CHECK(!at.empty());
  CHECK_EQ(param_of(location, "type"), "signup");
  CHECK_EQ(param_of(location, "token_type"), "bearer");
  CHECK_EQ(confirming().get("/auth/v1/user", {}, at).j()["email"], email);
  CHECK_EQ(sign_in(confirming(), email, "secret-pass-1").status, 200);
  // The link works once.
  std::string reused = follow(link);
  CHECK_EQ(param_of(reused, "error_code"), "otp_expired");
  CHECK(reused.find("#error=access_denied") != std::string::npos);

  // A confirmed address signing up again gets a look-alike user, no session, no mail.
  Resp dup = confirming().post("/auth/v1/signup", json{{"email", email}, {"password", "whatever-1"}}.dump());
  CHECK_EQ(dup.status, 200);
  CHECK(dup.j()["id"] != up.j()["id"]);
  CHECK_EQ(dup.j()["identities"], json::array());
  CHECK(!dup.j().contains("access_token"));
}

TEST(confirmation_with_pkce) {
  std::string email = random_email("p");
  std::string verifier = lb::random_token(48);
  Resp up = confirming().post("/auth/v1/signup?redirect_to=" + url_encode("http://localhost:3000/welcome"),
                              json{{"email", email},
                                   {"password", "secret-pass-1"},
                                   {"code_challenge", challenge_of(verifier)},
                                   {"code_challenge_method", "s256"}}
                                  .dump());
  CHECK_EQ(up.status, 200);
  std::string location = follow(mail_to(email, "signup")["link"]);
  CHECK(location.rfind("http://localhost:3000/welcome?code=", 0) == 0);
  std::string code = param_of(location, "code");
  Resp wrong = confirming().post("/auth/v1/token?grant_type=pkce",
                                 json{{"auth_code", code}, {"code_verifier", lb::random_token(48)}}.dump(), kV2024);
  CHECK_EQ(wrong.status, 403);
  CHECK_EQ(wrong.j()["code"], "bad_code_verifier");
  Resp ok = confirming().post("/auth/v1/token?grant_type=pkce",
                              json{{"auth_code", code}, {"code_verifier", verifier}}.dump());
  CHECK_EQ(ok.status, 200);
  CHECK_EQ(ok.j()["user"]["email"], email);
  Resp twice = confirming().post("/auth/v1/token?grant_type=pkce",
                                 json{{"auth_code", code}, {"code_verifier", verifier}}.dump(), kV2024);
  CHECK_EQ(twice.status, 404);
  CHECK_EQ(twice.j()["code"], "flow_state_not_found");
  // A redirect to a foreign host is not honoured: the link leads to the site address.
  std::string other = random_email("p");
  confirming().post("/auth/v1/signup?redirect_to=" + url_encode("https://evil.example/steal"),
                    json{{"email", other}, {"password", "secret-pass-1"}}.dump());
  CHECK(follow(mail_to(other, "signup")["link"]).find("evil.example") == std::string::npos);
}

TEST(password_recovery) {
  std::string email = random_email("r");
  sign_up(auth(), email);
  CHECK_EQ(auth().post("/auth/v1/recover", json{{"email", random_email("nobody")}}.dump()).body, "{}");
  Resp r = auth().post("/auth/v1/recover", json{{"email", email}}.dump());
  CHECK_EQ(r.status, 200);
  CHECK_EQ(r.j(), json::object());
  std::string location = follow(mail_to(email, "recovery")["link"]);
  CHECK_EQ(param_of(location, "type"), "recovery");
  std::string at = param_of(location, "access_token");
  CHECK_EQ(auth().put("/auth/v1/user", R"({"password":"recovered-pass-9"})", {}, at).status, 200);
  CHECK_EQ(sign_in(auth(), email, "recovered-pass-9").status, 200);
  Resp bad = auth().post("/auth/v1/recover", json{{"email", "broken"}}.dump());
  CHECK_EQ(bad.status, 400);
}

// A new password ends the account's other sessions and the links mailed before
// it, as a sign-out and an expired link do; the session that set it goes on,
// and access tokens already issued work until they run out.
TEST(a_password_change_ends_other_sessions_and_older_links) {
  std::string email = random_email("p");
  json first = sign_up(auth(), email);
  json second = sign_in(auth(), email, "secret-pass-1").j();
  CHECK_EQ(auth().post("/auth/v1/recover", json{{"email", email}}.dump()).status, 200);
  std::string link = mail_to(email, "recovery")["link"];
  CHECK_EQ(auth().put("/auth/v1/user", R"({"password":"changed-pass-3"})", {}, first["access_token"]).status, 200);
  Resp other = auth().get("/auth/v1/user", kV2024, second["access_token"]);
  CHECK_EQ(other.status, 403);
  CHECK_EQ(other.j()["code"], "session_not_found");
  Resp other_refresh = refresh(second["refresh_token"]);
  CHECK_EQ(other_refresh.status, 400);
  CHECK_EQ(other_refresh.j()["error_code"], "refresh_token_not_found");
  CHECK_EQ(param_of(follow(link), "error_code"), "otp_expired");
  CHECK_EQ(auth().get("/auth/v1/user", {}, first["access_token"]).status, 200);
  CHECK_EQ(refresh(first["refresh_token"]).status, 200);
  Api rest(env("SUPABASE_URL"));
  CHECK_EQ(rest.get("/rest/v1/contact?select=id&limit=1", {}, second["access_token"]).status, 200);
  // A change made with a token of no session ends every session.
  if (auto secret = jwt_secret()) {
    json claims = jwt_payload(first["access_token"]);
    claims.erase("session_id");
    CHECK_EQ(auth().put("/auth/v1/user", R"({"password":"changed-pass-4"})", {}, sign_hs256(claims, *secret)).status, 200);
    CHECK_EQ(auth().get("/auth/v1/user", {}, first["access_token"]).status, 403);
  }
}

// Ending an account's other sessions (a new password, a sign-out of the others)
// while they refresh, several rounds: it always succeeds, and none of them
// refreshes or reads its user afterwards. Refreshes lock a session before its
// refresh tokens, as the sign-out's cascade does; in the other order the two
// deadlocked and the sign-out was rolled back.
void race_refreshing_sessions(const std::function<Resp(const json &caller, int round)> &end_others,
                              bool changes_password) {
  std::string email = random_email("race");
  json caller = sign_up(auth(), email);
  for (int round = 0; round < 4; ++round) {
    std::string password = changes_password && round > 0 ? "race-pass-" + std::to_string(round) : "secret-pass-1";
    std::vector<json> sessions;
    for (int i = 0; i < 10; ++i) {
      Resp s = sign_in(auth(), email, password);
      CHECK_MSG(s.status == 200, s.body);
      sessions.push_back(s.j());
    }
    Refreshers refreshers(sessions);
    CHECK(refreshers.all_running());
    Resp ended = end_others(caller, round);
    sessions = refreshers.stop();
    CHECK_MSG(ended.status / 100 == 2, "round " + std::to_string(round) + ": " + std::to_string(ended.status) + " " + ended.body);
    for (const auto &s : sessions) check_ended(s, "round " + std::to_string(round));
    CHECK_EQ(auth().get("/auth/v1/user", {}, caller["access_token"]).status, 200);
  }
}

TEST(a_password_change_ends_sessions_that_are_refreshing) {
  race_refreshing_sessions([](const json &caller, int round) {
    std::string next = "race-pass-" + std::to_string(round + 1);
    return auth().put("/auth/v1/user", json{{"password", next}}.dump(), {}, caller["access_token"]);
  }, true);
}

TEST(signing_out_the_others_ends_sessions_that_are_refreshing) {
  race_refreshing_sessions([](const json &caller, int) {
    return auth().post("/auth/v1/logout?scope=others", "", {}, caller["access_token"]);
  }, false);
}

// Sign-ins with the old password that are on their way when it changes: each
// either fails or makes a session the change ends. The sign-in compared the
// password with a hash read without a lock, and its session outlived the change.
TEST(sign_ins_with_the_old_password_during_a_change_keep_no_session) {
  std::string email = random_email("race");
  json caller = sign_up(auth(), email);
  for (int round = 0; round < 4; ++round) {
    std::string old_password = round == 0 ? "secret-pass-1" : "race-pass-" + std::to_string(round);
    std::atomic<bool> changed{false};
    std::atomic<int> signed_in{0};
    std::mutex mutex;
    std::vector<json> sessions;
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
      threads.emplace_back([&] {
        while (!changed) {
          Resp r = sign_in(auth(), email, old_password);
          if (r.status != 200) continue;
          std::lock_guard lock(mutex);
          sessions.push_back(r.j());
          ++signed_in;
        }
      });
    bool running = wait_until([&] { return signed_in >= 6; });
    Resp change;
    if (running)
      change = auth().put("/auth/v1/user", json{{"password", "race-pass-" + std::to_string(round + 1)}}.dump(), {},
                          caller["access_token"]);
    changed = true;
    for (auto &t : threads) t.join();
    CHECK(running);
    CHECK_MSG(change.status == 200, change.body);
    for (const auto &s : sessions) check_ended(s, "round " + std::to_string(round));
  }
}

// A sign-in code from a recovery link opened before the change is void after it.
TEST(a_sign_in_code_from_before_a_password_change_is_refused) {
  std::string email = random_email("pkce");
  json session = sign_up(auth(), email);
  std::string verifier = lb::random_token(48);
  CHECK_EQ(auth().post("/auth/v1/recover",
                       json{{"email", email}, {"code_challenge", challenge_of(verifier)}, {"code_challenge_method", "s256"}}
                           .dump())
               .status,
           200);
  std::string code = param_of(follow(mail_to(email, "recovery")["link"]), "code");
  CHECK(!code.empty());
  CHECK_EQ(auth().put("/auth/v1/user", R"({"password":"changed-pass-5"})", {}, session["access_token"]).status, 200);
  Resp exchange = auth().post("/auth/v1/token?grant_type=pkce",
                              json{{"auth_code", code}, {"code_verifier", verifier}}.dump(), kV2024);
  CHECK_MSG(exchange.status == 404, exchange.body);
  CHECK_EQ(exchange.j()["code"], "flow_state_not_found");
}

// A client that gave a refresh up sends the same token again: within the reuse
// interval after it was spent, the token spent last answers the session's
// current tokens; an older one, or one past the interval, ends the session.
// The suite's gateway has the default interval (10 s), the test's own one 30 s;
// the spent token's time is set back instead of waiting.
TEST(a_refresh_token_sent_again_within_the_reuse_interval_answers_the_current_tokens) {
  OwnGateway own({"--refresh-token-reuse-interval", "30"});
  Api own_api(own.url());
  struct Case {
    const char *name;
    Api &api;
    int spent_seconds_ago;
    bool answered;
  } cases[] = {
      {"default, at once", auth(), 0, true},
      {"default, 7 s later", auth(), 7, true},
      {"default, 13 s later", auth(), 13, false},
      {"30 s, 20 s later", own_api, 20, true},
      {"30 s, 40 s later", own_api, 40, false},
  };
  Db db;
  for (const auto &c : cases) {
    std::string what = c.name;
    json s = sign_up(c.api, random_email("reuse"));
    std::string sid = jwt_payload(s["access_token"])["session_id"];
    Resp first = refresh(s["refresh_token"], c.api);
    CHECK_MSG(first.status == 200, what + ": " + first.body);
    std::string current = first.j()["refresh_token"];
    db.query("update auth.refresh_tokens set updated_at = updated_at - make_interval(secs => $2::int) where token = $1",
             {lb::sha256_hex(s["refresh_token"].get<std::string>()), std::to_string(c.spent_seconds_ago)});
    Resp again = refresh(s["refresh_token"], c.api);
    if (!c.answered) {
      CHECK_MSG(again.status == 400 && again.j()["error_code"] == "refresh_token_already_used", what + ": " + again.body);
      CHECK_MSG(db.scalar("select count(*) from auth.sessions where id = $1", {sid}) == "0", what);
      CHECK_MSG(refresh(current, c.api).j()["error_code"] == "refresh_token_not_found", what);
      continue;
    }
    CHECK_MSG(again.status == 200, what + ": " + again.body);
    CHECK_MSG(again.j()["refresh_token"] == current, what);
    CHECK_MSG(jwt_payload(again.j()["access_token"])["session_id"] == sid, what);
    CHECK_MSG(c.api.get("/auth/v1/user", {}, again.j()["access_token"]).status == 200, what);
    // The current token goes on; the one before it is now an older token.
    Resp next = refresh(current, c.api);
    CHECK_MSG(next.status == 200, what + ": " + next.body);
    Resp older = refresh(s["refresh_token"], c.api);
    CHECK_MSG(older.status == 400 && older.j()["error_code"] == "refresh_token_already_used", what + ": " + older.body);
    CHECK_MSG(refresh(next.j()["refresh_token"], c.api).j()["error_code"] == "refresh_token_not_found", what);
  }
}

TEST(mail_links_lead_only_to_allowed_addresses) {
  // An unknown token: the answer redirects to where the link would lead, with the error.
  struct Case {
    std::string wanted, leads_to;
  };
  const std::string site = "http://localhost:3000";
  std::vector<Case> cases = {
      {"http://localhost:3000/welcome", "http://localhost:3000/welcome?"},
      {"http://localhost:3000@evil.test/", site + "?"},
      {"http://localhost:3000:@evil.test/", site + "?"},
      {"http://user@localhost:3000/", site + "?"},
      {"http://localhost:3000\\@evil.test/", site + "?"},
      {"http://localhost:3000.evil.test/", site + "?"},
      {"https://evil.test/?next=http://localhost:3000", site + "?"},
      {"//evil.test/", site + "?"},
      {"javascript:alert(1)//localhost:3000", site + "?"},
      {"http://localhost:3000/a/../../b", site + "?"},
      // Another port of this machine is another program, not the site.
      {"http://127.0.0.1:8765/callback", site + "?"},
      {"http://localhost:3001/welcome", site + "?"},
      {"http://localhost/welcome", site + "?"},
      {"https://localhost:3000/welcome", site + "?"},
      {"http://[::1]:3000/welcome", site + "?"},
  };
  Api open(env("SUPABASE_URL"));
  open.send_apikey = false;
  for (const auto &c : cases) {
    Resp r = open.get("/auth/v1/verify?type=recovery&token=unknown&redirect_to=" + url_encode(c.wanted), {}, "-");
    CHECK_MSG(r.status == 303 && r.header("Location").rfind(c.leads_to, 0) == 0,
              c.wanted + " -> " + std::to_string(r.status) + " " + r.header("Location"));
  }
}

TEST(signing_up_again_changes_nothing_of_an_unconfirmed_account) {
  std::string email = random_email("again");
  CHECK_EQ(confirming().post("/auth/v1/signup", json{{"email", email}, {"password", "victims-pass-1"}}.dump()).status, 200);
  std::string first_link = mail_to(email, "signup")["link"];
  // Past the mail interval, someone else signs up for the same address.
  Db().exec("update auth.users set confirmation_sent_at = now() - interval '2 minutes' where email = '" + email + "'");
  Resp again = confirming().post("/auth/v1/signup",
                                 json{{"email", email}, {"password", "intruders-pass-2"}, {"data", {{"nick", "x"}}}}.dump());
  CHECK_EQ(again.status, 200);
  CHECK(!again.j().contains("access_token"));
  json second = mail_to(email, "signup");
  CHECK(second["link"] != first_link);
  // Without confirmation, the other gateway neither confirms nor signs in a stranger.
  Resp elsewhere = auth().post("/auth/v1/signup", json{{"email", email}, {"password", "intruders-pass-2"}}.dump());
  CHECK_EQ(elsewhere.status, 422);
  CHECK(!elsewhere.j().contains("access_token"));
  // The owner confirms through the newest mail and keeps the account.
  follow(second["link"]);
  CHECK_EQ(sign_in(confirming(), email, "intruders-pass-2").status, 400);
  Resp owner = sign_in(confirming(), email, "victims-pass-1");
  CHECK_EQ(owner.status, 200);
  CHECK(!owner.j()["user"]["user_metadata"].contains("nick"));
}

TEST(the_outbox_is_private) {
  std::string email = random_email("o");
  confirming().post("/auth/v1/signup", json{{"email", email}, {"password", "secret-pass-1"}}.dump());
  mail_to(email, "signup");
  auto others = fs::perms::group_all | fs::perms::others_all;
  CHECK((fs::status(env("OUTBOX_DIR")).permissions() & others) == fs::perms::none);
  fs::path storage = fs::path(env("OUTBOX_DIR")).parent_path() / "storage";
  if (fs::exists(storage)) CHECK((fs::status(storage).permissions() & others) == fs::perms::none);
  for (const auto &e : fs::directory_iterator(env("OUTBOX_DIR"))) {
    std::ifstream in(e.path());
    json m = json::parse(in, nullptr, false);
    if (m.is_object() && m.value("to", "") == email)
      CHECK_MSG((e.status().permissions() & others) == fs::perms::none, e.path().string());
  }
}

int main() {
  return run_all({"SUPABASE_URL", "SUPABASE_ANON_KEY", "SUPABASE_SERVICE_KEY", "SUPABASE_CONFIRM_URL", "OUTBOX_DIR",
                  "DATABASE_URL"});
}
