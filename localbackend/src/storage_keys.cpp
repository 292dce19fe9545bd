#include "storage_keys.h"

#include "input_checks.h"

namespace lb {

bool valid_object_key(const std::string &key) {
  if (key.empty() || key.size() > 1024 || !only_chars(key, "_/!.*'() &$=@;:+,?-")) return false;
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
  return !name.empty() && name.size() <= 100 && only_chars(name, "_.-") && name != "." && name != "..";
}

}  // namespace lb
