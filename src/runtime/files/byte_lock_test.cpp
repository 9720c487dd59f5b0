#include "runtime/files/byte_lock.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace virivu::runtime {
namespace {

using virivu::testing::TempDir;

constexpr std::uint64_t kAt = 1000000000ull;

struct TwoOpens {
  TempDir d;
  std::string path = (d.path / "T.DBF").string();
  File mine = File::create(path, Share::Shared).value();
  File other = File::open(path, Access::ReadWrite, Share::Shared).value();
  bool lockedForOther(std::uint64_t off = kAt) { return *other.lockedElsewhere(off, 1); }
};

// Taking the lock in a helper that leaves early: the range is free again after.
Status holdAndLeave(File& f, bool early) {
  Result<ByteLock> lock = ByteLock::wait(f, kAt, 1);
  if (!lock) return lock.takeFailure();
  if (early) return Failure::make(FailKind::Io, "left early");
  return {};
}

TEST(ByteLock, EveryWayOutOfTheScopeGivesTheRangeBack) {
  TwoOpens t;
  for (bool early : {false, true}) {
    (void)holdAndLeave(t.mine, early);
    EXPECT_FALSE(t.lockedForOther()) << "early=" << early;
  }
  {
    Result<ByteLock> a = ByteLock::tryLock(t.mine, kAt, 1);
    ASSERT_TRUE(a && a->held());
    EXPECT_TRUE(t.lockedForOther());
    ByteLock moved = std::move(*a);  // the moved-from guard gives nothing back
    EXPECT_FALSE(a->held());
    EXPECT_TRUE(t.lockedForOther());
    ASSERT_TRUE(moved.release());
    EXPECT_FALSE(t.lockedForOther());
    EXPECT_TRUE(moved.release());  // a second release does nothing
  }
  // Assigning another lock gives back the range held before.
  Result<ByteLock> first = ByteLock::tryLock(t.mine, kAt, 1);
  ByteLock held = std::move(*first);
  Result<ByteLock> second = ByteLock::tryLock(t.mine, kAt + 5, 1);
  held = std::move(*second);
  EXPECT_FALSE(t.lockedForOther(kAt));
  EXPECT_TRUE(t.lockedForOther(kAt + 5));
}

TEST(ByteLock, ARefusedLockHoldsNothingAndGivesBackNothingOfTheHolders) {
  TwoOpens t;
  Result<ByteLock> theirs = ByteLock::tryLock(t.other, kAt, 1);
  ASSERT_TRUE(theirs && theirs->held());
  {
    Result<ByteLock> mine = ByteLock::tryLock(t.mine, kAt, 1);
    ASSERT_TRUE(mine.ok());
    EXPECT_FALSE(mine->held());
  }
  // The refused guard went without touching the holder's lock.
  EXPECT_TRUE(*t.mine.lockedElsewhere(kAt, 1));
}

}  // namespace
}  // namespace virivu::runtime
