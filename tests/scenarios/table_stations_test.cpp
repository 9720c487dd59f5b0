// Several stations (processes) on one table at once, and a station killed in the
// middle of its appends.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include "support/commands.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "runtime/error/error.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/table_check.h"
#include "runtime/table/table_test_util.h"
#include "runtime/value/date.h"

using namespace virivu::runtime;
using virivu::runtime::testing::TempDir;

namespace {

// Runs virivu-db with the arguments; its exit status and output.
int virivuDb(const std::string& args, std::string& out) {
  return virivu::testing::exitStatus(virivu::testing::binaryDir() + "/virivu-db " + args, out);
}

std::vector<FieldDef> callFields() {
  return {{"STATION", 'N', 3}, {"SEQ", 'N', 6}, {"TAG", 'C', 12}, {"COUNT", 'N', 8}, {"NOTES", 'M', 10}};
}

void openCalls(Session& s, const std::string& dir, bool shared) {
  ASSERT_TRUE(DBUSEAREA(s, false, "", dir + "/CALLS", "", shared));
  for (const char* x : {"CALLTAG", "CALLSEQ", "CALLDESC"}) ASSERT_TRUE(DBSETINDEX(s, dir + "/" + x));
}

void makeCalls(const std::string& dir) {
  Session s;
  ASSERT_TRUE(DbfFile::create(dir + "/CALLS.DBF", callFields(), julianFromYmd(2026, 1, 1)).ok());
  ASSERT_TRUE(DBUSEAREA(s, false, "", dir + "/CALLS", "", false));
  ASSERT_TRUE(DBAPPEND(s));  // record 1: the shared counter
  fieldPut(s, "TAG", Value::str("COUNTER"));
  ASSERT_TRUE(DBCREATEIN(s, dir + "/CALLTAG", "TAG"));
  ASSERT_TRUE(DBCREATEIN(s, dir + "/CALLSEQ", "STATION"));
  ASSERT_TRUE(DBCREATEIN(s, dir + "/CALLDESC", "DESCEND(STR(STATION,3)+STR(SEQ,6))"));
  DBCLOSEAREA(s);
}

// One station's work: appends (alternately under the file lock and by plain append),
// changes its own records, and increments the shared counter under its record lock.
[[noreturn]] void station(const std::string& dir, int id, int appends) {
  int rc = 0;
  try {
    Session s;
    s.setErrorHandler([&](Session&, const ErrorDescription& e) {
      std::fprintf(stderr, "station %d: %s %s\n", id, e.operation.c_str(), e.description.c_str());
      rc = 2;
      return ErrorAction::Break;
    });
    openCalls(s, dir, true);
    for (int i = 1; i <= appends; ++i) {
      if (i % 2) {
        while (!FLOCK(s)) usleep(100);
        if (!DBAPPEND(s)) rc = 3;
        DBUNLOCK(s);
        while (!RLOCK(s)) usleep(100);
      } else {
        while (!DBAPPEND(s)) usleep(100);  // refused only while another holds the file lock
      }
      fieldPut(s, "STATION", Value::num(id));
      fieldPut(s, "SEQ", Value::num(i));
      fieldPut(s, "TAG", Value::str("S" + std::to_string(id) + "-" + std::to_string(i)));
      fieldPut(s, "NOTES",
               Value::str("call " + std::to_string(i) + " of station " + std::to_string(id)));
      DBUNLOCK(s);
      // Every third record is changed again: its key moves in two indexes.
      if (i % 3 == 0) {
        while (!RLOCK(s)) usleep(100);
        fieldPut(s, "TAG", Value::str("T" + std::to_string(id) + "-" + std::to_string(i)));
        DBUNLOCK(s);
      }
      DBGOTO(s, 1);
      while (!RLOCK(s)) usleep(100);
      fieldPut(s, "COUNT", Value::num(fieldGet(s, "COUNT").asNum() + 1));
      DBUNLOCK(s);
    }
    DBCLOSEALL(s);
  } catch (...) {
    rc = 4;
  }
  std::fflush(nullptr);
  _exit(rc);
}

}  // namespace

TEST(TableStations, ConcurrentAppendsAndChangesLoseNothing) {
  TempDir d;
  std::string dir = d.path.string();
  makeCalls(dir);
  constexpr int kStations = 4, kAppends = 150;
  std::vector<pid_t> kids;
  for (int id = 1; id <= kStations; ++id) {
    pid_t p = fork();
    ASSERT_GE(p, 0);
    if (p == 0) station(dir, id, kAppends);
    kids.push_back(p);
  }
  for (pid_t p : kids) {
    int st = 0;
    ASSERT_EQ(waitpid(p, &st, 0), p);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "station exit " << st;
  }
  Session s;
  s.setErrorHandler([](Session&, const ErrorDescription& e) {
    ADD_FAILURE() << e.operation << ": " << e.description;
    return ErrorAction::Default;
  });
  openCalls(s, dir, false);
  WorkArea& a = s.areas().current();
  EXPECT_EQ(a.recCount(), 1u + kStations * kAppends);
  DBGOTO(s, 1);
  EXPECT_EQ(fieldGet(s, "COUNT").asNum(), kStations * kAppends);  // no increment lost
  std::set<std::pair<int, int>> seen;
  for (std::uint32_t r = 2; r <= a.recCount(); ++r) {
    DBGOTO(s, r);
    int id = static_cast<int>(fieldGet(s, "STATION").asNum());
    int seq = static_cast<int>(fieldGet(s, "SEQ").asNum());
    EXPECT_TRUE(seen.insert({id, seq}).second) << "duplicate " << id << "/" << seq;
    EXPECT_EQ(fieldGet(s, "NOTES").asStr(),
              "call " + std::to_string(seq) + " of station " + std::to_string(id));
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kStations * kAppends));
  CheckReport rep = checkArea(a);
  EXPECT_TRUE(rep.ok()) << (rep.problems.empty() ? "" : rep.problems[0]);
  // The index order agrees with the records too.
  ASSERT_TRUE(DBSETORDER(s, 1));
  EXPECT_TRUE(DBSEEK(s, Value::str("T2-150")));
  EXPECT_EQ(fieldGet(s, "SEQ").asNum(), 150);
  DBCLOSEALL(s);
  std::string out;
  EXPECT_EQ(
      virivuDb("check " + dir + "/CALLS " + dir + "/CALLTAG " + dir + "/CALLSEQ " + dir + "/CALLDESC",
               out),
      0)
      << out;
  EXPECT_NE(out.find("601 records, 3 indexes: ok"), std::string::npos) << out;
}

TEST(TableStations, VirivuDbReportsDamageAndStaleIndexes) {
  TempDir d;
  std::string dir = d.path.string();
  makeCalls(dir);
  std::string out;
  // An index that no longer matches its table: check says so and exits 1.
  {
    Session s;
    ASSERT_TRUE(DBUSEAREA(s, false, "", dir + "/CALLS", "", false));
    ASSERT_TRUE(DBAPPEND(s));  // no index open: CALLTAG misses it
    fieldPut(s, "TAG", Value::str("UNINDEXED"));
  }
  EXPECT_EQ(virivuDb("check " + dir + "/CALLS " + dir + "/CALLTAG", out), 1) << out;
  EXPECT_NE(out.find("record 2 is missing"), std::string::npos) << out;
  EXPECT_EQ(virivuDb("index " + dir + "/CALLS " + dir + "/CALLTAG TAG", out), 0) << out;
  EXPECT_EQ(virivuDb("check " + dir + "/CALLS " + dir + "/CALLTAG", out), 0) << out;
  EXPECT_EQ(virivuDb("seek " + dir + "/CALLTAG UNIND", out), 0) << out;
  EXPECT_NE(out.find("2 [UNINDEXED   ]"), std::string::npos) << out;
  // A header cut short: a clear message, exit 2, the file untouched.
  std::string bytes = virivu::runtime::testing::slurp(dir + "/CALLS.DBF");
  virivu::runtime::testing::spit(dir + "/CALLS.DBF", bytes.substr(0, 20));
  EXPECT_EQ(virivuDb("dump " + dir + "/CALLS", out), 2) << out;
  EXPECT_NE(out.find("table header damaged"), std::string::npos) << out;
  EXPECT_EQ(virivu::runtime::testing::slurp(dir + "/CALLS.DBF"), bytes.substr(0, 20));
  EXPECT_EQ(virivuDb("frobnicate", out), 2);
  EXPECT_NE(out.find("usage: virivu-db"), std::string::npos);
}

// The commands that only read work on files that cannot be written: here immutable
// files (even a privileged user cannot open them for writing).
TEST(TableStations, VirivuDbReadsFilesThatCannotBeWritten) {
  TempDir d;
  std::string dir = d.path.string();
  makeCalls(dir);
  std::string files = dir + "/CALLS.DBF " + dir + "/CALLS.DBT " + dir + "/CALLTAG.NTX";
  if (std::system(("chattr +i " + files + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "this file system cannot make files immutable";
  struct Mutable {
    std::string files;
    ~Mutable() { (void)std::system(("chattr -i " + files).c_str()); }
  } giveBack{files};
  std::string out;
  struct Case {
    std::string args;
    const char* shows;
  } cases[] = {
      {"info " + dir + "/CALLS " + dir + "/CALLTAG", "CALLTAG"},
      {"dump " + dir + "/CALLS --index " + dir + "/CALLTAG", "COUNTER"},
      {"eval " + dir + "/CALLS TAG", "COUNTER"},
      {"check " + dir + "/CALLS " + dir + "/CALLTAG", ": ok"},
      {"seek " + dir + "/CALLTAG COUNT --table " + dir + "/CALLS", "COUNTER"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(virivuDb(c.args, out), 0) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.shows), std::string::npos) << c.args << "\n" << out;
  }
  // A command that writes is still refused, with the reason.
  EXPECT_EQ(virivuDb("pack " + dir + "/CALLS", out), 2) << out;
}

TEST(TableStations, AStationKilledMidAppendLosesNoWholeRecord) {
  TempDir d;
  std::string dir = d.path.string();
  makeCalls(dir);
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  pid_t p = fork();
  ASSERT_GE(p, 0);
  if (p == 0) {
    close(pipefd[0]);
    Session s;
    s.setErrorHandler([](Session&, const ErrorDescription&) { return ErrorAction::Break; });
    try {
      openCalls(s, dir, true);
      for (int i = 1;; ++i) {
        while (!DBAPPEND(s)) usleep(100);
        fieldPut(s, "STATION", Value::num(9));
        fieldPut(s, "SEQ", Value::num(i));
        fieldPut(s, "TAG", Value::str("K" + std::to_string(i)));
        DBUNLOCK(s);
        if (i == 300) (void)!write(pipefd[1], "x", 1);
      }
    } catch (...) {
    }
    _exit(1);
  }
  close(pipefd[1]);
  char c;
  ASSERT_EQ(read(pipefd[0], &c, 1), 1);
  close(pipefd[0]);
  ASSERT_EQ(kill(p, SIGKILL), 0);
  int st = 0;
  ASSERT_EQ(waitpid(p, &st, 0), p);
  ASSERT_TRUE(WIFSIGNALED(st));

  Session s;
  s.setErrorHandler([](Session&, const ErrorDescription& e) {
    ADD_FAILURE() << e.operation << ": " << e.description;
    return ErrorAction::Default;
  });
  ASSERT_TRUE(DBUSEAREA(s, false, "", dir + "/CALLS", "", false));
  WorkArea& a = s.areas().current();
  std::uint32_t n = a.recCount();
  EXPECT_GE(n, 301u);
  // Every whole record is there and is what the station wrote (the last one may
  // still be blank if the kill came between the append and the field writes).
  for (std::uint32_t r = 2; r < n; ++r) {
    DBGOTO(s, r);
    ASSERT_EQ(fieldGet(s, "SEQ").asNum(), r - 1) << r;
  }
  DBCLEARIND(s);
  for (const char* x : {"CALLTAG", "CALLSEQ", "CALLDESC"}) ASSERT_TRUE(DBSETINDEX(s, dir + "/" + x));
  ASSERT_TRUE(DBREINDEX(s));
  CheckReport rep = checkArea(a);
  EXPECT_TRUE(rep.ok()) << (rep.problems.empty() ? "" : rep.problems[0]);
  EXPECT_EQ(rep.records, n);
}
