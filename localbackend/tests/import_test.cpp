// The contact-import endpoint: the CSV reader as a table of cases, each of its
// messages in both languages, and the endpoint's answers over HTTP (token,
// field name, answer shape, the language asked for).
#include "backend.h"

#include "csv_contacts.h"

using namespace gwtest;

namespace {

// A file the reader must accept, with the contacts it must yield in order; each contact is written
// as three strings and compared through show in the order cid, name, description.
struct Good {
  const char *name;
  std::string csv;
  std::vector<lb::ImportedContact> want;
};

// A file the reader must refuse, with the exact message wanted in each language; the refused test
// also requires that no contacts come back.
struct Bad {
  const char *name;
  std::string csv;
  std::string english, polish;
};

// The refused cases run once per entry here; name_of labels the failing language, and any language
// other than Polish is labelled en.
const lb::Language kLanguages[] = {lb::Language::english, lb::Language::polish};
const char *name_of(lb::Language l) { return l == lb::Language::polish ? "pl" : "en"; }

// Flattens contacts into one comparable string, e.g. a contact with cid 1, name A and no
// description becomes [1|A|], so a mismatch prints the whole list at once.
std::string show(const std::vector<lb::ImportedContact> &v) {
  std::string s;
  for (const auto &c : v) s += "[" + c.cid + "|" + c.name + "|" + c.description + "]";
  return s;
}

// Sends content as a single multipart part under field, with the given filename and type text/csv,
// to /contacts.php at IMPORT_URL; send_apikey is turned off so only the token passed to
// Api::multipart goes with the request.
Resp post_file(const std::string &content, const std::string &token, const std::string &field = "uploaded_file",
               const std::string &filename = "contacts.csv", httplib::Headers headers = {}) {
  Api api(env("IMPORT_URL"));
  api.send_apikey = false;
  httplib::MultipartFormDataItems items = {{field, content, filename, "text/csv"}};
  return api.multipart("/contacts.php", items, std::move(headers), token);
}

// Builds n headerless two-column rows numbered from 1, e.g. rows(2) is "1,A\n2,A\n"; it serves the
// plural messages and the row limit, where rows(100005) is past 100000.
std::string rows(int n) {
  std::string csv;
  for (int i = 0; i < n; ++i) csv += std::to_string(i + 1) + ",A\n";
  return csv;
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
  // Every accepted case is read with English messages; only the success flag and the contacts are
  // compared, and a refusal's message is printed to show why a case failed.
  for (const auto &c : cases) {
    auto r = lb::parse_contacts_csv(c.csv, lb::Language::english);
    CHECK_MSG(r.ok, std::string(c.name) + ": " + r.message);
    CHECK_MSG(show(r.contacts) == show(c.want), std::string(c.name) + ": " + show(r.contacts));
  }
}

// Each count is read in both languages; the Polish rows cover three word forms, e.g. 2, 4, 22 and
// 1004 take kontakty while 5, 12, 14, 21 and 112 take kontaktów, and 20000 is grouped with U+00A0
// between the thousands.
TEST(the_count_read_is_told_in_the_plural_form_of_its_number) {
  struct Count {
    int n;
    std::string english, polish;
  };
  std::vector<Count> counts = {
      {1, "Read 1 contact", "Wczytano 1 kontakt"},        {2, "Read 2 contacts", "Wczytano 2 kontakty"},
      {4, "Read 4 contacts", "Wczytano 4 kontakty"},      {5, "Read 5 contacts", "Wczytano 5 kontaktów"},
      {11, "Read 11 contacts", "Wczytano 11 kontaktów"},  {12, "Read 12 contacts", "Wczytano 12 kontaktów"},
      {14, "Read 14 contacts", "Wczytano 14 kontaktów"},  {21, "Read 21 contacts", "Wczytano 21 kontaktów"},
      {22, "Read 22 contacts", "Wczytano 22 kontakty"},   {112, "Read 112 contacts", "Wczytano 112 kontaktów"},
      {1004, "Read 1004 contacts", "Wczytano 1004 kontakty"},
      {20000, "Read 20000 contacts", "Wczytano 20\u00A0000 kontaktów"},
  };
  for (const auto &c : counts) {
    // The same generated file is parsed twice, so only the language differs between the two
    // messages compared.
    std::string csv = rows(c.n);
    CHECK_EQ(lb::parse_contacts_csv(csv, lb::Language::english).message, c.english);
    CHECK_EQ(lb::parse_contacts_csv(csv, lb::Language::polish).message, c.polish);
  }
}

// lb::language_asked reads an Accept-Language value; the table gives Polish for an empty header,
// an unknown tag, a wildcard outranking en, a zero weight, or a weight that is not a number or is
// above 1, and English only where en or en-XX outranks pl.
TEST(the_language_asked_for) {
  struct Asked {
    const char *header;
    lb::Language want;
  };
  using lb::Language;
  // Tags match without regard to case and with spaces trimmed, "english" is not a tag, and on
  // equal weights the earlier entry wins, as "en, pl" and "pl, en" show.
  std::vector<Asked> cases = {
      {"", Language::polish},
      {"pl", Language::polish},
      {"en", Language::english},
      {"en-US", Language::english},
      {"EN-gb", Language::english},
      {"pl-PL,pl;q=0.9", Language::polish},
      {"en-US,en;q=0.9,pl;q=0.8", Language::english},
      {"pl;q=0.8, en", Language::english},
      {"en;q=0.8, pl", Language::polish},
      {"en, pl", Language::english},
      {"pl, en", Language::polish},
      {"de", Language::polish},
      {"de-DE, en;q=0.5", Language::english},
      {"en;q=0.5, *", Language::polish},
      {"en;q=0", Language::polish},
      {"en;q=abc", Language::polish},
      {"en;q=1.5", Language::polish},
      {"english", Language::polish},
      {" en-US ; q=0.7 , de", Language::english},
  };
  for (const auto &c : cases)
    CHECK_MSG(lb::language_asked(c.header) == c.want, std::string("\"") + c.header + "\"");
}

// Each message names the first fault met, counting lines from 1 with the header included; rows are
// held to the header's width when there is one, else to 2 or 3 columns, and an unclosed quote is
// told on the line where it opens.
TEST(csv_files_that_are_refused) {
  std::vector<Bad> cases = {
      {"cid with letters", "cid,name\n1,A\n12a,B\n", "Line 3: cid \"12a\" is not a number (digits only)",
       "Wiersz 3: cid „12a” nie jest liczbą (tylko cyfry)"},
      {"negative cid", "-5,A,x\n", "Line 1: cid \"-5\" is not a number (digits only)",
       "Wiersz 1: cid „-5” nie jest liczbą (tylko cyfry)"},
      {"empty cid", "cid,name\n,A\n", "Line 2: cid is empty", "Wiersz 2: cid jest pusty"},
      {"too long cid", "1234567890123456789,A,\n", "Line 1: cid \"1234567890123456789\" is too long (at most 18 digits)",
       "Wiersz 1: cid „1234567890123456789” jest za długi (najwyżej 18 cyfr)"},
      {"too many columns", "1,A,d,extra\n", "Line 1: expected 2 or 3 columns, found 4",
       "Wiersz 1: oczekiwano 2 lub 3 kolumn, znaleziono 4"},
      {"too few with header", "cid,name,description\n1,A\n", "Line 2: expected 3 columns, found 2",
       "Wiersz 2: oczekiwano 3 kolumn, znaleziono 2"},
      {"too many with a two-column header", "cid,name\n1,A,d\n", "Line 2: expected 2 columns, found 3",
       "Wiersz 2: oczekiwano 2 kolumn, znaleziono 3"},
      {"too many with a one-column header", "cid\n1,A\n", "Line 2: expected 1 column, found 2",
       "Wiersz 2: oczekiwano 1 kolumny, znaleziono 2"},
      {"one column", "1\n", "Line 1: expected 2 or 3 columns, found 1", "Wiersz 1: oczekiwano 2 lub 3 kolumn, znaleziono 1"},
      {"one column after a sound line", "1,A\n2\n", "Line 2: expected 2 or 3 columns, found 1",
       "Wiersz 2: oczekiwano 2 lub 3 kolumn, znaleziono 1"},
      {"unclosed quote", "1,\"A,d\n2,B,c\n", "Line 1: a quoted field is not closed",
       "Wiersz 1: pole w cudzysłowie nie jest zamknięte"},
      {"text after quote", "1,\"A\"x,d\n", "Line 1: unexpected text after a closing quote",
       "Wiersz 1: nieoczekiwany tekst po cudzysłowie zamykającym"},
      {"stray quote", "1,A\"B,d\n", "Line 1: a quote inside an unquoted field (quote the whole field)",
       "Wiersz 1: cudzysłów wewnątrz pola bez cudzysłowu (ujmij w cudzysłów całe pole)"},
      {"not utf-8", "1,A,d\n2,\xE9t\xE9,d\n", "Line 2: the file is not UTF-8 text", "Wiersz 2: plik nie jest tekstem w UTF-8"},
      {"overlong slash", "1,A,d\n2,B,d\n3,\xC0\xAF,d\n", "Line 3: the file is not UTF-8 text",
       "Wiersz 3: plik nie jest tekstem w UTF-8"},
      {"overlong three bytes", "1,\xE0\x80\xAF,d\n", "Line 1: the file is not UTF-8 text",
       "Wiersz 1: plik nie jest tekstem w UTF-8"},
      {"surrogate", "1,A,d\n2,\xED\xA0\x80,d\n", "Line 2: the file is not UTF-8 text",
       "Wiersz 2: plik nie jest tekstem w UTF-8"},
      {"past U+10FFFF", "1,\xF4\x90\x80\x80,d\n", "Line 1: the file is not UTF-8 text",
       "Wiersz 1: plik nie jest tekstem w UTF-8"},
      {"NUL", std::string("1,A,d\n2,B\0C,d\n", 14), "Line 2: the file is not UTF-8 text",
       "Wiersz 2: plik nie jest tekstem w UTF-8"},
      {"first fault wins", "1,A,d\n2x,B,d\n3,\"open\n", "Line 2: cid \"2x\" is not a number (digits only)",
       "Wiersz 2: cid „2x” nie jest liczbą (tylko cyfry)"},
      {"unknown header", "cid,name,phone\n1,A,2\n",
       "Line 1: unknown column \"phone\" in the header (expected cid, name, description)",
       "Wiersz 1: nieznana kolumna „phone” w nagłówku (oczekiwane: cid, name, description)"},
      {"header without cid", "name,description\nA,x\n", "Line 1: the header has no \"cid\" column",
       "Wiersz 1: nagłówek nie ma kolumny „cid”"},
      {"duplicate header", "cid,cid\n1,2\n", "Line 1: the column \"cid\" appears twice",
       "Wiersz 1: kolumna „cid” występuje dwa razy"},
      {"empty file", "", "The file contains no contacts", "Plik nie zawiera kontaktów"},
      {"header only", "cid,name,description\n", "The file contains no contacts", "Plik nie zawiera kontaktów"},
      {"more than the row limit", rows(100005), "The file has more than 100000 contacts",
       "Plik ma więcej niż 100\u00A0000 kontaktów"},
  };
  // Every case runs in both languages, and a refusal must carry no contacts at all, not even the
  // rows read before the fault.
  for (lb::Language language : kLanguages) {
    for (const auto &c : cases) {
      auto r = lb::parse_contacts_csv(c.csv, language);
      const std::string &want = language == lb::Language::polish ? c.polish : c.english;
      std::string name = std::string(c.name) + " (" + name_of(language) + ")";
      CHECK_MSG(!r.ok, name);
      CHECK_MSG(r.message == want, name + ": " + r.message);
      CHECK(r.contacts.empty());
    }
  }
}

// Returns with a note instead of failing, because main asks run_all for no environment and only
// this part needs a running endpoint.
TEST(endpoint_answers) {
  if (env("IMPORT_URL").empty() || env("IMPORT_TOKEN").empty()) {
    std::cout << "(endpoint part skipped: IMPORT_URL / IMPORT_TOKEN not set)\n";
    return;
  }
  std::string token = env("IMPORT_TOKEN");
  // A filename containing a space comes back unchanged on success, alongside the parsed rows as
  // data.
  Resp ok = post_file("cid,name,description\n123,Alice,desk\n", token, "uploaded_file", "my contacts.csv");
  CHECK_EQ(ok.status, 200);
  CHECK_EQ(ok.j()["type"], "success");
  CHECK_EQ(ok.j()["filename"], "my contacts.csv");
  CHECK(ok.j()["message"].is_string());
  CHECK_EQ(ok.j()["data"], json::parse(R"([{"cid":"123","name":"Alice","description":"desk"}])"));
  // "x,y,z" is no header the reader knows, so its first row is read as data and x fails as a cid;
  // the message is Polish because no Accept-Language is sent.
  Resp bad = post_file("x,y,z\n", token);
  CHECK_EQ(bad.status, 200);
  CHECK(bad.j()["type"] != "success");
  CHECK_EQ(bad.j()["message"], "Wiersz 1: cid „x” nie jest liczbą (tylko cyfry)");
  CHECK_EQ(bad.j()["data"], json::array());
  // Only the last path component of the uploaded filename comes back.
  Resp path_name = post_file("1,A,\n", token, "uploaded_file", "../../etc/passwd");
  CHECK_EQ(path_name.j()["filename"], "passwd");
  // A token with one character added or removed is refused with 401 as well as an unrelated one.
  for (const std::string &t : {std::string("wrong-token"), std::string("-"), token + "x", token.substr(1)}) {
    Resp denied = post_file("1,A,\n", t);
    CHECK_EQ(denied.status, 401);
    CHECK(denied.j()["type"] != "success");
  }
  // A file sent under the field name file instead of uploaded_file is a 400.
  Resp field = post_file("1,A,\n", token, "file");
  CHECK_EQ(field.status, 400);
  CHECK(field.j()["type"] != "success");
  Api api(env("IMPORT_URL"));
  api.send_apikey = false;
  // A bare text/csv body, not multipart, is a 400 as well.
  Resp not_multipart = api.post("/contacts.php", "1,A,\n", {}, token, "text/csv");
  CHECK_EQ(not_multipart.status, 400);
}

// The endpoint speaks the language the request asks for, Polish without one,
// also when it refuses the token.
TEST(endpoint_answers_in_the_language_asked_for) {
  if (env("IMPORT_URL").empty() || env("IMPORT_TOKEN").empty()) return;
  struct Asked {
    const char *accept_language;  // nullptr: no header
    std::string refused, read, unauthorized;
  };
  std::vector<Asked> cases = {
      {nullptr, "Wiersz 2: cid jest pusty", "Wczytano 2 kontakty", "Brak autoryzacji"},
      {"pl", "Wiersz 2: cid jest pusty", "Wczytano 2 kontakty", "Brak autoryzacji"},
      {"en", "Line 2: cid is empty", "Read 2 contacts", "Unauthorized"},
      {"en-US,en;q=0.9", "Line 2: cid is empty", "Read 2 contacts", "Unauthorized"},
      {"pl-PL,pl;q=0.9,en;q=0.8", "Wiersz 2: cid jest pusty", "Wczytano 2 kontakty", "Brak autoryzacji"},
      {"de", "Wiersz 2: cid jest pusty", "Wczytano 2 kontakty", "Brak autoryzacji"},
  };
  for (const auto &c : cases) {
    httplib::Headers h;
    if (c.accept_language) h.emplace("Accept-Language", c.accept_language);
    std::string asked = c.accept_language ? c.accept_language : "(none)";
    Resp refused = post_file("1,A\n,B\n", env("IMPORT_TOKEN"), "uploaded_file", "a.csv", h);
    CHECK_MSG(refused.j()["message"] == c.refused, asked + ": " + refused.body);
    Resp read = post_file("1,A\n2,B\n", env("IMPORT_TOKEN"), "uploaded_file", "a.csv", h);
    CHECK_MSG(read.j()["type"] == "success" && read.j()["message"] == c.read, asked + ": " + read.body);
    // A wrong token is refused before the file is read, in the same language.
    Resp denied = post_file("1,A\n", env("IMPORT_TOKEN") + "x", "uploaded_file", "a.csv", h);
    // The whole answer is compared, with an empty filename and empty data, so no other key may
    // appear in a refusal of the token.
    json want = {{"type", "error"}, {"message", c.unauthorized}, {"filename", ""}, {"data", json::array()}};
    CHECK_MSG(denied.status == 401 && denied.j() == want, asked + ": " + denied.body);
  }
}

// An accepted file's answer goes through the bounds of every answer: a large
// one whole, one past the bound of a single answer refused in words the user reads.
TEST(endpoint_answers_large_files_whole_and_refuses_answers_past_the_bound) {
  if (env("IMPORT_URL").empty() || env("IMPORT_TOKEN").empty()) return;
  // 20000 rows with cids from 100000 upward; the last one, index 19999, is compared whole to show
  // no row is lost from the end of a large answer.
  std::string ordinary = "cid,name,description\n";
  for (int i = 0; i < 20000; ++i)
    ordinary += std::to_string(100000 + i) + ",Contact " + std::to_string(i) + ",Front desk of office " + std::to_string(i) + "\n";
  Resp whole = post_file(ordinary, env("IMPORT_TOKEN"), "uploaded_file", "big.csv", {{"Accept-Language", "en"}});
  CHECK_EQ(whole.status, 200);
  json answer = whole.j();
  CHECK_EQ(answer["type"], "success");
  CHECK_EQ(answer["message"], "Read 20000 contacts");
  CHECK_EQ(answer["filename"], "big.csv");
  CHECK_EQ(answer["data"].size(), std::size_t(20000));
  CHECK_EQ(answer["data"][19999], json::parse(R"({"cid":"119999","name":"Contact 19999","description":"Front desk of office 19999"})"));
  // Descriptions of control characters, which JSON writes as six bytes each:
  // 12 MB of file, an answer of some 72 MB.
  std::string control = "cid,name,description\n";
  std::string description(1000, '\x01');
  for (int i = 0; i < 12000; ++i) control += std::to_string(i + 1) + ",A," + description + "\n";
  for (const auto &[language, message] : std::vector<std::pair<std::string, std::string>>{
           {"en", "The file is too large to import at once: the answer with its contacts would exceed 64 MiB. "
                  "Split it into smaller files."},
           {"pl", "Plik jest za duży, by zaimportować go naraz: odpowiedź z jego kontaktami przekroczyłaby 64 MiB. "
                  "Podziel go na mniejsze pliki."}}) {
    // The refusal comes with status 200 and type error, like a fault of the file, and in the
    // language asked for.
    Resp refused = post_file(control, env("IMPORT_TOKEN"), "uploaded_file", "c.csv", {{"Accept-Language", language}});
    CHECK_EQ(refused.status, 200);
    CHECK_MSG(refused.j()["type"] == "error" && refused.j()["message"] == message, refused.body.substr(0, 300));
    CHECK_EQ(refused.j()["data"], json::array());
  }
  // A fault of the file is still told first.
  Resp fault = post_file(control + "x,A,\n", env("IMPORT_TOKEN"), "uploaded_file", "c.csv", {{"Accept-Language", "en"}});
  CHECK_EQ(fault.j()["message"], "Line 12002: cid \"x\" is not a number (digits only)");
}

// The CSV cases need no backend; the endpoint case runs when scripts/test.sh set the environment.
int main() { return run_all({}); }
