// The lock guards give their lock back on every way out of a scope, in the area it
// was taken in; and the named work areas agree with the catalogue's area column.
#include <gtest/gtest.h>

#include <stdexcept>

#include "data/areas.h"
#include "data/catalogue.h"
#include "data/locks.h"
#include "data/workarea_ops.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/dbf_file.h"
#include "runtime/value/date.h"
#include "support/temp_dir.h"

namespace virivu::data {
namespace {

using runtime::Session;

// Each test gets a fresh directory holding T.DBF, a table of one numeric field and one record.
// That record is what the guards lock; without the append there would be no current record to
// contend for.
struct LockGuards : ::testing::Test {
  virivu::testing::TempDir dir;
  std::string table() { return (dir.path / "T.DBF").string(); }
  void SetUp() override {
    ASSERT_TRUE(runtime::DbfFile::create(table(), {{"N", 'N', 3}}, runtime::julianFromYmd(2026, 1, 1)).ok());
    Session s;
    ASSERT_TRUE(runtime::DBUSEAREA(s, false, "", table(), "", false));
    ASSERT_TRUE(runtime::DBAPPEND(s));
    runtime::DBCLOSEAREA(s);
  }
  // Opens the table shared (the last argument), where SetUp had it exclusively; two sessions can
  // then hold it at once and act as two stations.
  void open(Session& s, int area) {
    selectArea(s, area);
    ASSERT_TRUE(runtime::DBUSEAREA(s, false, "", table(), "", true));
  }
};

// Each pass takes the lock in kAreaWork, leaves the scope in another way, and then asks a second
// session whether the record is free.
TEST_F(LockGuards, EveryWayOutOfTheScopeGivesTheLockBackInItsOwnArea) {
  Session mine, other;
  open(mine, kAreaPin);
  open(mine, kAreaWork);  // the same table open twice; the lock is taken in area 8
  open(other, 1);
  enum class Out { End, Release, Throw, AreaChanged };
  // AreaChanged has to stay last: the check after the loop expects the area that this pass
  // selected inside the scope.
  for (Out out : {Out::End, Out::Release, Out::Throw, Out::AreaChanged}) {
    SCOPED_TRACE(static_cast<int>(out));
    // Selected anew on each pass, because the guard remembers the area that is current when it is
    // made.
    selectArea(mine, kAreaWork);
    try {
      RecordLock lock(mine);
      ASSERT_TRUE(lock.held());
      EXPECT_FALSE(runtime::RLOCK(other)) << "the other station sees the lock";
      if (out == Out::Release) {
        lock.release();
        EXPECT_FALSE(lock.held());
        EXPECT_TRUE(runtime::RLOCK(other)) << "released at once";
        // The other station's trial lock is given back at once, or the check after the scope would
        // no longer start from a free record.
        runtime::DBUNLOCK(other);
      }
      if (out == Out::Throw) throw std::runtime_error("break");
      if (out == Out::AreaChanged) selectArea(mine, kAreaPin);
    } catch (const std::runtime_error&) {
    }
    // The other session can lock the record only if the guard has given it back, even where the
    // scope ended with kAreaPin selected.
    EXPECT_TRUE(runtime::RLOCK(other));
    // Needed before the next pass: its RecordLock waits until granted and would wait on this lock.
    runtime::DBUNLOCK(other);
  }
  EXPECT_EQ(currentArea(mine), kAreaPin) << "the guard leaves the selected area as it found it";
}

TEST_F(LockGuards, ALockAnotherStationHoldsIsNotHeldAndNotGivenBack) {
  Session mine, other;
  open(mine, 1);
  open(other, 1);
  // A file lock of the other station blocks both kinds of guard below, the file lock and the
  // record lock.
  ASSERT_TRUE(runtime::FLOCK(other));
  {
    FileLock f(mine);
    EXPECT_FALSE(f.held());
    // Tried once, since the default would wait for a lock that this same test gives back only
    // later.
    RecordLock r(mine, RecordLock::Wait::Once);
    EXPECT_FALSE(r.held());
  }
  // Nothing of the other station's was given back by the guards that failed.
  EXPECT_FALSE(runtime::RLOCK(mine));
  runtime::DBUNLOCK(other);
  {
    FileLock f(mine);
    EXPECT_TRUE(f.held());
    EXPECT_FALSE(runtime::RLOCK(other));
  }
  // Succeeds only because the guard's file lock went with the block above.
  EXPECT_TRUE(runtime::FLOCK(other));
}

// Checks both directions: the loop finds a catalogue table with a missing or different name in
// areas.h, and the count finds a name here that the catalogue no longer keeps open.
TEST(WorkAreas, TheNamedAreasAreTheCataloguesAreas) {
  struct Kept {
    const char* table;
    int area;
  };
  const Kept kept[] = {{"CUSTOMER", kAreaCustomer}, {"PIN", kAreaPin},         {"INCIDENT", kAreaIncident},
                       {"LOG", kAreaLog},           {"HISTORY", kAreaHistory}, {"INLOG", kAreaInlog},
                       {"PINAPPS", kAreaPinapps},   {"MORAHELP", kAreaHelp}};
  int keptInCatalogue = 0;
  for (const TableSpec& t : catalogue()) {
    // Area 0 marks a table without a fixed work area, so it needs no name.
    if (t.area == 0) continue;
    ++keptInCatalogue;
    bool named = false;
    for (const Kept& k : kept)
      if (std::string_view(k.table) == t.name) {
        EXPECT_EQ(t.area, k.area) << t.name;
        named = true;
      }
    EXPECT_TRUE(named) << t.name << " is kept open in area " << t.area << " but has no name in areas.h";
  }
  EXPECT_EQ(keptInCatalogue, static_cast<int>(std::size(kept)));
  // The lent areas are none of the kept ones.
  for (int lent : {int(kAreaWork), int(kAreaColors), int(kAreaLookup)})
    for (const TableSpec& t : catalogue()) EXPECT_NE(t.area, lent) << t.name;
}

}  // namespace
}  // namespace virivu::data
