// File faults: the seam through which a test makes the file layer fail.
//
// Every read, write (truncation counts as a write), sync and rename of a File or
// of the file layer's replaceFile/rename first asks the installed fault plan; when
// the plan answers with an errno, the operation fails with it as though the
// operating system had refused it (the Failure and the DOS error are the ones a
// real refusal gives). Nothing is installed outside tests, and then the only cost
// is one atomic load per operation.
//
// Where a plan answers. A station's plan (StationFileFaults) answers for the file
// operations of the station working on the thread that installed it, and for no
// other station's; a process plan (ScopedFileFaults) answers for every thread that
// has no station plan of its own (the file layer's own tests, whose helper threads
// race on one file; a forked test station, alone in its process). In the desk a
// station is a process of its own, or a thread of its own (the HTTP API's sessions),
// so a plan installed in one never reaches another. A test that works two stations
// in turn on one thread gives each its turn: a StationFileFaults with no plan is a
// station without faults, and hides the plan of the turn it interrupts. Both kinds
// nest: the plan installed before comes back when the scope ends. Nothing is
// installed outside tests, and then the only cost is one atomic load per operation.
//
// FailAt is the plan tests use: the nth operation of one kind fails,
// optionally only on files whose name ends in a given text; with fromThenOn() every
// write, sync and rename after it fails too, which is how a station that dies at
// that point leaves its files. With n = 0 it fails nothing and only counts, so a
// test can learn how many writes an operation takes and then fail each in turn.
#pragma once

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

namespace virivu::runtime {

enum class FileOp { Read, Write, Sync, Rename };

class FileFaults {
 public:
  virtual ~FileFaults() = default;
  // 0 lets the operation go ahead; otherwise the errno it fails with.
  virtual int before(FileOp op, std::string_view path) = 0;
};

// The installed plan's answer for one operation (0 when no plan is installed).
int fileFault(FileOp op, std::string_view path);

// The process plan, for the life of the scope.
class ScopedFileFaults {
 public:
  explicit ScopedFileFaults(FileFaults& plan);
  ~ScopedFileFaults();
  ScopedFileFaults(const ScopedFileFaults&) = delete;
  ScopedFileFaults& operator=(const ScopedFileFaults&) = delete;

 private:
  FileFaults* previous_;
};

// The plan of the station working on this thread, for the life of the scope; with
// nullptr the station has none (and the process plan does not reach it either).
// Ends on the thread it began on, innermost first.
class StationFileFaults {
 public:
  explicit StationFileFaults(FileFaults* plan);
  explicit StationFileFaults(FileFaults& plan) : StationFileFaults(&plan) {}
  ~StationFileFaults();
  StationFileFaults(const StationFileFaults&) = delete;
  StationFileFaults& operator=(const StationFileFaults&) = delete;

 private:
  FileFaults* previousPlan_;
  bool previousSet_;
};

class FailAt : public FileFaults {
 public:
  FailAt(FileOp op, std::uint64_t n, int err = EIO) : op_(op), n_(n), err_(err) {}
  // Only files whose host path ends in suffix (case-insensitive) count and fail.
  FailAt& onFiles(std::string suffix) {
    suffix_ = std::move(suffix);
    return *this;
  }
  // After the nth operation, every write, sync and rename fails as well.
  FailAt& fromThenOn() {
    sticky_ = true;
    return *this;
  }

  int before(FileOp op, std::string_view path) override;

  // Operations of a kind seen so far on the matching files (the failed ones included).
  std::uint64_t seen(FileOp op) const { return seen_[static_cast<int>(op)]; }
  bool fired() const { return fired_; }

 private:
  FileOp op_;
  std::uint64_t n_;
  int err_;
  std::string suffix_;
  bool sticky_ = false;
  bool fired_ = false;
  std::array<std::uint64_t, 4> seen_{};
};

}  // namespace virivu::runtime
