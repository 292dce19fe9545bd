// The contact-import endpoint: the CSV reader as a table of cases, and the
// endpoint's answers over HTTP (token, field name, answer shape).
#include "backend.h"

#include "csv_contacts.h"

using namespace gwtest;

namespace {

struct Good {
  const char *name;
  std::string csv;
  std::vector<lb::ImportedContact> want;
};

struct Bad {
  const char *name;
  std::string csv;
  std::string message;
};

std::string show(const std::vector<lb::ImportedContact> &v) {
  std::string s;
  for (const auto &c : v) s += "[" + c.cid + "|" + c.name + "|" + c.description + "]";
  return s;
}

Resp post_file(const std::string &content, const std::string &token, const std::string &field = "uploaded_file",
               const std::string &filename = "contacts.csv") {
  Api api(env("IMPORT_URL"));
  api.send_apikey = false;
  httplib::MultipartFormDataItems items = {{field, content, filename, "text/csv"}};
  return api.multipart("/contacts.php", items, {}, token);
}

}  // namespace

TEST(csv_files_that_are_read) {
  std::vector<Good> cases = {
      {"header", "cid,name,description\n123,Alice,Front desk\n456,Bob,\n", {{"123", "Alice", "Front desk"}, {"456", "Bob", ""}}},
      {"header in another order", "Description;CID;Name\r\nx;1;A\r\n", {{"1", "A", "x"}}},
      {"header without description", "name,cid\nA,7\n", {{"7", "A", ""}}},
      {"no header", "1,A,d\n2,B\n", {{"1", "A", "d"}, {"2", "B", ""}}},
      {"semicolons", "1;A, with comma;d\n", {{"1", "A, with comma", "d"}}},
      {"quotes", "1,\"A \"\"the\"\" one\",\"two\nlines\"\n2,\"B,C\",\n", {{"1", "A \"the\" one", "two\nlines"}, {"2", "B,C", ""}}},
      {"bom and blank lines", "\xEF\xBB\xBF" "cid,name,description\n\n1,Zo\xC3\xAB,\n\n", {{"1", "Zo\xC3\xAB", ""}}},
      {"no final newline, CR only", "1,A,x\r2,B,y", {{"1", "A", "x"}, {"2", "B", "y"}}},
      {"spaces trimmed", " 12 , A , d \n", {{"12", "A", "d"}}},
  };
  for (const auto &c : cases) {
    auto r = lb::parse_contacts_csv(c.csv);
    CHECK_MSG(r.ok, std::string(c.name) + ": " + r.message);
    CHECK_MSG(show(r.contacts) == show(c.want), std::string(c.name) + ": " + show(r.contacts));
  }
  CHECK_EQ(lb::parse_contacts_csv("1,A,\n2,B,\n").message, "Read 2 contacts");
}

TEST(csv_files_that_are_refused) {
  std::vector<Bad> cases = {
      {"cid with letters", "cid,name\n1,A\n12a,B\n", "Line 3: cid \"12a\" is not a number (digits only)"},
      {"negative cid", "-5,A,x\n", "Line 1: cid \"-5\" is not a number (digits only)"},
      {"empty cid", "cid,name\n,A\n", "Line 2: cid is empty"},
      {"too long cid", "1234567890123456789,A,\n", "Line 1: cid \"1234567890123456789\" is too long (at most 18 digits)"},
      {"too many columns", "1,A,d,extra\n", "Line 1: expected 2 or 3 columns, found 4"},
      {"too few with header", "cid,name,description\n1,A\n", "Line 2: expected 3 columns, found 2"},
      {"too many with a two-column header", "cid,name\n1,A,d\n", "Line 2: expected 2 columns, found 3"},
      {"one column", "1\n", "Line 1: expected 2 or 3 columns, found 1"},
      {"one column after a sound line", "1,A\n2\n", "Line 2: expected 2 or 3 columns, found 1"},
      {"unclosed quote", "1,\"A,d\n2,B,c\n", "Line 1: a quoted field is not closed"},
      {"text after quote", "1,\"A\"x,d\n", "Line 1: unexpected text after a closing quote"},
      {"stray quote", "1,A\"B,d\n", "Line 1: a quote inside an unquoted field (quote the whole field)"},
      {"not utf-8", "1,A,d\n2,\xE9t\xE9,d\n", "Line 2: the file is not UTF-8 text"},
      {"overlong slash", "1,A,d\n2,B,d\n3,\xC0\xAF,d\n", "Line 3: the file is not UTF-8 text"},
      {"overlong three bytes", "1,\xE0\x80\xAF,d\n", "Line 1: the file is not UTF-8 text"},
      {"surrogate", "1,A,d\n2,\xED\xA0\x80,d\n", "Line 2: the file is not UTF-8 text"},
      {"past U+10FFFF", "1,\xF4\x90\x80\x80,d\n", "Line 1: the file is not UTF-8 text"},
      {"NUL", std::string("1,A,d\n2,B\0C,d\n", 14), "Line 2: the file is not UTF-8 text"},
      {"first fault wins", "1,A,d\n2x,B,d\n3,\"open\n", "Line 2: cid \"2x\" is not a number (digits only)"},
      {"unknown header", "cid,name,phone\n1,A,2\n", "Line 1: unknown column \"phone\" in the header (expected cid, name, description)"},
      {"header without cid", "name,description\nA,x\n", "Line 1: the header has no \"cid\" column"},
      {"duplicate header", "cid,cid\n1,2\n", "Line 1: the column \"cid\" appears twice"},
      {"empty file", "", "The file contains no contacts"},
      {"header only", "cid,name,description\n", "The file contains no contacts"},
  };
  for (const auto &c : cases) {
    auto r = lb::parse_contacts_csv(c.csv);
    CHECK_MSG(!r.ok, c.name);
    CHECK_MSG(r.message == c.message, std::string(c.name) + ": " + r.message);
    CHECK(r.contacts.empty());
  }
}

TEST(csv_reading_stops_at_the_row_limit) {
  std::string many;
  for (int i = 0; i < 100005; ++i) many += std::to_string(i + 1) + ",A\n";
  auto r = lb::parse_contacts_csv(many);
  CHECK(!r.ok);
  CHECK_EQ(r.message, "The file has more than 100000 contacts");
  CHECK(r.contacts.empty());
}

TEST(endpoint_answers) {
  if (env("IMPORT_URL").empty() || env("IMPORT_TOKEN").empty()) {
    std::cout << "(endpoint part skipped: IMPORT_URL / IMPORT_TOKEN not set)\n";
    return;
  }
  std::string token = env("IMPORT_TOKEN");
  Resp ok = post_file("cid,name,description\n123,Alice,desk\n", token, "uploaded_file", "my contacts.csv");
  CHECK_EQ(ok.status, 200);
  CHECK_EQ(ok.j()["type"], "success");
  CHECK_EQ(ok.j()["filename"], "my contacts.csv");
  CHECK(ok.j()["message"].is_string());
  CHECK_EQ(ok.j()["data"], json::parse(R"([{"cid":"123","name":"Alice","description":"desk"}])"));
  Resp bad = post_file("x,y,z\n", token);
  CHECK_EQ(bad.status, 200);
  CHECK(bad.j()["type"] != "success");
  CHECK_EQ(bad.j()["message"], "Line 1: cid \"x\" is not a number (digits only)");
  CHECK_EQ(bad.j()["data"], json::array());
  Resp path_name = post_file("1,A,\n", token, "uploaded_file", "../../etc/passwd");
  CHECK_EQ(path_name.j()["filename"], "passwd");
  for (const std::string &t : {std::string("wrong-token"), std::string("-"), token + "x", token.substr(1)}) {
    Resp denied = post_file("1,A,\n", t);
    CHECK_EQ(denied.status, 401);
    CHECK(denied.j()["type"] != "success");
  }
  Resp field = post_file("1,A,\n", token, "file");
  CHECK_EQ(field.status, 400);
  CHECK(field.j()["type"] != "success");
  Api api(env("IMPORT_URL"));
  api.send_apikey = false;
  Resp not_multipart = api.post("/contacts.php", "1,A,\n", {}, token, "text/csv");
  CHECK_EQ(not_multipart.status, 400);
}

// The CSV cases need no backend; the endpoint case runs when scripts/test.sh set the environment.
int main() { return run_all({}); }
