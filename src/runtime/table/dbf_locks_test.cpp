// A table's lock table: record locks and the file lock over them, as another station
// sees them while they are taken and given back.
#include <gtest/gtest.h>

#include "runtime/table/dbf_file.h"
#include "runtime/table/table_test_util.h"
#include "runtime/value/date.h"

namespace virivu::runtime {
namespace {

using testing::TempDir;

constexpr std::uint64_t kRec = 1000000000ull;  // record n's lock byte: kRec + n

struct Station2 {
  TempDir d;
  std::string path = (d.path / "T.DBF").string();
  std::unique_ptr<DbfFile> t;
  File other;
  Station2() {
    EXPECT_TRUE(DbfFile::create(path, {{"NAME", 'C', 10}}, julianFromYmd(2026, 12, 22)).ok());
    auto opened = DbfFile::open(path, OpenMode{true, false});
    t = std::move(*opened);
    auto o = File::open(path, Access::Read, Share::Shared);
    other = std::move(*o);
  }
  bool locked(std::uint32_t recno) { return *other.lockedElsewhere(kRec + recno, 1); }
};

TEST(DbfLocks, ARecordUnlockedUnderTheFileLockStaysLockedUntilEverythingGoes) {
  Station2 st;
  ASSERT_TRUE(*st.t->lockRecord(3));
  ASSERT_TRUE(*st.t->lockRecord(7));
  ASSERT_TRUE(*st.t->lockFile());
  // Giving record 3 back alone would open a hole in the file lock.
  ASSERT_TRUE(st.t->unlockRecord(3));
  EXPECT_TRUE(st.locked(3));
  EXPECT_TRUE(st.locked(5));
  ASSERT_TRUE(st.t->unlockAll());
  for (std::uint32_t r : {3u, 5u, 7u}) EXPECT_FALSE(st.locked(r)) << r;
}

TEST(DbfLocks, OneRecordLockKeptOthersGiven) {
  Station2 st;
  for (std::uint32_t r : {2u, 4u, 6u}) ASSERT_TRUE(*st.t->lockRecord(r));
  ASSERT_TRUE(st.t->unlockOtherRecords(4));
  EXPECT_FALSE(st.locked(2));
  EXPECT_TRUE(st.locked(4));
  EXPECT_FALSE(st.locked(6));
  EXPECT_TRUE(st.t->holdsRecordLock(4));
  EXPECT_FALSE(st.t->holdsRecordLock(2));
  ASSERT_TRUE(st.t->unlockOtherRecords(0));
  EXPECT_FALSE(st.locked(4));
  // Closing the table gives back what is still held.
  ASSERT_TRUE(*st.t->lockRecord(9));
  ASSERT_TRUE(st.t->close(julianFromYmd(2026, 12, 22)));
  EXPECT_FALSE(st.locked(9));
}

TEST(DbfLocks, AnAppendWhereThisStationAlreadyLockedKeepsTheLock) {
  Station2 st;
  // Record 1 locked before it exists (a lock taken on the phantom record), then
  // appended with its lock: one lock, held until given back.
  ASSERT_TRUE(*st.t->lockRecord(1));
  std::string rec(static_cast<std::size_t>(st.t->recLen()), ' ');
  auto r = st.t->append(rec.data(), true);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(*r, 1u);
  EXPECT_TRUE(st.locked(1));
  ASSERT_TRUE(st.t->unlockRecord(1));
  EXPECT_FALSE(st.locked(1));
}

}  // namespace
}  // namespace virivu::runtime
