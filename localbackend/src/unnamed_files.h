#pragma once
// The gateway's files without a name (answers waiting for their clients,
// request bodies written as they come): they vanish with their last
// descriptor, so none outlives its answer or its request.

#include <cstddef>
#include <string>

namespace lb {

// An unnamed file in `dir` (O_TMPFILE); -1 where its file system has none.
int unnamed_file_in(const std::string &dir);
// Writes all `n` bytes, through interruptions; false on an error.
bool write_all(int fd, const char *data, std::size_t n);

}  // namespace lb
