// /contacts.php: the local stand-in for the product's contact-import endpoint.
// One multipart POST with the file in "uploaded_file" and the endpoint's
// bearer token; answers {"type", "message", "filename", "data"}, its texts in
// the language of the request's Accept-Language (Polish without one).
#include "answer_spool.h"
#include "app.h"
#include "crypto.h"
#include "csv_contacts.h"

namespace lb {
namespace {

json answer(const std::string &type, const std::string &message, const std::string &filename, json data) {
  return {{"type", type}, {"message", message}, {"filename", filename}, {"data", std::move(data)}};
}

std::string base_name(const std::string &name) {
  auto slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string json_text(const std::string &s) { return json(s).dump(-1, ' ', false, json::error_handler_t::replace); }

// The accepted file's answer, written as the contacts are read: in the order
// and form reply_json() gives a small one (members sorted), through the same
// spool and bounds as a REST answer, so that a large file's answer waits for
// its client in a file, not in memory.
class SuccessAnswer {
 public:
  SuccessAnswer() { out_->append("{\"data\":[", 9); }
  void add(const ImportedContact &c) {
    if (out_->failed()) return;  // the reading goes on: a fault of the file is still worth telling
    std::string item = (first_ ? "{\"cid\":" : ",{\"cid\":") + json_text(c.cid) +
                       ",\"description\":" + json_text(c.description) + ",\"name\":" + json_text(c.name) + "}";
    first_ = false;
    out_->append(item);
  }
  // Ends the answer; false when a bound refused it (too_large() or no_room() tell which).
  bool finish(const std::string &filename, const std::string &message) {
    out_->append("],\"filename\":" + json_text(filename) + ",\"message\":" + json_text(message) +
                 ",\"type\":\"success\"}");
    return out_->complete();
  }
  bool too_large() const { return out_->too_large(); }
  bool no_room() const { return out_->no_room(); }
  void reply(httplib::Response &res) { AnswerSpool::reply(out_, res, 200, "application/json; charset=utf-8"); }

 private:
  std::shared_ptr<AnswerSpool> out_ = std::make_shared<AnswerSpool>();
  bool first_ = true;
};

// Why an accepted file got no answer: the 64 MiB of one answer (told as the
// file's fault, in a 200 as the other refusals, so that the user reads it), or
// the room for waiting answers (the server's, for a moment).
void refuse_answer(const SuccessAnswer &a, const Wording &w, const std::string &filename, httplib::Response &res) {
  if (a.too_large()) {
    std::string limit = std::to_string(kAnswerLimit >> 20);
    reply_json(res, 200, answer("error", w.polish()
        ? "Plik jest za duży, by zaimportować go naraz: odpowiedź z jego kontaktami przekroczyłaby " + limit +
              " MiB. Podziel go na mniejsze pliki."
        : "The file is too large to import at once: the answer with its contacts would exceed " + limit +
              " MiB. Split it into smaller files.", filename, json::array()));
  } else if (a.no_room()) {
    reply_json(res, 503, answer("error", w.pick("Too many answers are waiting for their clients. Try again in a moment.",
                                                "Zbyt wiele odpowiedzi czeka na odbiór. Spróbuj ponownie za chwilę."),
                                filename, json::array()));
  } else {
    reply_json(res, 500, answer("error", w.pick("The answer could not be prepared.", "Nie udało się przygotować odpowiedzi."),
                                filename, json::array()));
  }
}

void import_contacts(App &app, const httplib::Request &req, httplib::Response &res) {
  // The front door has checked the token before the body came; checked again
  // here, so that the handler never depends on the gate it runs behind.
  if (import_token_refused(app, req, res)) return;
  const Language language = language_asked(req.get_header_value("Accept-Language"));
  const Wording w(language);
  auto file = req.files.find("uploaded_file");
  if (!req.is_multipart_form_data() || file == req.files.end()) {
    reply_json(res, 400, answer("error", w.polish() ? "Nie przesłano pliku w polu " + w.quoted("uploaded_file")
                                                    : "No file was sent in the field " + w.quoted("uploaded_file"),
                                "", json::array()));
    return;
  }
  // The part itself, not a copy of it: a file may be as large as the upload limit.
  const httplib::MultipartFormData &part = file->second;
  std::string filename = base_name(part.filename);
  SuccessAnswer success;
  ContactsFile parsed = read_contacts_csv(part.content, language, [&](const ImportedContact &c) { success.add(c); });
  if (!parsed.ok) {
    reply_json(res, 200, answer("error", parsed.message, filename, json::array()));
    return;
  }
  if (!success.finish(filename, parsed.message)) return refuse_answer(success, w, filename, res);
  success.reply(res);
}

}  // namespace

bool import_token_refused(App &app, const httplib::Request &req, httplib::Response &res) {
  const std::string &token = app.cfg().import_token;
  std::string given = bearer_token(req);
  if (!token.empty() && !given.empty() && constant_time_equal(given, token)) return false;
  const Wording w(language_asked(req.get_header_value("Accept-Language")));
  reply_json(res, 401, answer("error", w.pick("Unauthorized", "Brak autoryzacji"), "", json::array()));
  return true;
}

void register_import(HttpServer &srv, App &app) {
  srv.Post("/contacts.php", [&app](const httplib::Request &req, httplib::Response &res) { import_contacts(app, req, res); });
}

}  // namespace lb
