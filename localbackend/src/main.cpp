// vorlune-local-backend: a local stand-in for the hosted backend's HTTP API
// (REST, auth, storage) plus the contact-import endpoint, over PostgreSQL.
#include "app.h"
#include "connection_watch.h"
#include "front_door.h"

#include <csignal>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>

namespace {

// httplib's own pool queues accepted connections without bound; this one makes
// the accepting thread wait instead, so a burst cannot grow memory without limit.
class BoundedPool : public httplib::TaskQueue {
 public:
  BoundedPool(std::size_t workers, std::size_t max_queued, lb::ConnectionWatch &watch)
      : max_queued_(max_queued), watch_(watch) {
    for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { run(); });
  }
  // Called on the accepting thread for each accepted connection.
  void enqueue(std::function<void()> fn) override {
    watch_.accepted();
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return jobs_.size() < max_queued_ || shutdown_; });
    if (shutdown_) return;
    jobs_.push_back(std::move(fn));
    ready_.notify_one();
  }
  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      shutdown_ = true;
    }
    ready_.notify_all();
    room_.notify_all();
    for (auto &t : threads_) t.join();
  }

 private:
  void run() {
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !jobs_.empty() || shutdown_; });
        if (jobs_.empty()) return;
        fn = std::move(jobs_.front());
        jobs_.pop_front();
        room_.notify_one();
      }
      fn();
    }
  }

  std::size_t max_queued_;
  lb::ConnectionWatch &watch_;
  std::vector<std::thread> threads_;
  std::deque<std::function<void()>> jobs_;
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  bool shutdown_ = false;
};

thread_local std::chrono::steady_clock::time_point g_request_start;

constexpr int kKeepAliveSeconds = 2;

const char *reason(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 404: return "no Route matched with those values";
    case 405: return "Method Not Allowed";
    case 413: return "Request body is too large";
    case 414: return "Request URI is too long";
    case 416: return "Range requests are not supported; use limit and offset";
    case 431: return "Request header fields are too large";
    default: return "Request failed";
  }
}

}  // namespace

int main(int argc, char **argv) {
  lb::Config cfg;
  try {
    cfg = lb::load_config(argc, argv);
  } catch (const std::exception &e) {
    std::cerr << "vorlune-local-backend: " << e.what() << "\n";
    return 2;
  }
  lb::App app(cfg);
  if (cfg.print_keys) {
    std::cout << "anon=" << app.anon_key() << "\nservice=" << app.service_key() << "\n";
    return 0;
  }

  // Signals are taken by one thread with sigwait, which then stops the server.
  sigset_t sigs;
  sigemptyset(&sigs);
  sigaddset(&sigs, SIGINT);
  sigaddset(&sigs, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &sigs, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  // Mails with working links and uploaded files are the backend's own.
  umask(077);

  lb::ConnectionWatch::Limits limits;
  limits.keep_alive = std::chrono::seconds(kKeepAliveSeconds);
  lb::ConnectionWatch watch(cfg.port, limits);
  httplib::Server srv;
  std::size_t workers = std::size_t(cfg.workers);
  srv.new_task_queue = [workers, &watch] { return new BoundedPool(workers, workers * 4, watch); };
  srv.set_payload_max_length(std::max(cfg.body_limit, cfg.upload_limit) + lb::kMultipartSlack);
  srv.set_keep_alive_max_count(1000);
  srv.set_tcp_nodelay(true);
  // Idle connections give their worker back soon; the watch bounds each request.
  srv.set_keep_alive_timeout(kKeepAliveSeconds);
  srv.set_read_timeout(10);
  srv.set_write_timeout(10);

  srv.set_pre_routing_handler([&app, &watch](const httplib::Request &req, httplib::Response &res) {
    g_request_start = std::chrono::steady_clock::now();
    watch.headers_read(req);
    // Up to twice the largest body any route takes is dropped unread.
    auto discard = [&] { watch.discard_rest(req, 2 * (std::max(app.cfg().body_limit, app.cfg().upload_limit))); };
    return lb::refused_at_front_door(app, req, res, discard) ? httplib::Server::HandlerResponse::Handled
                                                             : httplib::Server::HandlerResponse::Unhandled;
  });
  // What was done, never with what: no query strings, headers or bodies.
  srv.set_logger([&watch](const httplib::Request &req, const httplib::Response &res) {
    watch.answered(req);
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - g_request_start)
                  .count();
    std::fprintf(stderr, "%s %s %d %.1fms\n", req.method.c_str(), req.path.c_str(), res.status, double(us) / 1000.0);
  });
  // Answers httplib produces itself (bad request line, too large, unknown
  // route, refused Range) get a JSON body too.
  srv.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request &, httplib::Response &res) {
    if (!res.body.empty() || res.status < 400) return httplib::Server::HandlerResponse::Unhandled;
    lb::reply_json(res, res.status, {{"message", reason(res.status)}});
    return httplib::Server::HandlerResponse::Handled;
  }));
  srv.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
    lb::reply_json(res, 500, {{"message", "internal error"}});
  });

  lb::register_rest(srv, app);
  lb::register_auth(srv, app);
  lb::register_storage(srv, app);
  lb::register_import(srv, app);

  if (!srv.bind_to_port("127.0.0.1", cfg.port)) {
    std::cerr << "vorlune-local-backend: cannot listen on 127.0.0.1:" << cfg.port << "\n";
    return 1;
  }
  std::thread signals([&srv, sigs] {
    int sig = 0;
    sigwait(&sigs, &sig);
    srv.stop();
  });
  std::cout << "vorlune-local-backend listening on " << cfg.external_url << "\n"
            << "anon key: " << app.anon_key() << "\n"
            << (cfg.confirm_email ? "e-mail confirmation: on\n" : "e-mail confirmation: off\n") << std::flush;
  bool ok = srv.listen_after_bind();
  pthread_kill(signals.native_handle(), SIGTERM);
  signals.join();
  return ok ? 0 : 1;
}
