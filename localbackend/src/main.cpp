// vorlune-local-backend: a local stand-in for the hosted backend's HTTP API
// (REST, auth, storage) plus the contact-import endpoint, over PostgreSQL.
#include "answer_spool.h"
#include "app.h"
#include "front_door.h"

#include <algorithm>
#include <csignal>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <malloc.h>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>

namespace {

const char *reason(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 404: return "no Route matched with those values";
    case 405: return "Method Not Allowed";
    case 413: return "Request body is too large";
    case 414: return "Request URI is too long";
    case 416: return "Range requests are not supported; use limit and offset";
    case 411: return "A request body needs a Content-Length";
    case 431: return "Request header fields are too large";
    case 500: return "internal error";
    case 503: return "Too many large request bodies at once; try again in a moment";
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

  // Buffers above 1 MiB (large bodies and answers) get their own mappings and
  // go back to the system when freed; a few arenas keep the heap from spreading
  // over workers. A page of rows (up to max_rows, some 300 KiB) is made and
  // copied several times per request: mapped anew each time, its memory
  // faulted in page by page and cost some 3 ms a request, so each arena keeps
  // up to 2 MiB of freed heap for the next answer instead of trimming at once.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 2 << 20);
  mallopt(M_ARENA_MAX, 4);

  // Answers larger than memory holds for them wait in unnamed files beside the
  // stored objects, all of them together within answer_disk_limit.
  lb::AnswerSpool::set_folder(cfg.storage_dir);
  lb::AnswerSpool::set_disk_budget(cfg.answer_disk_limit);

  lb::ServerOptions options;
  options.workers = std::size_t(std::max(4, std::min(cfg.workers, 64)));
  options.max_connections = std::size_t(std::max(cfg.max_connections, 16));
  // One account never holds every worker or connection, or it could shut the others out.
  options.account_share =
      std::size_t(std::clamp(cfg.account_share, 1, std::max(1, std::min(int(options.workers), cfg.pool_size) - 1)));
  options.account_queue = std::size_t(cfg.account_queue);
  options.account_connections = std::size_t(std::max(cfg.account_connections, int(options.account_share) + 1));
  // Auth keeps a part of the connections, as of the workers; the rest stay the others'.
  options.auth_connections = std::size_t(std::min(cfg.auth_connections, int(options.max_connections / 4)));
  options.body_file_budget = cfg.upload_disk_limit;
  // One account's uploads on their way take at most a quarter of the room, as
  // of the workers, but always enough for one upload at the limit.
  options.account_file_share = std::min(cfg.upload_disk_limit,
                                        std::max(cfg.upload_disk_limit / 4, cfg.upload_limit + lb::kMultipartSlack));
  lb::HttpServer srv(options);
  // As a hosted project's auth service, sign-ins and sign-ups have threads and
  // connections of their own: REST work, however slow, never takes them.
  srv.set_own_workers(std::size_t(std::min(cfg.auth_workers, 64)),
                      [](const httplib::Request &req) { return req.path.rfind("/auth/v1", 0) == 0; });
  // One account's slow reads wait behind each other instead of taking every
  // worker and connection from the other accounts.
  srv.set_account_of([&app](const httplib::Request &req, std::any &note) { return lb::rest_account(app, req, note); });
  // Nor can one account take every connection or the whole room for uploads.
  srv.set_owner_of([&app](const httplib::Request &req) { return lb::token_account(app, req); });
  srv.set_gate([&app](const httplib::Request &req, httplib::Response &res, std::size_t &body_limit) {
    return lb::refused_at_front_door(app, req, res, body_limit);
  });
  // Only the calls that take multipart bodies have them split, after their key or token was checked.
  srv.set_multipart(lb::takes_multipart);
  // What was done, never with what: no query strings, headers or bodies.
  srv.set_logger([](const httplib::Request &req, const httplib::Response &res, double ms) {
    std::fprintf(stderr, "%s %s %d %.1fms\n", req.method.c_str(), req.path.c_str(), res.status, ms);
  });
  // Answers the server gives itself (bad request, too large, unknown route,
  // internal error) get a JSON body too.
  srv.set_error_body([](httplib::Response &res) {
    lb::reply_json(res, res.status, {{"message", res.reason.empty() ? std::string(reason(res.status)) : res.reason}});
  });

  lb::register_rest(srv, app);
  lb::register_auth(srv, app);
  lb::register_storage(srv, app);
  lb::register_import(srv, app);

  std::string bind_error;
  if (!srv.bind("127.0.0.1", cfg.port, bind_error)) {
    std::cerr << "vorlune-local-backend: cannot listen on 127.0.0.1:" << cfg.port << ": " << bind_error << "\n";
    return 3;
  }
  std::thread signals([&srv, sigs] {
    int sig = 0;
    sigwait(&sigs, &sig);
    srv.stop();
  });
  std::cout << "vorlune-local-backend listening on " << cfg.external_url << "\n"
            << "anon key: " << app.anon_key() << "\n"
            << (cfg.confirm_email ? "e-mail confirmation: on\n" : "e-mail confirmation: off\n") << std::flush;
  srv.run();
  pthread_kill(signals.native_handle(), SIGTERM);
  signals.join();
  return 0;
}
