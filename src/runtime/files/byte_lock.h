// ByteLock: one byte-range lock of one open File, held while the object holds it.
//
// The lock is taken when the ByteLock is made (tryLock once, or wait for a lock that
// other stations hold only for a moment: a table's header, an index's update, a
// memo file's next-free block) and given back when it goes, on every way out of the
// scope that holds it, so a path that returns early cannot keep it:
//
//   Result<ByteLock> header = ByteLock::wait(file, kLockBase, 1);
//   if (!header) return header.takeFailure();
//   ...read the count, write the record...
//   // given back when header goes
//
// A ByteLock is move-only and names its File, which must outlive it (a member
// declared after the File it locks is destroyed first). release() gives the range
// back at once and reports how that went; the destructor does the same and drops the
// answer (closing the file drops its locks anyway). covered() forgets a range that a
// wider lock of the same open file now covers: open-file-description locks of one
// description merge, so giving it back alone would punch a hole in the wider one.
// For the same reason two ByteLocks over one range of one File are one lock: the
// first to go gives it back for both, so a range is held by one guard at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/error/result.h"
#include "runtime/files/file.h"

namespace virivu::runtime {

class ByteLock {
 public:
  ByteLock() = default;
  ~ByteLock() { (void)release(); }
  ByteLock(ByteLock&& o) noexcept : file_(std::exchange(o.file_, nullptr)), off_(o.off_), len_(o.len_) {}
  ByteLock& operator=(ByteLock&& o) noexcept;
  ByteLock(const ByteLock&) = delete;
  ByteLock& operator=(const ByteLock&) = delete;

  // Tries once: a ByteLock that holds the range, or one that does not (held() false)
  // when another open file holds an overlapping lock.
  static Result<ByteLock> tryLock(File& f, std::uint64_t off, std::uint64_t len);
  // Waits for a lock that others hold only for a moment, for about five seconds,
  // then fails with Locked (DOS 33) saying tooLong. The pause between tries starts
  // short (20 us, for a hundred tries) when quickStart, else is 250 us from the first.
  static Result<ByteLock> wait(File& f, std::uint64_t off, std::uint64_t len,
                               std::string_view tooLong = "lock held too long by another station",
                               bool quickStart = true);

  bool held() const { return file_ != nullptr; }
  std::uint64_t offset() const { return off_; }
  std::uint64_t length() const { return len_; }

  // Gives the range back now; nothing more is given back when the lock goes.
  Status release();
  // The range is now part of a wider lock of the same open file that gives it back.
  void covered() { file_ = nullptr; }

 private:
  ByteLock(File& f, std::uint64_t off, std::uint64_t len) : file_(&f), off_(off), len_(len) {}
  File* file_ = nullptr;
  std::uint64_t off_ = 0;
  std::uint64_t len_ = 0;
};

}  // namespace virivu::runtime
