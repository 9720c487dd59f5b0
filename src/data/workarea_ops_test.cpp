// Waiting for a record's lock: another station's lock is waited out with a pause
// between tries; any other failure goes to the error handler once per answer.
#include <gtest/gtest.h>

#include "data/workarea_ops.h"
#include "runtime/clock/clock.h"
#include "runtime/error/error.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/dbf_file.h"
#include "runtime/value/date.h"
#include "support/temp_dir.h"

namespace virivu::data {
namespace {

using runtime::ErrorAction;
using runtime::ErrorDescription;
using runtime::Session;

struct LockWait : ::testing::Test {
  virivu::testing::TempDir dir;
  std::string table() { return (dir.path / "T.DBF").string(); }
  void SetUp() override {
    ASSERT_TRUE(runtime::DbfFile::create(table(), {{"N", 'N', 3}}, runtime::julianFromYmd(2026, 1, 1)).ok());
    Session s;
    ASSERT_TRUE(runtime::DBUSEAREA(s, false, "", table(), "", false));
    ASSERT_TRUE(runtime::DBAPPEND(s));
    runtime::DBCLOSEAREA(s);
  }
  void open(Session& s) { ASSERT_TRUE(runtime::DBUSEAREA(s, false, "", table(), "", true)); }
};

TEST_F(LockWait, AnotherStationsLockIsWaitedOutWithPausesAndNoError) {
  Session holder, waiter;
  open(holder);
  open(waiter);
  ASSERT_TRUE(runtime::RLOCK(holder));
  runtime::TestClock& clock = runtime::installTestClock(waiter, runtime::julianFromYmd(2026, 1, 1), 3600);
  int errors = 0;
  waiter.setErrorHandler([&](Session&, const ErrorDescription&) { ++errors; return ErrorAction::Default; });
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

}  // namespace
}  // namespace virivu::data
