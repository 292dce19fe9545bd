#pragma once

#include <string>

namespace lb {

// Object keys as the hosted storage service accepts them (its character set),
// and additionally without empty, "." or ".." segments or a leading "/".
bool valid_object_key(const std::string &key);
bool valid_bucket_name(const std::string &name);

}  // namespace lb
