// A work area's record and file locks (one record lock per area).
#include "runtime/table/work_area.h"

#include "runtime/error/error.h"
#include "runtime/table/work_area_parts.h"

namespace virivu::runtime {

using work_area_parts::refused;

Result<bool> WorkArea::rlock(std::uint32_t recno) {
  if (!dbf_) return refused(owner_, gen::kNoTable, "work area not in use");
  // Exclusive use or a held file lock already covers the record, so nothing is locked or read
  // again.
  if (!dbf_->shared() || dbf_->holdsFileLock()) return true;
  std::uint32_t target = recno ? recno : recno_;
  // The pending change is written while its own record lock is still held; only then are the other
  // record locks dropped.
  if (Status s = flush(); !s) return s.takeFailure();
  if (Status s = dbf_->unlockOtherRecords(target); !s) return s.takeFailure();
  Result<bool> got = dbf_->lockRecord(target);
  // A lock that is not granted comes back as false, not as a failure, and the earlier record locks
  // are already gone.
  if (!got || !*got) return got;
  // Granted: the record as the last writer left it.
  if (target == recno_ && !eof_)
    if (Status s = load(recno_); !s) return s.takeFailure();
  return true;
}

Result<bool> WorkArea::flock() {
  if (!dbf_) return refused(owner_, gen::kNoTable, "work area not in use");
  if (!dbf_->shared()) return true;
  if (Status s = flush(); !s) return s.takeFailure();
  Result<bool> got = dbf_->lockFile();
  if (!got || !*got) return got;
  if (!eof_)
    if (Status s = load(recno_); !s) return s.takeFailure();
  return true;
}

Status WorkArea::unlock() {
  if (!dbf_) return {};
  Status s = flush();
  // Locks are given back even when the flush failed; the flush's failure is the one reported
  // first.
  Status u = dbf_->unlockAll();
  return s ? u : s;
}

}  // namespace virivu::runtime
