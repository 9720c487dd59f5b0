// A lock this station already holds on the current area, handed to a guard that gives
// it back when it goes, as data::RecordLock does for a lock it takes itself: the
// record F_APPEND leaves locked (keepLock), or a lock tried once whose answer the
// caller has in hand.
//
//   if (!data::F_APPEND(s, /*keepLock=*/true)) return;
//   records::HeldLock lock(s);     // the new record's lock, given back when lock goes
//
//   records::HeldLock lock(s, data::recordLock(s));   // held() says whether it came
#pragma once

#include "data/locks.h"

namespace virivu::records {

class HeldLock : public data::AreaLock {
 public:
  explicit HeldLock(runtime::Session& s, bool held = true) : AreaLock(s, held) {}
};

}  // namespace virivu::records
