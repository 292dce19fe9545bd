#include "storage_keys.h"

#include <regex>

namespace lb {

bool valid_object_key(const std::string &key) {
  static const std::regex allowed(R"(^[A-Za-z0-9_/!.*'() &$=@;:+,?-]*$)");
  if (key.empty() || key.size() > 1024 || !std::regex_match(key, allowed)) return false;
  std::size_t start = 0;
  for (;;) {
    auto slash = key.find('/', start);
    std::string seg = key.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (seg.empty() || seg == "." || seg == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

bool valid_bucket_name(const std::string &name) {
  static const std::regex allowed(R"(^[A-Za-z0-9_.-]{1,100}$)");
  return std::regex_match(name, allowed) && name != "." && name != "..";
}

}  // namespace lb
