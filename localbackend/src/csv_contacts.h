#pragma once

#include "user_language.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lb {

struct ImportedContact {
  std::string cid, name, description;
};

struct ContactsFile {
  bool ok = false;
  std::string message;  // for the user, in the language asked for: what was read, or which line is wrong and why
  std::size_t count = 0;                  // contacts read
  std::vector<ImportedContact> contacts;  // parse_contacts_csv() only
};

// Reads a UTF-8 CSV file of contacts: comma or semicolon separated, quoted
// fields as RFC 4180, an optional header row naming "cid", "name" and
// "description" in any order (without one the columns are cid, name,
// description), an optional byte-order mark. "cid" must be decimal digits.
// Hands each contact to `each` as soon as it is read, so that no copy of the
// whole file's contacts is needed; on a fault (ok false) the contacts handed
// over before it are not part of the answer.
ContactsFile read_contacts_csv(std::string_view data, Language language,
                               const std::function<void(const ImportedContact &)> &each);
// The same with the contacts collected, none on a fault.
ContactsFile parse_contacts_csv(std::string_view data, Language language);

}  // namespace lb
