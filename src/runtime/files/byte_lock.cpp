/*
 * Takes, awaits and gives back byte-range locks of a File; a null file_ marks a guard that holds
 * nothing.
 */
#include "runtime/files/byte_lock.h"

#include <time.h>

#include "runtime/files/dos_error.h"

namespace virivu::runtime {

ByteLock& ByteLock::operator=(ByteLock&& o) noexcept {
  if (this != &o) {
    (void)release();  // the range this one held goes back before it takes the other's
    file_ = std::exchange(o.file_, nullptr);
    off_ = o.off_;
    len_ = o.len_;
  }
  return *this;
}

Result<ByteLock> ByteLock::tryLock(File& f, std::uint64_t off, std::uint64_t len) {
  Result<bool> got = f.tryLock(off, len);
  if (!got) return got.takeFailure();
  if (!*got) return ByteLock();
  return ByteLock(f, off, len);
}

Result<ByteLock> ByteLock::wait(File& f, std::uint64_t off, std::uint64_t len, std::string_view tooLong,
                                bool quickStart) {
  // Tries are counted, not time: 100 pauses of 20 us and 19900 of 250 us make about 4.98 s.
  for (int i = 0; i < 20000; ++i) {
    Result<bool> got = f.tryLock(off, len);
    if (!got) return got.takeFailure();
    if (*got) return ByteLock(f, off, len);
    struct timespec ts = {0, quickStart && i < 100 ? 20000 : 250000};
    nanosleep(&ts, nullptr);
  }
  return Failure::make(FailKind::Locked, std::string(tooLong), f.path(), dos::kLockViolation);
}

Status ByteLock::release() {
  // Emptied before unlocking, so the destructor does not repeat a failed unlock.
  File* f = std::exchange(file_, nullptr);
  if (!f || !f->isOpen()) return {};
  return f->unlock(off_, len_);
}

}  // namespace virivu::runtime
