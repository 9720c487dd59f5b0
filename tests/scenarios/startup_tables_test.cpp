// Shared opening: USE_NET's count-down, F_APPEND's retries, F_CK_FIL.
#include <gtest/gtest.h>

#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

#include "data/file_funcs.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "runtime/files/file.h"
#include "runtime/memvar/memvar.h"
#include "runtime/table/db_api.h"
#include "runtime/table/work_area.h"
#include "runtime/value/text.h"
#include "startup_fixture.h"
#include "support/file_dates.h"

namespace virivu::testing {
namespace {

using runtime::Tone;

// A child process that holds a file open exclusively until the pipe closes.
class ExclusiveHolder {
 public:
  // Two pipes link the processes: the child reports on ready whether it got the file, and the
  // parent ends the hold by closing its end of release. The constructor returns only after the
  // child has answered or died, so callers need no delay before they test the lock.
  explicit ExclusiveHolder(const std::string& path) {
    int ready[2], release[2];
    if (pipe(ready) || pipe(release)) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      // The child must drop its own copy of the write end. Otherwise its read on release would
      // never see end of file and it would hang, along with the parent's waitpid.
      close(release[1]);
      // The File object stays alive until the process ends, which is what keeps the file held
      // while the child blocks in read.
      auto f = runtime::File::open(path, runtime::Access::ReadWrite, runtime::Share::Exclusive);
      char c = f ? 'y' : 'n';
      (void)!write(ready[1], &c, 1);
      (void)!read(release[0], &c, 1);
      // Leaves without running the exit handlers or flushing the buffers copied from the test
      // process.
      _exit(0);
    }
    // With the parent's write end closed, a child that dies early makes the read return 0 bytes; c
    // then stays 0 and held() is false.
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char c = 0;
    (void)!read(ready[0], &c, 1);
    close(ready[0]);
    held_ = c == 'y';
  }
  ~ExclusiveHolder() {
    close(release_);
    int status = 0;
    // Waiting for the child's end means that the file is free once the destructor returns. The
    // second createIndex on HELD.NTX relies on that.
    waitpid(pid_, &status, 0);
  }
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

// Seconds the station's test clock moved since it was made.
double waited(StartStation& st) { return st.s.clock().monotonic() - st.started; }

TEST(StartupTables, UseNetFindsANameThatExistsOnlyWithDbf) {
  TempDir d;
  makeInstallation(d.path);
  StartStation st(d.path);
  EXPECT_TRUE(data::USE_NET(st.s, "PIN"));
  EXPECT_EQ(data::alias(st.s), "PIN");
  EXPECT_EQ(data::recordCount(st.s), 12u);
  EXPECT_TRUE(data::USE_NET(st.s, "refer.cfg", false, 1));
  // Neither form exists: false at once, no count-down, no time spent.
  EXPECT_FALSE(data::USE_NET(st.s, "NOSUCH", false, 3));
  EXPECT_TRUE(st.s.screen().tones().empty());
  EXPECT_EQ(waited(st), 0);
  EXPECT_TRUE(st.row24.empty());
}

TEST(StartupTables, ANameIsTakenAsWrittenAndALockedIndexIsAnAnswer) {
  TempDir d;
  makeInstallation(d.path);
  StartStation st(d.path);
  int raised = 0;
  st.s.setErrorHandler([&](runtime::Session&, const runtime::ErrorDescription&) {
    ++raised;
    return runtime::ErrorAction::Default;
  });
  // A file without extension that exists is opened as it is, not as PINX.DBF.
  fs::copy_file(d.file("PIN.DBF"), d.file("PINX"));
  EXPECT_TRUE(data::openTable(st.s, "PINX", false));
  EXPECT_EQ(data::alias(st.s), "PINX");
  EXPECT_EQ(data::recordCount(st.s), 12u);
  // An index file another process holds: false, and no error for the handler.
  EXPECT_TRUE(data::openTable(st.s, "PIN", false));
  {
    // The temporary stream closes at the end of this statement, before the child tries to open the
    // file exclusively.
    std::ofstream(d.file("HELD.NTX")) << "x";
    ExclusiveHolder holder(d.file("HELD.NTX"));
    ASSERT_TRUE(holder.held());
    EXPECT_FALSE(data::createIndex(st.s, "HELD.NTX", "PIN"));
  }
  EXPECT_EQ(raised, 0);
  // With the holder gone the same call succeeds, replacing the one-byte file, so the earlier false
  // came from the lock alone.
  EXPECT_TRUE(data::createIndex(st.s, "HELD.NTX", "PIN"));
  data::closeAll(st.s);
}

TEST(StartupTables, UseNetCountsDownAgainstAnotherProcessHoldingTheTable) {
  TempDir d;
  makeInstallation(d.path);
  ExclusiveHolder other(d.file("PIN.DBF"));
  ASSERT_TRUE(other.held());
  StartStation st(d.path);
  std::vector<std::string> box;
  // Runs at each wait while the box is still on the screen, so box gets one entry per count.
  st.driver.onWait([&] { box.push_back(st.driver.trimmedRow(14) + "|" + st.driver.trimmedRow(15)); });
  EXPECT_FALSE(data::USE_NET(st.s, "PIN", false, 3));
  EXPECT_TRUE(data::netErr(st.s));
  ASSERT_EQ(box.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(box[i].find("Trying to LOCK File: PIN"), std::string::npos) << box[i];
    EXPECT_NE(box[i].find("Count Down: " + std::to_string(3 - i)), std::string::npos) << box[i];
  }
  // Three counts of two seconds each on the test clock: 3 x 2 = 6.
  EXPECT_DOUBLE_EQ(waited(st), 6.0);
  std::vector<Tone> want;
  for (int i = 0; i < 3; ++i)
    for (double hz : {2033.0, 1033.0, 4033.0}) want.push_back({hz, 1});
  EXPECT_EQ(st.s.screen().tones(), want);
  // The box is gone afterwards.
  EXPECT_EQ(st.s.screen().text(14).find("Trying"), std::string::npos);
  // A key shortens a wait.
  StartStation quick(d.path);
  // A key is typed at every wait, so both counts end at once and the clock does not move.
  quick.driver.onWait([&] { quick.driver.type('x'); });
  EXPECT_FALSE(data::USE_NET(quick.s, "PIN", true, 2));
  EXPECT_DOUBLE_EQ(waited(quick), 0.0);
}

TEST(StartupTables, FAppendIsGrantedOnTheSixthAttempt) {
  TempDir d;
  makeInstallation(d.path);
  // Both stations live in this one process, yet a file lock taken by one session still blocks the
  // other.
  StartStation holder(d.path);
  ASSERT_TRUE(data::USE_NET(holder.s, "PIN"));
  ASSERT_TRUE(data::fileLock(holder.s));

  StartStation st(d.path);
  ASSERT_TRUE(data::USE_NET(st.s, "PIN"));
  int waits = 0;
  std::vector<std::string> msgs;
  st.driver.onWait([&] {
    msgs.push_back(st.driver.trimmedRow(24));
    if (++waits == 4) data::unlock(holder.s);  // free before the sixth attempt
  });
  EXPECT_TRUE(data::F_APPEND(st.s));
  // Six attempts have only four waits between them. The lock is released inside the fourth, and
  // the attempt after it adds record 13.
  EXPECT_EQ(waits, 4);
  EXPECT_EQ(data::recordCount(st.s), 13u);
  ASSERT_EQ(msgs.size(), 4u);
  EXPECT_EQ(msgs[3], "Trying to Lock the file and add a blank record...1...2...3...4...");
  // The append lock was released: the other station can lock the file again.
  EXPECT_TRUE(data::fileLock(holder.s));
  data::unlock(holder.s);
  // A station that appended locks its new record at once.
  EXPECT_TRUE(data::recordLock(st.s));
  data::unlock(st.s);
}

TEST(StartupTables, FAppendCanKeepTheFileLockForTheNewRecordsFields) {
  TempDir d;
  makeInstallation(d.path);
  StartStation st(d.path);
  ASSERT_TRUE(data::USE_NET(st.s, "PIN"));
  ASSERT_TRUE(data::F_APPEND(st.s, /*keepLock=*/true));
  ASSERT_EQ(data::recno(st.s), 13u);
  StartStation other(d.path);
  ASSERT_TRUE(data::USE_NET(other.s, "PIN"));
  // The other station opened PIN after the append, so record 13 already exists for it and can be
  // made current.
  runtime::DBGOTO(other.s, 13);
  // Until the new record is filled, the other station can lock neither it nor the file.
  EXPECT_FALSE(data::recordLock(other.s));
  EXPECT_FALSE(data::fileLock(other.s));
  // The field is written under the kept lock, and unlock comes after it. In the reverse order the
  // other station could lock the record while it was still blank.
  ASSERT_TRUE(data::putField(st.s, "LNAME", runtime::Value::str("KEPT")));
  data::unlock(st.s);
  ASSERT_TRUE(data::recordLock(other.s));
  EXPECT_EQ(runtime::trimmed(data::fieldValue(other.s, "LNAME")->asStr()), "KEPT");
  data::unlock(other.s);
}

TEST(StartupTables, FAppendGivesUpAfterSixAttempts) {
  TempDir d;
  makeInstallation(d.path);
  StartStation holder(d.path);
  ASSERT_TRUE(data::USE_NET(holder.s, "PIN"));
  ASSERT_TRUE(data::fileLock(holder.s));
  StartStation st(d.path);
  st.s.screen().say(24, 0, "caller's row 24");
  ASSERT_TRUE(data::USE_NET(st.s, "PIN"));
  EXPECT_FALSE(data::F_APPEND(st.s));
  EXPECT_EQ(data::recordCount(st.s), 12u);
  EXPECT_EQ(st.row24.size(), 4u);
  // Four waits of one second each, with one tone apiece. Giving up adds no record and puts back
  // the text that the caller had on row 24.
  EXPECT_DOUBLE_EQ(waited(st), 4.0);
  EXPECT_EQ(st.s.screen().tones().size(), 4u);
  EXPECT_EQ(st.s.screen().text(24).substr(0, 15), "caller's row 24");
}

TEST(StartupTables, FCkFilOpensExclusivelyWithItsIndexOrRefuses) {
  TempDir d;
  makeInstallation(d.path);
  StartStation st(d.path);
  ASSERT_TRUE(data::USE_NET(st.s, "CAT1", true));
  ASSERT_TRUE(data::createIndex(st.s, "CAT1.NTX", "CATEGORY"));
  // The area is closed first so that F_CK_FIL has to open both the table and its index itself; an
  // orderCount of 1 shows that CAT1.NTX was attached.
  data::closeArea(st.s);
  EXPECT_TRUE(data::F_CK_FIL(st.s, "CAT1.DBF"));
  EXPECT_EQ(st.s.areas().current().orderCount(), 1);
  data::closeArea(st.s);

  StartStation other(d.path);
  // Even a shared opening by another station is enough to make the exclusive one fail. The message
  // appears once on row 24 and is cleared before F_CK_FIL returns.
  ASSERT_TRUE(data::USE_NET(other.s, "CAT1"));
  EXPECT_FALSE(data::F_CK_FIL(st.s, "CAT1.DBF"));
  EXPECT_EQ(st.countRow24("Someone using DATABASE: CAT1 EXCLUSIVELY!!!"), 1);
  EXPECT_EQ(st.s.screen().text(24).find("Someone"), std::string::npos);
}

}  // namespace
}  // namespace virivu::testing

namespace virivu::testing {
namespace {

TEST(StartupTables, TheSmallFileFunctionsAnswerForMissingFilesToo) {
  TempDir d;
  makeInstallation(d.path);
  StartStation st(d.path);
  // A missing file gives the size 9999999, not 0 or an error, so callers must treat that number as
  // "not there". The next check shows that a lower-case name finds the upper-case file.
  EXPECT_EQ(data::FILESZ(st.s, "NOSUCH.DBF"), 9999999);
  EXPECT_EQ(data::FILESZ(st.s, "pin.dbf"), static_cast<double>(fs::file_size(d.file("PIN.DBF"))));
  EXPECT_EQ(data::FIL_DATE(st.s, "NOSUCH.DBF"), 0);
  const DayTime set = againstShift(d.file("PIN.DBF"), testToday() - 3, 600);
  ASSERT_TRUE(st.s.files().setModified("PIN.DBF", set.julian, set.secondsOfDay));
  EXPECT_EQ(data::FIL_DATE(st.s, "PIN.DBF"), testToday() - 3);
  struct Case {
    const char* thedb;
    bool ok;
  };
  for (const Case& c :
       {Case{" pin ", true}, Case{"refer.cfg", true}, Case{"NOSUCH", false}, Case{"", false}}) {
    // OKFILE takes no name as an argument; it reads the public variable THEDB. Blanks around the
    // name are ignored, PIN is found through PIN.DBF, and an empty name gives false.
    st.s.memvars().declarePublic("THEDB");
    st.s.memvars().assign("THEDB", runtime::Value::str(c.thedb));
    EXPECT_EQ(data::OKFILE(st.s), c.ok) << c.thedb;
  }
  // True for the manual as well, so this answer is no proof that a file is a table.
  EXPECT_TRUE(data::ISDBF(st.s, "VIRIVU.DOC"));
}

}  // namespace
}  // namespace virivu::testing
