// Failing writes of the table's files, made through the file layer's fault seam: each
// is reported to the caller, and the files are left as they were or as the crash
// rule recovers them (whole records; an index whole, or whole again after reindex).
#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/files/file_faults.h"
#include "runtime/session/session.h"
#include "runtime/table/dbf_file.h"
#include "runtime/table/ntx_index.h"
#include "runtime/table/table_check.h"
#include "runtime/table/table_test_util.h"
#include "runtime/table/work_area.h"
#include "runtime/value/date.h"

using namespace virivu::runtime;
using virivu::runtime::testing::slurp;
using virivu::runtime::testing::TempDir;

namespace {

const std::int32_t kToday = julianFromYmd(2026, 12, 21);

std::vector<FieldDef> fields() { return {{"PIN", 'C', 11}, {"LNAME", 'C', 20}, {"NOTES", 'M', 10}}; }

std::string pinOf(int n) {
  std::string p = std::to_string(30191000000LL + n);
  return p;
}

// The table PIN with n records (LNAME descending, so an index build has work to do),
// a memo on every record, and an index on LNAME.
void makeTable(const TempDir& d, int n) {
  ASSERT_TRUE(DbfFile::create(d / "PIN.DBF", fields(), kToday).ok());
  Session s;
  WorkArea& a = s.areas().current();
  ASSERT_TRUE(a.open(d / "PIN.DBF", "PIN", OpenMode{false, false}).ok());
  for (int i = 1; i <= n; ++i) {
    ASSERT_TRUE(a.append().ok());
    ASSERT_TRUE(a.putField(0, Value::str(pinOf(i))).ok());
    ASSERT_TRUE(a.putField(1, Value::str("NAME" + std::to_string(100000 - i))).ok());
    ASSERT_TRUE(a.putField(2, Value::str("old note " + std::to_string(i))).ok());
  }
  ASSERT_TRUE(a.createIndex(d / "PIN.NTX", "LNAME", false).ok());
  ASSERT_TRUE(a.close().ok());
}

void copyFiles(const TempDir& from, const TempDir& to) {
  for (const char* f : {"PIN.DBF", "PIN.DBT", "PIN.NTX"}) std::filesystem::copy_file(from / f, to / f);
}

// One change through the work area: a new record with a memo, and record 1's memo
// rewritten; true when every step reported success.
bool change(const TempDir& d) {
  Session s;
  WorkArea& a = s.areas().current();
  if (!a.open(d / "PIN.DBF", "PIN", OpenMode{false, false})) return false;
  bool ok = bool(a.addIndex(d / "PIN.NTX"));
  ok = ok && a.append() && a.putField(0, Value::str(pinOf(0))) &&
       a.putField(1, Value::str("AAAA NEW")) && a.putField(2, Value::str("new note")) && a.flush();
  ok = ok && a.goTo(1) && a.putField(2, Value::str("changed note, longer than one line")) && a.flush();
  Status c = a.close();
  return ok && c.ok();
}

struct Reopened {
  std::uint32_t count = 0;
  std::vector<std::string> pins, notes;
  std::vector<std::string> problems;
};

// Opens the table (and its index) and reads every record back.
Reopened reopen(const TempDir& d) {
  Reopened r;
  Session s;
  WorkArea& a = s.areas().current();
  Status o = a.open(d / "PIN.DBF", "PIN", OpenMode{false, true});
  if (!o) {
    r.problems.push_back("open: " + o.failure().message);
    return r;
  }
  if (Status x = a.addIndex(d / "PIN.NTX"); !x) r.problems.push_back("index: " + x.failure().message);
  r.count = a.recCount();
  for (std::uint32_t n = 1; n <= r.count; ++n) {
    Value v;
    EXPECT_TRUE(a.goTo(n).ok());
    EXPECT_TRUE(a.getField(0, v).ok());
    r.pins.push_back(v.asStr());
    Status m = a.getField(2, v);
    r.notes.push_back(m ? v.asStr() : "<" + m.failure().message + ">");
  }
  CheckReport c = checkArea(a);
  for (const std::string& p : c.problems) r.problems.push_back(p);
  return r;
}

// Rebuilds the index (the crash rule's recovery of an index) and checks again.
std::vector<std::string> problemsAfterReindex(const TempDir& d) {
  Session s;
  WorkArea& a = s.areas().current();
  EXPECT_TRUE(a.open(d / "PIN.DBF", "PIN", OpenMode{false, false}).ok());
  EXPECT_TRUE(a.createIndex(d / "PIN.NTX", "LNAME", false).ok());
  return checkArea(a).problems;
}

}  // namespace

TEST(FileFaults, TheNthOperationFailsAndCountingAloneFailsNothing) {
  TempDir d;
  FailAt count(FileOp::Write, 0);
  {
    ScopedFileFaults on(count);
    Result<File> f = File::create(d / "A.NTX", Share::None);
    ASSERT_TRUE(f.ok());
    EXPECT_TRUE(f->writeAt(0, "abc").ok());
    EXPECT_TRUE(f->writeAt(3, "def").ok());
  }
  EXPECT_EQ(count.seen(FileOp::Write), 3u);  // the truncation of create counts
  EXPECT_FALSE(count.fired());

  FailAt second = FailAt(FileOp::Write, 2).onFiles(".ntx");
  ScopedFileFaults on(second);
  Result<File> other = File::create(d / "A.DBF", Share::None);
  ASSERT_TRUE(other.ok());
  EXPECT_TRUE(other->writeAt(0, "x").ok());  // not an index: neither counted nor failed
  Result<File> f = File::open(d / "A.NTX", Access::ReadWrite, Share::None);
  ASSERT_TRUE(f.ok());
  EXPECT_TRUE(f->writeAt(0, "1").ok());
  Status s = f->writeAt(0, "2");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.failure().dosError, 31);   // EIO: general failure
  EXPECT_TRUE(f->writeAt(0, "3").ok());  // only the nth
  EXPECT_EQ(slurp(d / "A.NTX"), "3bcdef");
}

// A write of the .DBF, .DBT or .NTX that fails at each point of one change in turn:
// the change reports a failure, the table still opens with every old record whole,
// the new record is there whole (each field as written or blank) or not at all, each memo is the old text or the new
// one; the index checks clean, at once or after the rebuild the crash rule calls for.
TEST(FileFaults, AFailingWriteOfEachFileIsReportedAndLeavesNothingHalfWritten) {
  TempDir base;
  makeTable(base, 40);
  for (const char* file : {".DBF", ".DBT", ".NTX"}) {
    std::uint64_t writes;
    {
      TempDir d;
      copyFiles(base, d);
      FailAt count = FailAt(FileOp::Write, 0).onFiles(file);
      ScopedFileFaults on(count);
      ASSERT_TRUE(change(d));
      writes = count.seen(FileOp::Write);
    }
    ASSERT_GT(writes, 0u) << file;
    for (std::uint64_t k = 1; k <= writes; ++k) {
      SCOPED_TRACE(std::string(file) + " write " + std::to_string(k));
      TempDir d;
      copyFiles(base, d);
      bool ok;
      {
        FailAt fail = FailAt(FileOp::Write, k).onFiles(file);
        ScopedFileFaults on(fail);
        ok = change(d);
        EXPECT_TRUE(fail.fired());
      }
      EXPECT_FALSE(ok) << "a failed write was reported as success";
      Reopened r = reopen(d);
      ASSERT_TRUE(r.count == 40 || r.count == 41) << r.count;
      for (int i = 1; i <= 40; ++i) EXPECT_EQ(r.pins[i - 1], pinOf(i));
      EXPECT_TRUE(r.notes[0] == "old note 1" || r.notes[0] == "changed note, longer than one line")
          << r.notes[0];
      for (int i = 2; i <= 40; ++i) EXPECT_EQ(r.notes[i - 1], "old note " + std::to_string(i));
      if (r.count == 41) {
        // The appended record whole, each field as written or still blank as the
        // append made it (the failing step and those after it are not applied).
        EXPECT_TRUE(r.pins[40] == pinOf(0) || r.pins[40] == std::string(11, ' ')) << r.pins[40];
        EXPECT_TRUE(r.notes[40] == "new note" || r.notes[40].empty()) << r.notes[40];
      }
      if (std::string(file) == ".NTX") {
        // Key upkeep writes pages in place: the crash rule rebuilds the index.
        EXPECT_EQ(problemsAfterReindex(d), std::vector<std::string>{});
      } else {
        EXPECT_EQ(r.problems, std::vector<std::string>{});
      }
    }
  }
}

// An index build that stops at each of its writes, syncs and its rename in turn (and
// every write after it fails too, as when the station dies there): the index on disk
// is the old file byte for byte, or the new one checking clean, and a build that did
// not put the new one in place reports a failure.
TEST(FileFaults, AnIndexBuildCutShortAnywhereLeavesTheOldIndexOrTheNewOne) {
  TempDir base;
  makeTable(base, 6000);  // several runs of pages
  {
    // The old index no longer matches the table: every record's key changed.
    Session s;
    WorkArea& a = s.areas().current();
    ASSERT_TRUE(a.open(base / "PIN.DBF", "PIN", OpenMode{false, false}).ok());
    for (std::uint32_t n = 1; n <= 6000; ++n) {
      ASSERT_TRUE(a.goTo(n).ok());
      ASSERT_TRUE(a.putField(1, Value::str("B" + std::to_string(n))).ok());
    }
    ASSERT_TRUE(a.close().ok());
  }
  const std::string oldIndex = slurp(base / "PIN.NTX");
  auto build = [](const TempDir& d) {
    Session s;
    WorkArea& a = s.areas().current();
    EXPECT_TRUE(a.open(d / "PIN.DBF", "PIN", OpenMode{false, false}).ok());
    return a.createIndex(d / "PIN.NTX", "LNAME", false).ok();
  };
  FailAt count(FileOp::Write, 0);
  {
    TempDir d;
    copyFiles(base, d);
    ScopedFileFaults on(count);
    ASSERT_TRUE(build(d));
  }
  ASSERT_GE(count.seen(FileOp::Write), 3u);  // only the index is written
  struct Point {
    FileOp op;
    std::uint64_t n;
  };
  std::vector<Point> points;
  for (std::uint64_t k = 1; k <= count.seen(FileOp::Write); ++k) points.push_back({FileOp::Write, k});
  for (std::uint64_t k = 1; k <= count.seen(FileOp::Sync); ++k) points.push_back({FileOp::Sync, k});
  points.push_back({FileOp::Rename, 1});
  int oldSeen = 0;
  for (const Point& p : points) {
    SCOPED_TRACE("operation " + std::to_string(static_cast<int>(p.op)) + " #" + std::to_string(p.n));
    TempDir d;
    copyFiles(base, d);
    bool ok;
    {
      FailAt fail = FailAt(p.op, p.n).fromThenOn();
      ScopedFileFaults on(fail);
      ok = build(d);
      EXPECT_TRUE(fail.fired());
    }
    if (slurp(d / "PIN.NTX") == oldIndex) {
      ++oldSeen;
      EXPECT_FALSE(ok) << "the old index stayed, yet the build reported success";
    } else {
      Session s;
      WorkArea& a = s.areas().current();
      ASSERT_TRUE(a.open(d / "PIN.DBF", "PIN", OpenMode{false, true}).ok());
      Status x = a.addIndex(d / "PIN.NTX");
      ASSERT_TRUE(x.ok()) << x.failure().message;
      EXPECT_EQ(checkArea(a).problems, std::vector<std::string>{});
    }
  }
  EXPECT_GT(oldSeen, 0);
}
