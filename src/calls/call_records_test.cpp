// Taking a waiting call, and closing it, when the tables' writes start failing
// part-way (a disk that fills, a share that goes away): once the next station has
// finished what was left, the call is in exactly one place (waiting in the log, made
// once, or closed into the history once) and the PIN holder's counter is raised once
// if the call was made.
#include "calls/call_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "calls/intake.h"
#include "data/catalogue.h"
#include "data/workarea_ops.h"
#include "runtime/error/error.h"
#include "runtime/files/file_faults.h"
#include "runtime/files/files.h"
#include "runtime/memvar/memvar.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/dbf_file.h"
#include "runtime/term/screen_driver.h"
#include "runtime/value/date.h"
#include "runtime/value/text.h"
#include "support/temp_dir.h"

namespace virivu::calls {
namespace {

namespace fs = std::filesystem;
using runtime::FailAt;
using runtime::FileOp;
using runtime::ScopedFileFaults;
using runtime::Session;
using runtime::Value;

constexpr const char* kPin = "30125000017";

void create(const fs::path& dir, const char* table) {
  const data::TableSpec* t = data::findTable(table);
  ASSERT_TRUE(runtime::DbfFile::create((dir / t->fileName()).string(), t->fieldDefs(),
                                       runtime::julianFromYmd(2026, 1, 1))
                  .ok())
      << table;
}

// The call tables, one PIN holder with 4 calls so far, and one call waiting in the log.
void makeDesk(const fs::path& dir) {
  for (const char* t : {"PIN", "INCIDENT", "LOG", "HISTORY", "REFER"}) create(dir, t);
  Session s;
  ASSERT_TRUE(s.files().mapDrive('C', dir.string()).ok());
  auto add = [&](const char* file, std::initializer_list<std::pair<const char*, Value>> fields) {
    ASSERT_TRUE(data::openTable(s, file, true));
    ASSERT_TRUE(runtime::DBAPPEND(s));
    for (auto& [name, v] : fields) ASSERT_TRUE(data::putField(s, name, v)) << name;
    data::closeAll(s);
  };
  add("PIN.DBF", {{"PIN", Value::str(kPin)}, {"CALLS", Value::num(4)}});
  add("LOG.DBF", {{"PIN", Value::str(kPin)}, {"TIME", Value::str("09:15:00")}});
  add("REFER.CFG", {{"REFERENCE", Value::num(1000)}});
  ASSERT_TRUE(data::openTable(s, "PIN.DBF", true));
  ASSERT_TRUE(data::createIndex(s, "PIN.NTX", "PIN"));
  data::closeAll(s);
}

// A station with the call tables open where the desk keeps them; the error box is
// answered Default, as an operator giving up does.
void openStation(Session& s, const fs::path& dir) {
  ASSERT_TRUE(s.files().mapDrive('C', dir.string()).ok());
  s.setErrorHandler(
      [](Session&, const runtime::ErrorDescription&) { return runtime::ErrorAction::Default; });
  s.memvars().declarePublic("THEUSER");
  s.memvars().assign("THEUSER", Value::str("ANNA KOWALSKI"));
  for (auto [area, file] : {std::pair{kAreaPin, "PIN.DBF"},
                            {kAreaIncident, "INCIDENT.DBF"},
                            {kAreaLog, "LOG.DBF"},
                            {kAreaHistory, "HISTORY.DBF"}}) {
    data::selectArea(s, area);
    ASSERT_TRUE(data::openTable(s, file, false)) << file;
  }
  data::selectArea(s, kAreaPin);
  ASSERT_TRUE(data::setIndex(s, "PIN.NTX"));
}

void take(const fs::path& dir) {
  Session s;
  runtime::ScreenDriver driver{s};
  openStation(s, dir);
  data::selectArea(s, kAreaLog);
  runtime::DBGOTO(s, 1);
  bool valid = seekPin(s, kPin);
  data::selectArea(s, kAreaLog);
  runtime::DBGOTO(s, 1);
  takeLogEntry(s, valid);
  data::closeAll(s);
}

struct Where {
  bool waiting = false;  // the entry still waits in the log
  int calls = 0;         // call records of the PIN
  double counter = 0;    // the holder's CALLS
};

// What the next station finds once it has finished the left calls.
Where afterTheNextStation(const fs::path& dir) {
  Session s;
  runtime::ScreenDriver driver{s};
  openStation(s, dir);
  finishLeftCalls(s);
  Where w;
  data::selectArea(s, kAreaLog);
  runtime::DBGOTO(s, 1);
  w.waiting = !data::deleted(s) && !data::logicalOf(s, "CLOSED");
  data::selectArea(s, kAreaIncident);
  for (std::uint32_t r = 1; r <= data::recordCount(s); ++r) {
    data::goTo(s, r);
    if (!data::deleted(s) && runtime::rtrimmed(data::textOf(s, "PIN")) == kPin) ++w.calls;
  }
  data::selectArea(s, kAreaPin);
  runtime::DBGOTO(s, 1);
  w.counter = data::numOf(s, "CALLS");
  data::closeAll(s);
  return w;
}

TEST(CallTake, AWriteThatFailsAtAnyPointLeavesTheCallInOnePlace) {
  std::uint64_t writes = 0;
  {
    virivu::testing::TempDir d;
    makeDesk(d.path);
    FailAt count(FileOp::Write, 0);
    {
      ScopedFileFaults on(count);
      take(d.path);
    }
    writes = count.seen(FileOp::Write);
    Where w = afterTheNextStation(d.path);
    ASSERT_FALSE(w.waiting);
    ASSERT_EQ(w.calls, 1);
    ASSERT_EQ(w.counter, 5);
  }
  ASSERT_GT(writes, 3u);
  for (std::uint64_t k = 1; k <= writes; ++k) {
    SCOPED_TRACE("write " + std::to_string(k) + " of " + std::to_string(writes));
    virivu::testing::TempDir d;
    makeDesk(d.path);
    {
      FailAt fail = FailAt(FileOp::Write, k).fromThenOn();
      ScopedFileFaults on(fail);
      take(d.path);
      EXPECT_TRUE(fail.fired());
    }
    Where w = afterTheNextStation(d.path);
    if (w.waiting) {
      EXPECT_EQ(w.calls, 0) << "a call made while its entry still waits";
      EXPECT_EQ(w.counter, 4);
    } else {
      EXPECT_EQ(w.calls, 1) << "the entry is gone: the call must be made once";
      EXPECT_EQ(w.counter, 5);
    }
  }
}

// The current call (the one taken) closed by a station; false when it stayed open.
bool closeTheCall(const fs::path& dir) {
  Session s;
  runtime::ScreenDriver driver{s};
  openStation(s, dir);
  data::selectArea(s, kAreaIncident);
  runtime::DBGOTO(s, 1);
  const bool closed = closeCurrentCall(s);
  data::closeAll(s);
  return closed;
}

struct Closed {
  int open = 0;    // live call records of the PIN
  int copies = 0;  // history records of the call
};

Closed closedAfterTheNextStation(const fs::path& dir) {
  Session s;
  runtime::ScreenDriver driver{s};
  openStation(s, dir);
  finishLeftCalls(s);
  Closed c;
  for (auto [area, count] : {std::pair{kAreaIncident, &c.open}, {kAreaHistory, &c.copies}}) {
    data::selectArea(s, area);
    for (std::uint32_t r = 1; r <= data::recordCount(s); ++r) {
      data::goTo(s, r);
      if (!data::deleted(s) && runtime::rtrimmed(data::textOf(s, "PIN")) == kPin) ++*count;
    }
  }
  data::closeAll(s);
  return c;
}

TEST(CallClose, AWriteThatFailsAtAnyPointLeavesTheCallOpenOrClosedOnce) {
  std::uint64_t writes = 0;
  {
    virivu::testing::TempDir d;
    makeDesk(d.path);
    take(d.path);
    FailAt count(FileOp::Write, 0);
    {
      ScopedFileFaults on(count);
      ASSERT_TRUE(closeTheCall(d.path));
    }
    writes = count.seen(FileOp::Write);
    Closed c = closedAfterTheNextStation(d.path);
    ASSERT_EQ(c.open, 0);
    ASSERT_EQ(c.copies, 1);
  }
  ASSERT_GT(writes, 3u);
  for (std::uint64_t k = 1; k <= writes; ++k) {
    SCOPED_TRACE("write " + std::to_string(k) + " of " + std::to_string(writes));
    virivu::testing::TempDir d;
    makeDesk(d.path);
    take(d.path);
    {
      FailAt fail = FailAt(FileOp::Write, k).fromThenOn();
      ScopedFileFaults on(fail);
      closeTheCall(d.path);
      EXPECT_TRUE(fail.fired());
    }
    Closed c = closedAfterTheNextStation(d.path);
    EXPECT_EQ(c.open + c.copies, 1) << "open " << c.open << ", in the history " << c.copies;
  }
}

}  // namespace
}  // namespace virivu::calls
