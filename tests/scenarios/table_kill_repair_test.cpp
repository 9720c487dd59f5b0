// A station killed just before each file write of its changes (appends that split
// index pages, keys that move in three indexes, memos), and the indexes as the kill
// left them: a station that opens the table afterwards repairs the entries the dead
// station had in flight, and then every index agrees with its table, with no index
// rebuilt.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "runtime/error/error.h"
#include "runtime/files/file_faults.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/table_check.h"
#include "runtime/table/table_test_util.h"
#include "runtime/value/date.h"
#include "support/kill_at.h"

using namespace virivu::runtime;
using virivu::runtime::testing::TempDir;
namespace fs = std::filesystem;

namespace {

constexpr const char* kIndexes[] = {"KTAG", "KSEQ", "KDESC"};

void openTable(Session& s, const std::string& dir, bool readOnly) {
  ASSERT_TRUE(DBUSEAREA(s, false, "", dir + "/CALLS", "", true, readOnly));
  for (const char* x : kIndexes) ASSERT_TRUE(DBSETINDEX(s, dir + "/" + x));
}

// 180 records: the index pages stand close to full, so the appends below split them.
void makeTable(const std::string& dir) {
  Session s;
  ASSERT_TRUE(
      DbfFile::create(dir + "/CALLS.DBF",
                      {{"STATION", 'N', 3}, {"SEQ", 'N', 6}, {"TAG", 'C', 12}, {"NOTES", 'M', 10}},
                      julianFromYmd(2026, 1, 1))
          .ok());
  ASSERT_TRUE(DBUSEAREA(s, false, "", dir + "/CALLS", "", false));
  for (int i = 1; i <= 180; ++i) {
    ASSERT_TRUE(DBAPPEND(s));
    fieldPut(s, "STATION", Value::num(i % 7));
    fieldPut(s, "SEQ", Value::num(i));
    fieldPut(s, "TAG", Value::str("A" + std::to_string(1000 + i)));
  }
  ASSERT_TRUE(DBCREATEIN(s, dir + "/KTAG", "TAG"));
  ASSERT_TRUE(DBCREATEIN(s, dir + "/KSEQ", "STATION"));
  ASSERT_TRUE(DBCREATEIN(s, dir + "/KDESC", "DESCEND(STR(STATION,3)+STR(SEQ,6))"));
  DBCLOSEAREA(s);
}

// The work of the station that is killed: appends, key changes, memos.
void work(const std::string& dir) {
  Session s;
  openTable(s, dir, false);
  for (int i = 1; i <= 6; ++i) {
    while (!DBAPPEND(s)) usleep(100);
    fieldPut(s, "STATION", Value::num(i % 3));
    fieldPut(s, "SEQ", Value::num(500 + i));
    fieldPut(s, "TAG", Value::str("N" + std::to_string(i)));
    fieldPut(s, "NOTES", Value::str("note " + std::to_string(i)));
    DBUNLOCK(s);
    DBGOTO(s, static_cast<std::uint32_t>(10 * i));
    while (!RLOCK(s)) usleep(100);
    fieldPut(s, "TAG", Value::str("M" + std::to_string(i)));
    fieldPut(s, "STATION", Value::num(9));
    DBUNLOCK(s);
  }
  DBCLOSEALL(s);
}

// Runs work() in a child killed before write n; true when it was killed.
bool runKilledAt(const std::string& dir, std::uint64_t n, std::uint64_t* writes = nullptr) {
  virivu::testing::KilledRun r = virivu::testing::runKilledAt(n, [&] { work(dir); });
  if (writes) *writes = r.counted;
  return r.killed;
}

CheckReport check(const std::string& dir, bool readOnly) {
  Session s;
  s.setErrorHandler([](Session&, const ErrorDescription& e) {
    ADD_FAILURE() << e.operation << ": " << e.description;
    return ErrorAction::Default;
  });
  openTable(s, dir, readOnly);
  CheckReport r = checkArea(s.areas().current());
  DBCLOSEALL(s);
  return r;
}

}  // namespace

TEST(TableKillRepair, EveryWriteAStationDiesBeforeIsRepairedByTheNextStationWithoutARebuild) {
  TempDir d;
  std::string pristine = (d.path / "pristine").string();
  fs::create_directories(pristine);
  makeTable(pristine);
  std::string counted = (d.path / "counted").string();
  fs::copy(pristine, counted);
  std::uint64_t writes = 0;
  ASSERT_FALSE(runKilledAt(counted, 0, &writes));
  ASSERT_GT(writes, 30u);
  EXPECT_TRUE(check(counted, true).ok());

  int damaged = 0;
  for (std::uint64_t n = 1; n <= writes; ++n) {
    SCOPED_TRACE("killed before write " + std::to_string(n));
    std::string dir = (d.path / ("k" + std::to_string(n))).string();
    fs::copy(pristine, dir);
    ASSERT_TRUE(runKilledAt(dir, n));
    // As the kill left it: read-only, nothing repaired.
    if (!check(dir, true).ok()) ++damaged;
    // A station opens the table shared: the dead station's change is repaired.
    CheckReport after = check(dir, false);
    for (const std::string& p : after.problems) ADD_FAILURE() << p;
    EXPECT_GE(after.records, 180u);
    fs::remove_all(dir);
  }
  // The kills do leave indexes behind their table; the repair is what mends them.
  EXPECT_GT(damaged, 0);
}
