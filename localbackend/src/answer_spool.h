#pragma once
// An answer written as the database yields it and sent at the client's pace.
// Its first part stays in memory while the answers held in memory at once fit
// a shared budget; the rest goes to an unnamed file that vanishes with it. So
// neither large rows nor clients that read slowly grow the gateway's memory,
// and the database connection is free again as soon as the rows are read.
// What all answers hold in their files together is bounded too: past it an
// answer is refused, so that unread answers cannot fill the disk uploads need.

#include <httplib.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace lb {

constexpr std::size_t kAnswerLimit = 64u << 20;           // one answer at most
constexpr std::size_t kAnswerMemoryPart = 8u << 20;       // of one answer, in memory at most
constexpr std::size_t kAnswerMemoryBudget = 16u << 20;    // of all answers, in memory at once
constexpr std::size_t kAnswerDiskBudget = 512u << 20;     // of all answers, in their files at once (default)

class AnswerSpool {
 public:
  // Files go to the folder given here once at start (the system's temporary folder without).
  static void set_folder(std::string dir);
  // What all answers may hold in their files at once (set once at start).
  static void set_disk_budget(std::size_t bytes);
  AnswerSpool() = default;
  ~AnswerSpool();
  AnswerSpool(const AnswerSpool &) = delete;
  AnswerSpool &operator=(const AnswerSpool &) = delete;

  // False when the answer would grow past kAnswerLimit, past the disk budget,
  // or its file cannot be written; nothing more is taken then.
  bool append(const char *data, std::size_t n);
  bool append(const std::string &s) { return append(s.data(), s.size()); }
  bool failed() const { return failed_; }
  bool too_large() const { return too_large_; }
  bool no_room() const { return no_room_; }
  std::size_t size() const { return size_; }

  // Writes out what is still on its way to the file; false when that fails.
  bool complete();
  // Makes it (complete) the body of `res`, sent a piece at a time.
  static void reply(std::shared_ptr<AnswerSpool> spool, httplib::Response &res, int status, const char *type);

 private:
  bool next_block();
  bool spill(const char *data, std::size_t n);
  bool to_file(const char *a, std::size_t an, const char *b, std::size_t bn);
  bool flush();
  bool read(std::size_t offset, std::size_t length, httplib::DataSink &sink);

  // The first bytes, in blocks of the same size: taken from the heap and given
  // back to it, never grown by copying nor mapped anew for each answer.
  std::vector<std::string> blocks_;
  std::size_t in_memory_ = 0;
  std::size_t charged_ = 0;  // of the shared memory budget
  std::string pending_;      // bytes on their way to the file, less than one write's worth
  int fd_ = -1;
  std::size_t on_disk_ = 0;  // of the shared disk budget
  std::size_t size_ = 0;
  bool failed_ = false, too_large_ = false, no_room_ = false;
};

}  // namespace lb
