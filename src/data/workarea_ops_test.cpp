// Waiting for a record's lock: another station's lock is waited out with a pause
// between tries; any other failure goes to the error handler once per answer. The
// lock guards give their lock back on every way out of a scope.
#include <gtest/gtest.h>

#include <stdexcept>

#include "data/areas.h"
#include "data/catalogue.h"
#include "data/locks.h"
#include "data/workarea_ops.h"
#include "runtime/clock/clock.h"
#include "runtime/error/error.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/dbf_file.h"
#include "runtime/value/date.h"
#include "support/one_record_table.h"

namespace virivu::data {
namespace {

using runtime::ErrorAction;
using runtime::ErrorDescription;
using runtime::Session;

struct LockWait : virivu::testing::OneRecordTable {
  void open(Session& s) { openShared(s); }
  void openIn(Session& s, int area) {
    selectArea(s, area);
    open(s);
  }
};

TEST_F(LockWait, AnotherStationsLockIsWaitedOutWithPausesAndNoError) {
  Session holder, waiter;
  open(holder);
  open(waiter);
  ASSERT_TRUE(runtime::RLOCK(holder));
  runtime::TestClock& clock =
      runtime::installTestClock(waiter, runtime::julianFromYmd(2026, 1, 1), 3600);
  int errors = 0;
  waiter.setErrorHandler([&](Session&, const ErrorDescription&) {
    ++errors;
    return ErrorAction::Default;
  });
  clock.at(2.0, [&] { runtime::DBUNLOCK(holder); });
  EXPECT_TRUE(waitRecordLock(waiter));
  EXPECT_EQ(errors, 0);
  // The waiter slept between its tries, and got the lock soon after the release.
  EXPECT_GE(clock.waited(), 2.0);
  EXPECT_LE(clock.waited(), 2.0 + kLockRetryPause + 0.01);
  EXPECT_FALSE(runtime::RLOCK(holder));
}

TEST_F(LockWait, AnyOtherFailureGoesToTheHandlerWhoseAnswerIsTaken) {
  struct Case {
    const char* what;
    std::vector<ErrorAction> answers;  // the handler's answers, in order
    bool openOnRetry;                  // the table is opened when the handler says Retry
    bool locked;
    int errors;
  };
  const Case cases[] = {
      {"no table, Default", {ErrorAction::Default}, false, false, 1},
      {"no table, Retry then Default", {ErrorAction::Retry, ErrorAction::Default}, false, false, 2},
      {"the table opened, then Retry", {ErrorAction::Retry}, true, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    runtime::installTestClock(s, runtime::julianFromYmd(2026, 1, 1), 3600);
    std::size_t n = 0;
    s.setErrorHandler([&](Session& ss, const ErrorDescription&) {
      ErrorAction a = n < c.answers.size() ? c.answers[n] : ErrorAction::Break;
      ++n;
      if (a == ErrorAction::Retry && c.openOnRetry) open(ss);
      return a;
    });
    EXPECT_EQ(waitRecordLock(s), c.locked);
    EXPECT_EQ(static_cast<int>(n), c.errors);
  }
}

// The lock guards (data/locks.h) give their lock back on every way out of a scope,
// in the area it was taken in; and the named work areas agree with the catalogue.
TEST_F(LockWait, EveryWayOutOfTheScopeGivesTheLockBackInItsOwnArea) {
  Session mine, other;
  openIn(mine, kAreaPin);
  openIn(mine, kAreaWork);  // the same table open twice; the lock is taken in area 8
  openIn(other, 1);
  enum class Out { End, Release, Throw, AreaChanged };
  for (Out out : {Out::End, Out::Release, Out::Throw, Out::AreaChanged}) {
    SCOPED_TRACE(static_cast<int>(out));
    selectArea(mine, kAreaWork);
    try {
      RecordLock lock(mine);
      ASSERT_TRUE(lock.held());
      EXPECT_FALSE(runtime::RLOCK(other)) << "the other station sees the lock";
      if (out == Out::Release) {
        lock.release();
        EXPECT_FALSE(lock.held());
        EXPECT_TRUE(runtime::RLOCK(other)) << "released at once";
        runtime::DBUNLOCK(other);
      }
      if (out == Out::Throw) throw std::runtime_error("break");
      if (out == Out::AreaChanged) selectArea(mine, kAreaPin);
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(runtime::RLOCK(other));
    runtime::DBUNLOCK(other);
  }
  EXPECT_EQ(currentArea(mine), kAreaPin) << "the guard leaves the selected area as it found it";
}

TEST_F(LockWait, ALockAnotherStationHoldsIsNotHeldAndNotGivenBack) {
  Session mine, other;
  openIn(mine, 1);
  openIn(other, 1);
  ASSERT_TRUE(runtime::FLOCK(other));
  {
    FileLock f(mine);
    EXPECT_FALSE(f.held());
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
  EXPECT_TRUE(runtime::FLOCK(other));
}

TEST(WorkAreas, TheNamedAreasAreTheCataloguesAreas) {
  struct Kept {
    const char* table;
    int area;
  };
  const Kept kept[] = {{"CUSTOMER", kAreaCustomer}, {"PIN", kAreaPin},
                       {"INCIDENT", kAreaIncident}, {"LOG", kAreaLog},
                       {"HISTORY", kAreaHistory},   {"INLOG", kAreaInlog},
                       {"PINAPPS", kAreaPinapps},   {"MORAHELP", kAreaHelp}};
  int keptInCatalogue = 0;
  for (const TableSpec& t : catalogue()) {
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
