#include "answer_spool.h"

#include "unnamed_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

namespace lb {
namespace {

constexpr std::size_t kFileStep = 64 * 1024;  // written to the file at a time
constexpr std::size_t kBlock = 64 * 1024;     // of memory, taken at a time
constexpr std::size_t kSmallAnswer = 4096;    // grows as needed within its first block

std::atomic<std::size_t> g_in_memory{0};
std::atomic<std::size_t> g_on_disk{0};
std::atomic<std::size_t> g_disk_budget{kAnswerDiskBudget};

bool take(std::atomic<std::size_t> &used_now, std::size_t budget, std::size_t n) {
  std::size_t used = used_now.load();
  do {
    if (used + n > budget) return false;
  } while (!used_now.compare_exchange_weak(used, used + n));
  return true;
}

// An unnamed file in `d`, or where its file system has none, a named one
// unlinked at once.
int unnamed_or_unlinked_file_in(const std::string &d) {
  int fd = unnamed_file_in(d);
  if (fd >= 0) return fd;
  std::string path = d + "/answer-XXXXXX";
  fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd >= 0) unlink(path.c_str());
  return fd;
}

int unnamed_file(const std::string &dir) {
  int fd = dir.empty() ? -1 : unnamed_or_unlinked_file_in(dir);
  return fd >= 0 ? fd : unnamed_or_unlinked_file_in(std::filesystem::temp_directory_path().string());
}

}  // namespace

static std::string &folder() {
  static std::string f;
  return f;
}

void AnswerSpool::set_folder(std::string dir) { folder() = std::move(dir); }
void AnswerSpool::set_disk_budget(std::size_t bytes) { g_disk_budget = bytes; }

AnswerSpool::~AnswerSpool() {
  g_in_memory -= charged_;
  // The file goes with the answer, and its room with it.
  g_on_disk -= on_disk_;
  if (fd_ >= 0) close(fd_);
}

bool AnswerSpool::append(const char *data, std::size_t n) {
  if (failed_) return false;
  if (size_ + n > kAnswerLimit) {
    too_large_ = failed_ = true;
    return false;
  }
  size_ += n;
  // In memory while this answer's part and the shared budget allow, then to the
  // file. The first block is every answer's own while the answer fits in it
  // (bounded by the connections, like a small body) and grows as needed: most
  // answers are a few hundred bytes.
  while (n > 0 && fd_ < 0 && pending_.empty()) {
    if (blocks_.empty()) {
      blocks_.emplace_back();
    } else if (blocks_.back().size() == kBlock && !next_block()) {
      break;
    }
    std::string &block = blocks_.back();
    std::size_t take = std::min(n, kBlock - block.size());
    if (block.size() + take > std::max(block.capacity(), kSmallAnswer)) {
      // Past a small answer the first block takes a whole block's room, no
      // more, so that it is charged exactly once the answer outgrows it.
      std::string whole;
      whole.reserve(kBlock);
      whole.append(block);
      block.swap(whole);
    }
    block.append(data, take);
    in_memory_ += take;
    data += take;
    n -= take;
  }
  return n == 0 || spill(data, n);
}

// An answer that outgrows its first block holds all of its memory within the
// shared budget, the first block too; without room there, it goes to its file
// whole and keeps no memory while it waits for its client.
bool AnswerSpool::next_block() {
  std::size_t charge = blocks_.size() == 1 ? kBlock + kBlock : kBlock;
  if (blocks_.size() * kBlock >= kAnswerMemoryPart || !take(g_in_memory, kAnswerMemoryBudget, charge)) {
    if (blocks_.size() == 1) {
      std::string first = std::move(blocks_[0]);
      blocks_.clear();
      in_memory_ = 0;
      if (!to_file(first.data(), first.size(), nullptr, 0)) failed_ = true;
    }
    return false;
  }
  charged_ += charge;
  blocks_.emplace_back().reserve(kBlock);
  return true;
}

bool AnswerSpool::spill(const char *data, std::size_t n) {
  if (failed_) return false;
  // A large row goes to the file from where it lies: what waits here stays
  // below one write, whatever the rows' size.
  if (pending_.size() + n < kFileStep) {
    pending_.append(data, n);
    return true;
  }
  if (!to_file(pending_.data(), pending_.size(), data, n)) return failed_ = true, false;
  pending_.clear();
  return true;
}

bool AnswerSpool::to_file(const char *a, std::size_t an, const char *b, std::size_t bn) {
  if (!take(g_on_disk, g_disk_budget.load(), an + bn)) {
    no_room_ = true;
    return false;
  }
  on_disk_ += an + bn;
  if (fd_ < 0) fd_ = unnamed_file(folder());
  return fd_ >= 0 && write_all(fd_, a, an) && write_all(fd_, b, bn);
}

bool AnswerSpool::flush() {
  if (pending_.empty()) return true;
  if (!to_file(pending_.data(), pending_.size(), nullptr, 0)) return false;
  // Nothing more comes: the buffer goes while the answer waits for its client.
  std::string().swap(pending_);
  return true;
}

bool AnswerSpool::read(std::size_t offset, std::size_t length, httplib::DataSink &sink) {
  while (length > 0 && offset < in_memory_) {
    const std::string &block = blocks_[offset / kBlock];
    std::size_t at = offset % kBlock, n = std::min(length, block.size() - at);
    if (!sink.write(block.data() + at, n)) return false;
    offset += n;
    length -= n;
  }
  if (length == 0) return true;
  std::string piece(length, '\0');
  std::size_t at = offset - in_memory_, got = 0;
  while (got < length) {
    ssize_t r = pread(fd_, piece.data() + got, length - got, off_t(at + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += std::size_t(r);
  }
  return sink.write(piece.data(), length);
}

bool AnswerSpool::complete() {
  if (!failed_ && !flush()) failed_ = true;
  return !failed_;
}

void AnswerSpool::reply(std::shared_ptr<AnswerSpool> spool, httplib::Response &res, int status, const char *type) {
  res.status = status;
  res.body.clear();
  if (spool->fd_ < 0 && spool->blocks_.size() <= 1) {
    // A small answer goes out in one write.
    res.set_content(spool->blocks_.empty() ? std::string() : std::move(spool->blocks_[0]), type);
    return;
  }
  // The spool lives as long as the answer is being sent, and its memory stays counted.
  std::size_t size = spool->size_;
  res.set_content_provider(size, type, [spool](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
    return spool->read(offset, length, sink);
  });
}

}  // namespace lb
