// Scoped record and file locks over the current work area.
//
// A guard takes its lock when it is made and gives it back when it goes, on every
// way out of its scope (a return, a Break, an error), in the work area it was taken
// in, whatever area is selected by then:
//
//   data::RecordLock lock(s);      // waits for the current record (waitRecordLock)
//   if (!lock.held()) return;      // the error handler answered Default
//   ...write the record...
//   // unlocked when lock goes
//
// Giving the lock back writes the record's pending changes (DBUNLOCK): a failure of
// that write goes to the error handler as from DBUNLOCK. When the scope is left by
// an exception the lock is still given back, and a second failure meanwhile is not
// raised over the first. release() gives the lock back at once; the guard then does
// nothing more.
#pragma once

#include "runtime/session/session.h"

namespace virivu::data {

class AreaLock {
 public:
  AreaLock(const AreaLock&) = delete;
  AreaLock& operator=(const AreaLock&) = delete;
  AreaLock(AreaLock&& other) noexcept;
  AreaLock& operator=(AreaLock&&) = delete;
  ~AreaLock() noexcept(false);

  bool held() const { return held_; }
  int area() const { return area_; }
  void release();
  // Leaves the lock with the station: a caller that hands it on (to a guard of its
  // own, data::HeldLock) gives it back itself.
  void handOver() { held_ = false; }

 protected:
  AreaLock(runtime::Session& s, bool held);

 private:
  runtime::Session* s_;
  int area_;
  bool held_;
  int uncaught_;
};

// The current record's lock. Wait::UntilGranted waits as waitRecordLock does (only
// while another station holds it); Wait::Once tries once (recordLock).
class RecordLock : public AreaLock {
 public:
  enum class Wait { UntilGranted, Once };
  explicit RecordLock(runtime::Session& s, Wait how = Wait::UntilGranted);
};

// The current table's file lock, tried once (fileLock).
class FileLock : public AreaLock {
 public:
  explicit FileLock(runtime::Session& s);
};

// A lock this station already holds on the current area, handed to a guard that
// gives it back when it goes: the record an append leaves locked, or a lock tried
// once whose answer the caller has in hand.
//
//   if (!data::F_APPEND(s, /*keepLock=*/true)) return;
//   data::HeldLock lock(s);                       // the new record's lock
//
//   data::HeldLock lock(s, data::recordLock(s));  // held() says whether it came
class HeldLock : public AreaLock {
 public:
  explicit HeldLock(runtime::Session& s, bool held = true) : AreaLock(s, held) {}
};

}  // namespace virivu::data
