// /contacts.php: the local stand-in for the product's contact-import endpoint.
// One multipart POST with the file in "uploaded_file" and the endpoint's
// bearer token; answers {"type", "message", "filename", "data"}.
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

void import_contacts(App &app, const httplib::Request &req, httplib::Response &res) {
  const std::string &token = app.cfg().import_token;
  std::string given = bearer_token(req);
  if (token.empty() || given.empty() || !constant_time_equal(given, token)) {
    reply_json(res, 401, answer("error", "Unauthorized", "", json::array()));
    return;
  }
  if (!req.is_multipart_form_data() || !req.has_file("uploaded_file")) {
    reply_json(res, 400, answer("error", "No file was sent in the field \"uploaded_file\"", "", json::array()));
    return;
  }
  const auto file = req.get_file_value("uploaded_file");
  std::string filename = base_name(file.filename);
  ContactsFile parsed = parse_contacts_csv(file.content);
  if (!parsed.ok) {
    reply_json(res, 200, answer("error", parsed.message, filename, json::array()));
    return;
  }
  json data = json::array();
  for (const auto &c : parsed.contacts) data.push_back({{"cid", c.cid}, {"name", c.name}, {"description", c.description}});
  reply_json(res, 200, answer("success", parsed.message, filename, std::move(data)));
}

}  // namespace

void register_import(HttpServer &srv, App &app) {
  srv.Post("/contacts.php", [&app](const httplib::Request &req, httplib::Response &res) { import_contacts(app, req, res); });
}

}  // namespace lb
