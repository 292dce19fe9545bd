// The gateway under measure, seen from this machine's /proc: the benchmarks
// find it by its listening port and read its memory.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace gwbench {

// The process listening on `port`, from /proc/net/tcp and each process's descriptors.
inline int listener_pid(int port) {
  std::ifstream tcp("/proc/net/tcp");
  std::string line, inode;
  std::getline(tcp, line);
  char want[16];
  std::snprintf(want, sizeof want, ":%04X", port);
  while (std::getline(tcp, line)) {
    std::istringstream f(line);
    std::string sl, local, remote, st, q, tm, retr, uid, timeout, ino;
    f >> sl >> local >> remote >> st >> q >> tm >> retr >> uid >> timeout >> ino;
    if (st == "0A" && local.size() > 5 && local.substr(local.size() - 5) == want) inode = ino;
  }
  if (inode.empty()) return -1;
  std::string needle = "socket:[" + inode + "]";
  DIR *proc = opendir("/proc");
  int found = -1;
  while (dirent *p = proc ? readdir(proc) : nullptr) {
    if (found > 0) break;
    std::string fds = std::string("/proc/") + p->d_name + "/fd";
    DIR *d = opendir(fds.c_str());
    if (!d) continue;
    while (dirent *e = readdir(d)) {
      char target[128] = {};
      ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
      if (n > 0 && needle == target) {
        found = std::atoi(p->d_name);
        break;
      }
    }
    closedir(d);
  }
  if (proc) closedir(proc);
  return found;
}

inline double rss_mb(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

}  // namespace gwbench
