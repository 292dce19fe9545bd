/*
 * Parses a CSV file of contacts in a single pass over a string_view and hands each checked contact
 * to a callback. It strips a byte-order mark, refuses data that is not UTF-8 or holds NUL, and
 * guesses the separator from the first line. It then reads records one by one with read_record(),
 * skipping blank ones. The first non-blank record is either a header, which maps column positions,
 * or the first data row. Each row is checked for column count, cid digits, cid length and the row
 * limit. The first fault returns ok false with a message naming the line, and parse_contacts_csv()
 * collects the contacts into a vector instead.
 */
#include "csv_contacts.h"

#include "input_checks.h"

#include <algorithm>
#include <optional>

namespace lb {
namespace {

// The 100001st contact makes the whole file fail.
constexpr std::size_t kMaxContacts = 100000;
// The largest 18-digit cid, 999999999999999999, is still below the signed 64-bit maximum of about
// 9.22e18.
constexpr std::size_t kMaxCidDigits = 18;

struct Record {
  // The line where the record starts; a quoted field may carry the record over several lines.
  int line;
  std::vector<std::string> fields;
};

int line_at(std::string_view s, std::size_t offset) {
  // Counts the newlines before offset. It is only reached when a bad byte has been found, so the
  // scan runs once.
  return 1 + int(std::count(s.begin(), s.begin() + std::ptrdiff_t(offset), '\n'));
}

// The line of the first byte that is not well-formed UTF-8 text (overlong
// forms, surrogates and NUL included), or 0 when all are.
int first_bad_text_line(std::string_view s) {
  // Both searches give npos for clean data, so min picks whichever fault comes first.
  std::size_t bad = std::min(first_invalid_utf8(s), s.find('\0'));
  return bad == std::string_view::npos ? 0 : line_at(s, bad);
}

// Counts separators outside quotes on the first line only, flipping the quote state at every '"',
// so a doubled quote cancels itself. Ties, including a line with no separator, choose a comma; for
// example, "cid;name,x" has 1 of each and gives ','.
char detect_separator(std::string_view s) {
  std::size_t commas = 0, semis = 0;
  bool quoted = false;
  for (char c : s) {
    if (c == '"') quoted = !quoted;
    else if (!quoted && (c == '\n' || c == '\r')) break;
    else if (!quoted && c == ',') ++commas;
    else if (!quoted && c == ';') ++semis;
  }
  return semis > commas ? ';' : ',';
}

// Reads the record that starts at s[i] and moves i and line past it; on a
// syntax error returns the message instead.
std::optional<std::string> read_record(std::string_view s, char sep, std::size_t &i, int &line, Record &rec,
                                       const Wording &w) {
  // The record is stamped with its first line before reading, so later checks on it report where
  // it begins.
  rec = Record{line, {}};
  std::string field;
  for (;;) {
    if (i < s.size() && s[i] == '"') {
      // An unclosed quote is reported at the line where it opened, not at the end of the file.
      int quote_line = line;
      ++i;
      for (;;) {
        if (i >= s.size())
          return w.at_line(quote_line, w.pick("a quoted field is not closed", "pole w cudzysłowie nie jest zamknięte"));
        char c = s[i++];
        if (c == '"') {
          // Inside quotes, "" stands for one literal quote character.
          if (i < s.size() && s[i] == '"') {
            field += '"';
            ++i;
            continue;
          }
          break;
        }
        // Newlines inside quotes stay in the field and still advance the line count.
        if (c == '\n') ++line;
        field += c;
      }
      // After a closing quote, only a separator, a line end or the end of data may follow.
      if (i < s.size() && s[i] != sep && s[i] != '\n' && s[i] != '\r')
        return w.at_line(line, w.pick("unexpected text after a closing quote",
                                      "nieoczekiwany tekst po cudzysłowie zamykającym"));
    } else {
      while (i < s.size() && s[i] != sep && s[i] != '\n' && s[i] != '\r') {
        // Only a field that begins with a quote may contain quotes.
        if (s[i] == '"')
          return w.at_line(line, w.pick("a quote inside an unquoted field (quote the whole field)",
                                        "cudzysłów wewnątrz pola bez cudzysłowu (ujmij w cudzysłów całe pole)"));
        field += s[i++];
      }
    }
    rec.fields.push_back(std::move(field));
    field.clear();
    // A separator starts another field, so a trailing separator gives an empty last field.
    if (i < s.size() && s[i] == sep) {
      ++i;
      continue;
    }
    break;
  }
  // CRLF, LF and a lone CR each end a record, and the line count advances once for each.
  if (i < s.size() && s[i] == '\r') ++i;
  if (i < s.size() && s[i] == '\n') ++i;
  ++line;
  return std::nullopt;
}

// Only spaces and tabs are trimmed.
std::string trim(const std::string &s) {
  auto b = s.find_first_not_of(" \t");
  auto e = s.find_last_not_of(" \t");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::string lower(std::string s) {
  // The byte goes through unsigned char, so UTF-8 bytes never reach tolower as negative values.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// Only a single empty or whitespace-only field counts as blank. A line holding just "," has two
// fields, so it is treated as a row and not skipped.
bool blank(const Record &r) { return r.fields.size() == 1 && trim(r.fields[0]).empty(); }

ContactsFile failure(std::string message) {
  ContactsFile f;
  f.message = std::move(message);
  return f;
}

std::string no_contacts(const Wording &w) { return w.pick("The file contains no contacts", "Plik nie zawiera kontaktów"); }

// "expected 3 columns, found 2"; `expected` is a number or "2 or 3".
std::string column_count(const Wording &w, const std::string &expected, bool one, std::size_t found) {
  if (w.polish())
    return "oczekiwano " + expected + (one ? " kolumny" : " kolumn") + ", znaleziono " + std::to_string(found);
  return "expected " + expected + (one ? " column" : " columns") + ", found " + std::to_string(found);
}

}  // namespace

// One record at a time, each contact handed on as it is read, so that a large
// file costs no more than its largest record; the first fault or the row limit
// ends the reading.
ContactsFile read_contacts_csv(std::string_view data, Language language,
                               const std::function<void(const ImportedContact &)> &each) {
  const Wording w(language);
  // The mark is removed before the UTF-8 check and separator detection, so neither sees it.
  if (data.size() >= 3 && data.substr(0, 3) == "\xEF\xBB\xBF") data.remove_prefix(3);
  if (int bad = first_bad_text_line(data))
    return failure(w.at_line(bad, w.pick("the file is not UTF-8 text", "plik nie jest tekstem w UTF-8")));
  char sep = detect_separator(data);
  std::size_t i = 0;
  int line = 1;
  Record rec;
  // Returns nullopt with rec filled, a syntax message, or an empty string at the end of data.
  // Blank records are passed over in the loop, so trailing empty lines end the file quietly.
  auto next = [&]() -> std::optional<std::string> {
    do {
      if (i >= data.size()) return std::string();  // end of file
      if (auto err = read_record(data, sep, i, line, rec, w)) return err;
    } while (blank(rec));
    return std::nullopt;
  };
  // An empty string here means the file holds no non-blank record at all.
  if (auto err = next()) return failure(err->empty() ? no_contacts(w) : *err);

  // Column positions of cid, name, description (-1 when absent).
  int pos[3] = {0, 1, 2};
  std::size_t columns = 3;
  static const char *kNames[3] = {"cid", "name", "description"};
  // The row counts as a header if any field names a known column, ignoring case and surrounding
  // spaces; every other field must then be known too. Example: "CID; Name" gives cid at 0, name at
  // 1 and description -1.
  bool is_header = std::any_of(rec.fields.begin(), rec.fields.end(), [](const std::string &f) {
    std::string n = lower(trim(f));
    return n == "cid" || n == "name" || n == "description";
  });
  if (is_header) {
    pos[0] = pos[1] = pos[2] = -1;
    for (std::size_t c = 0; c < rec.fields.size(); ++c) {
      std::string n = lower(trim(rec.fields[c]));
      int k = n == "cid" ? 0 : n == "name" ? 1 : n == "description" ? 2 : -1;
      std::string name = w.quoted(trim(rec.fields[c]));
      if (k < 0)
        return failure(w.at_line(rec.line, w.polish() ? "nieznana kolumna " + name +
                                                            " w nagłówku (oczekiwane: cid, name, description)"
                                                      : "unknown column " + name +
                                                            " in the header (expected cid, name, description)"));
      if (pos[k] >= 0)
        return failure(w.at_line(rec.line, w.polish() ? "kolumna " + w.quoted(kNames[k]) + " występuje dwa razy"
                                                      : "the column " + w.quoted(kNames[k]) + " appears twice"));
      pos[k] = int(c);
    }
    // Only cid is required; name and description may be absent and then read as empty.
    if (pos[0] < 0)
      return failure(w.at_line(rec.line, w.polish() ? "nagłówek nie ma kolumny " + w.quoted("cid")
                                                    : "the header has no " + w.quoted("cid") + " column"));
    // The header's width becomes the exact width every data row must have.
    columns = rec.fields.size();
    // A header with nothing after it is reported as a file with no contacts.
    if (auto err = next()) return failure(err->empty() ? no_contacts(w) : *err);
  }
  ContactsFile out;
  for (;;) {
    // A header fixes the count; without one the description may be left out.
    bool count_ok = is_header ? rec.fields.size() == columns : (rec.fields.size() == 2 || rec.fields.size() == 3);
    if (!count_ok)
      return failure(w.at_line(rec.line, column_count(w, is_header ? std::to_string(columns) : w.pick("2 or 3", "2 lub 3"),
                                                      is_header && columns == 1, rec.fields.size())));
    // Returns an empty string for a column that is missing.
    auto get = [&](int k) { return pos[k] >= 0 && std::size_t(pos[k]) < rec.fields.size() ? trim(rec.fields[pos[k]]) : std::string(); };
    ImportedContact c{get(0), get(1), get(2)};
    if (c.cid.empty()) return failure(w.at_line(rec.line, w.pick("cid is empty", "cid jest pusty")));
    if (!std::all_of(c.cid.begin(), c.cid.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
      return failure(w.at_line(rec.line, "cid " + w.quoted(c.cid) +
                                             w.pick(" is not a number (digits only)", " nie jest liczbą (tylko cyfry)")));
    if (c.cid.size() > kMaxCidDigits)
      return failure(w.at_line(rec.line, "cid " + w.quoted(c.cid) +
                                             w.pick(" is too long (at most 18 digits)", " jest za długi (najwyżej 18 cyfr)")));
    // Checked before the contact is handed over, so at most kMaxContacts contacts ever reach each.
    if (out.count == kMaxContacts)
      return failure(w.polish() ? "Plik ma więcej niż " + w.number(kMaxContacts) + " kontaktów"
                                : "The file has more than " + std::to_string(kMaxContacts) + " contacts");
    // Called before the next record is read; a fault found later still makes the result ok false.
    each(c);
    ++out.count;
    auto err = next();
    // A non-empty message is a syntax fault, and an empty one is the end of data, which ends the
    // loop successfully.
    if (err && !err->empty()) return failure(*err);
    if (err) break;
  }
  out.ok = true;
  // Counts only the contacts that were handed to each.
  out.message = (w.polish() ? "Wczytano " : "Read ") + w.contacts(out.count);
  return out;
}

ContactsFile parse_contacts_csv(std::string_view data, Language language) {
  std::vector<ImportedContact> contacts;
  // The contacts gathered by the callback are moved into the result only on success, so a failed
  // file returns none.
  ContactsFile file = read_contacts_csv(data, language, [&](const ImportedContact &c) { contacts.push_back(c); });
  if (file.ok) file.contacts = std::move(contacts);
  return file;
}

}  // namespace lb
