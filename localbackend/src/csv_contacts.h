#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lb {

struct ImportedContact {
  std::string cid, name, description;
};

struct ContactsFile {
  bool ok = false;
  std::string message;  // for the user: what was read, or which line is wrong and why
  std::vector<ImportedContact> contacts;
};

// Reads a UTF-8 CSV file of contacts: comma or semicolon separated, quoted
// fields as RFC 4180, an optional header row naming "cid", "name" and
// "description" in any order (without one the columns are cid, name,
// description), an optional byte-order mark. "cid" must be decimal digits.
ContactsFile parse_contacts_csv(std::string_view data);

}  // namespace lb
