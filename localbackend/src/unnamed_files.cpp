#include "unnamed_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace lb {

int unnamed_file_in(const std::string &dir) {
  return open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

bool write_all(int fd, const char *data, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= std::size_t(w);
  }
  return true;
}

}  // namespace lb
