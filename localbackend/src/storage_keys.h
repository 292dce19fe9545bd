#pragma once

#include <string>

namespace lb {

// Object keys as the hosted storage service accepts them (its character set),
// and additionally without empty, "." or ".." segments or a leading "/".
bool valid_object_key(const std::string &key);
bool valid_bucket_name(const std::string &name);

// The route of an upload (POST, PUT) and of an object's other calls: its
// bucket, then its key (see HttpServer::Get).
inline constexpr const char *kObjectRoute = "/storage/v1/object/:bucket/*";

}  // namespace lb
