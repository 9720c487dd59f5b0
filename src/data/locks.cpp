/*
 * Takes and gives back the locks behind the scoped guards: RecordLock and FileLock take theirs
 * first, then AreaLock notes the area and the outcome for release and the destructor to use.
 */
#include "data/locks.h"

#include <exception>

#include "data/workarea_ops.h"

namespace virivu::data {

AreaLock::AreaLock(runtime::Session& s, bool held)
    : s_(&s), area_(currentArea(s)), held_(held), uncaught_(std::uncaught_exceptions()) {}

AreaLock::AreaLock(AreaLock&& other) noexcept
    : s_(other.s_), area_(other.area_), held_(other.held_), uncaught_(other.uncaught_) {
  other.held_ = false;
}

void AreaLock::release() {
  if (!held_) return;
  // Cleared before the unlock, so that a throwing unlock is not tried again by the destructor.
  held_ = false;
  AreaGuard back(*s_);
  selectArea(*s_, area_);
  unlock(*s_);
}

AreaLock::~AreaLock() noexcept(false) {
  if (!held_) return;
  // Compared with the count at construction, so a guard made during an unwinding can still raise
  // its own failure.
  if (std::uncaught_exceptions() > uncaught_) {
    // Unwinding already: give the lock back, but raise nothing over what unwinds.
    try {
      release();
    } catch (...) {
    }
    return;
  }
  release();
}

RecordLock::RecordLock(runtime::Session& s, Wait how)
    : AreaLock(s, how == Wait::UntilGranted ? waitRecordLock(s) : recordLock(s)) {}

FileLock::FileLock(runtime::Session& s) : AreaLock(s, fileLock(s)) {}

}  // namespace virivu::data
