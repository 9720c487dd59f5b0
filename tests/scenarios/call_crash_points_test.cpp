// A station killed just before each file write of a call's road in turn (taking the
// waiting call, saving its edit, saving a note, closing it), then another station
// starting: the call is in exactly one place (its waiting log entry, one call record
// or one history record), its PIN holder's counter was raised exactly when it left
// the log, no reference is used twice, and every index agrees with its table as the
// kill and the start-up left it, with no index rebuilt.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "calls/call_journal.h"
#include "calls/call_records.h"
#include "calls/intake.h"
#include "data/areas.h"
#include "data/workarea_ops.h"
#include "runtime/files/file_faults.h"
#include "runtime/files/files.h"
#include "runtime/memvar/memvar.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/table_check.h"
#include "runtime/table/table_test_util.h"
#include "runtime/table/work_area.h"
#include "runtime/term/screen_driver.h"
#include "runtime/value/text.h"
#include "setup/installation.h"
#include "support/kill_at.h"
#include "support/station.h"

using namespace virivu;
using namespace virivu::runtime;
namespace fs = std::filesystem;
namespace vt = virivu::testing;

namespace {

struct Table {
  const char* file;
  int area;
  std::vector<const char*> indexes;
};
const std::vector<Table> kTables = {
    {"PIN.DBF", data::kAreaPin, {"PIN.NTX", "PINLNAME.NTX"}},
    {"INCIDENT.DBF", data::kAreaIncident, {"INCIDENT.NTX", "INCIPIN.NTX", "INCIOPEN.NTX"}},
    {"LOG.DBF", data::kAreaLog, {}},
    {"HISTORY.DBF", data::kAreaHistory, {"HISTORY.NTX", "HISTPIN.NTX"}},
    {"INLOG.DBF", data::kAreaInlog, {}},
};

// A station on the installation with the call's tables open in the desk's areas,
// each under the indexes made for it below, working as the operator.
void openTables(vt::SideStation& st) {
  for (const Table& t : kTables) {
    std::string stem(t.file);
    stem.erase(stem.find('.'));
    st.open(t.area, stem, std::vector<std::string>(t.indexes.begin(), t.indexes.end()));
  }
  st.asOperator("ANNA KOWALSKI");
}

const std::string kNote = std::string(700, 'n') + "\r\nasked to call back";

// The installation: the kit's tables with the desk's indexes on the call's road,
// and one call waiting in the log.
std::string makeInstallation(const fs::path& dir) {
  setup::SetupOptions o;
  o.pins = 5;
  EXPECT_TRUE(setup::makeInstallation(dir.string(), o).ok());
  virivu::testing::SideStation side(dir);
  Session& s = side.s;
  const char* keys[][3] = {{"PIN", "PIN.NTX", "PIN"},
                           {"PIN", "PINLNAME.NTX", "LNAME"},
                           {"INCIDENT", "INCIDENT.NTX", "REFERENCE"},
                           {"INCIDENT", "INCIPIN.NTX", "PIN"},
                           {"INCIDENT", "INCIOPEN.NTX", "IIF(OPEN,'0','1')+STR(REFERENCE)"},
                           {"HISTORY", "HISTORY.NTX", "DESCEND(STR(REFERENCE)+DTOS(ENDDATE))"},
                           {"HISTORY", "HISTPIN.NTX", "DESCEND(PIN+DTOS(ENDDATE))"}};
  for (auto& k : keys) {
    data::selectArea(s, 1);
    EXPECT_TRUE(data::openTable(s, std::string(k[0]) + ".DBF", true));
    EXPECT_TRUE(data::createIndex(s, k[1], k[2]));
    data::closeAll(s);
  }
  data::selectArea(s, 1);
  EXPECT_TRUE(data::openTable(s, "PIN.DBF", false));
  runtime::DBGOTO(s, 1);
  std::string pin = data::fieldValue(s, "PIN")->asStr();
  data::closeAll(s);
  std::ofstream(dir / "LOG" / (pin.substr(0, 8) + "." + pin.substr(8, 3)), std::ios::binary)
      << "0 1 0 1\r\n7\r\n";
  vt::SideStation station(dir, true);
  Session& st = station.s;
  openTables(station);
  calls::ImportHooks h;
  h.draw = false;
  EXPECT_EQ(calls::importCallFiles(st, "C:\\LOG\\", h).imported, 1);
  data::closeAll(st);
  return runtime::rtrimmed(pin);
}

// The waiting call taken, its edit saved (the PIN record, then the call record,
// each under its lock) and a note saved.
void takeAndEdit(Session& s) {
  data::selectArea(s, data::kAreaLog);
  runtime::DBGOTO(s, 1);
  bool valid = calls::seekPin(s, data::fieldValue(s, "PIN")->asStr());
  data::selectArea(s, data::kAreaLog);
  runtime::DBGOTO(s, 1);
  calls::TakenCall t = calls::takeLogEntry(s, valid);
  if (!t.appended) _exit(7);
  data::selectArea(s, data::kAreaPin);
  while (!data::recordLock(s)) {
  }
  data::putField(s, "COMPANY", Value::str("KOWALSKI TOOLS"));
  data::putField(s, "LASTCAT1", Value::str("HARDWARE"));
  data::unlock(s);
  data::selectArea(s, data::kAreaIncident);
  while (!data::recordLock(s)) {
  }
  data::putField(s, "COMMENTS", Value::str("printer jams on every page"));
  data::putField(s, "CATEGORY1", Value::str("HARDWARE"));
  data::putField(s, "RESOLUTION", Value::str("FIXED ON THE PHONE"));
  data::unlock(s);
  while (!data::recordLock(s)) {
  }
  data::putField(s, "NOTES", Value::str(kNote));
  data::unlock(s);
}

// The road of the waiting call: taken, edited, and closed into the history.
void road(const fs::path& dir) {
  vt::SideStation station(dir, true);
  Session& s = station.s;
  openTables(station);
  takeAndEdit(s);
  if (!calls::closeCurrentCall(s)) _exit(8);
  data::closeAll(s);
}

// Runs the road in a child killed before write n; true when it was killed.
bool roadKilledAt(const fs::path& dir, std::uint64_t n, std::uint64_t* writes = nullptr) {
  virivu::testing::KilledRun r = virivu::testing::runKilledAt(n, [&] { road(dir); });
  if (writes) *writes = r.counted;
  EXPECT_TRUE(WIFSIGNALED(r.status) || (WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0))
      << "road ended " << r.status;
  return r.killed;
}

struct Places {
  int files = 0, waiting = 0, open = 0, history = 0;
  int blanks = 0;           // records of INCIDENT or HISTORY with no reference and no PIN
  bool whole = true;        // the call's record (open or in the history) holds its edit and note
  bool closedRight = true;  // an open call record says open, a history copy closed
  double calls = 0;
  std::vector<long> references;
  std::vector<std::string> problems;
};

// What another station finds after its start-up (the left calls finished); with
// takeFirst it takes the log's entry when it sees it waiting, before anything else.
Places afterStart(const fs::path& dir, const std::string& pin, bool takeFirst = false) {
  Places p;
  vt::SideStation station(dir, true);
  Session& s = station.s;
  s.setErrorHandler([](Session&, const ErrorDescription& e) {
    ADD_FAILURE() << e.operation << ": " << e.description;
    return ErrorAction::Default;
  });
  openTables(station);
  if (takeFirst) {
    data::selectArea(s, data::kAreaLog);
    runtime::DBGOTO(s, 1);
    if (!s.areas().current().deleted() && !data::fieldValue(s, "CLOSED")->asLogical()) {
      bool valid = calls::seekPin(s, data::fieldValue(s, "PIN")->asStr());
      data::selectArea(s, data::kAreaLog);
      runtime::DBGOTO(s, 1);
      (void)calls::takeLogEntry(s, valid);
    }
  }
  calls::finishLeftCalls(s);
  for (auto& e : fs::directory_iterator(dir / "LOG")) p.files += e.is_regular_file();
  for (const Table& t : kTables) {
    data::selectArea(s, t.area);
    CheckReport r = checkArea(s.areas().current());
    for (const std::string& x : r.problems) p.problems.push_back(std::string(t.file) + ": " + x);
    std::uint32_t n = data::recordCount(s);
    for (std::uint32_t k = 1; k <= n; ++k) {
      runtime::DBGOTO(s, k);
      if (s.areas().current().deleted()) continue;
      auto has = [&](const char* f) {
        auto v = data::fieldValue(s, f);
        return v && v->isStr() && runtime::rtrimmed(v->asStr()) == pin;
      };
      if (t.area == data::kAreaLog && has("PIN") && !data::fieldValue(s, "CLOSED")->asLogical())
        ++p.waiting;
      if (t.area == data::kAreaIncident || t.area == data::kAreaHistory) {
        long ref = static_cast<long>(data::fieldValue(s, "REFERENCE")->asNum());
        if (ref) p.references.push_back(ref);
        if (!ref && runtime::trimmed(data::textOf(s, "PIN")).empty()) {
          ++p.blanks;
          p.problems.push_back(std::string(t.file) + ": record " + std::to_string(k) + " is blank");
        }
        if (has("PIN")) {
          bool inHistory = t.area == data::kAreaHistory;
          ++(inHistory ? p.history : p.open);
          if (data::fieldValue(s, "COMMENTS")->asStr().rfind("printer jams on every page", 0) != 0 ||
              data::fieldValue(s, "NOTES")->asStr() != kNote)
            p.whole = false;
          if (data::logicalOf(s, "OPEN") == inHistory) p.closedRight = false;
        }
      }
      if (t.area == data::kAreaPin && has("PIN")) p.calls = data::fieldValue(s, "CALLS")->asNum();
    }
  }
  data::closeAll(s);
  return p;
}

}  // namespace

TEST(CallCrashPoints, AStationKilledBeforeAnyWriteOfACallsRoadLeavesTheCallInOnePlace) {
  virivu::testing::TempDir d;
  fs::path pristine = d.path / "pristine";
  fs::create_directories(pristine);
  std::string pin = makeInstallation(pristine);
  Places before = afterStart(pristine, pin);
  ASSERT_EQ(before.waiting, 1);
  ASSERT_EQ(before.open + before.history + before.files, 0);

  fs::path counted = d.path / "counted";
  fs::copy(pristine, counted, fs::copy_options::recursive);
  std::uint64_t writes = 0;
  ASSERT_FALSE(roadKilledAt(counted, 0, &writes));
  ASSERT_GT(writes, 20u);
  Places whole = afterStart(counted, pin);
  EXPECT_EQ(whole.history, 1);
  EXPECT_EQ(whole.calls, before.calls + 1);

  for (std::uint64_t n = 1; n <= writes; ++n) {
    SCOPED_TRACE("killed before write " + std::to_string(n) + " of " + std::to_string(writes));
    fs::path at = d.path / ("at" + std::to_string(n));
    fs::copy(pristine, at, fs::copy_options::recursive);
    ASSERT_TRUE(roadKilledAt(at, n));
    fs::path raced = d.path / ("raced" + std::to_string(n));
    fs::copy(at, raced, fs::copy_options::recursive);
    // The next station only starts; or it takes the entry it sees waiting first.
    for (bool takeFirst : {false, true}) {
      SCOPED_TRACE(takeFirst ? "the next station takes the waiting entry first"
                             : "the next station starts");
      Places p = afterStart(takeFirst ? raced : at, pin, takeFirst);
      EXPECT_EQ(p.files + p.waiting + p.open + p.history, 1)
          << "log " << p.waiting << ", call records " << p.open << ", history " << p.history;
      // The counter rises when the call leaves the log, not before, not twice.
      EXPECT_EQ(p.calls, before.calls + (p.open + p.history > 0 ? 1 : 0));
      std::set<long> distinct(p.references.begin(), p.references.end());
      EXPECT_EQ(distinct.size(), p.references.size()) << "a reference used twice";
      EXPECT_EQ(p.blanks, 0) << "a blank record left";
      EXPECT_TRUE(p.closedRight);
      for (const std::string& x : p.problems) ADD_FAILURE() << x;
    }
    fs::remove_all(at);
    fs::remove_all(raced);
  }
}

namespace {

// An installation whose one call has been taken and edited, ready to be closed.
std::string makeOpenCall(const fs::path& dir) {
  std::string pin = makeInstallation(dir);
  vt::SideStation station(dir, true);
  Session& s = station.s;
  openTables(station);
  takeAndEdit(s);
  data::closeAll(s);
  return pin;
}

struct Closing {
  bool closed = false;             // closeCurrentCall said so
  bool broken = false;             // the operator quit at the error box
  std::vector<std::string> boxes;  // the files the error boxes named
};

// The call closed by a station whose disk is full from write n on (n = 0: never;
// *writes then counts the closing's writes, *all those with the tables' closing);
// at each error box the operator goes on (Default) or quits (Break).
Closing closeOnFullDisk(const fs::path& dir, std::uint64_t n, ErrorAction answer,
                        std::uint64_t* writes = nullptr, std::uint64_t* all = nullptr) {
  Closing c;
  vt::SideStation station(dir, true);
  Session& s = station.s;
  openTables(station);
  s.setErrorHandler([&](Session&, const ErrorDescription& e) {
    c.boxes.push_back(e.fileName);
    return answer;
  });
  data::selectArea(s, data::kAreaIncident);
  runtime::DBGOTO(s, 1);
  FailAt full(FileOp::Write, n, ENOSPC);
  full.fromThenOn();
  {
    auto on = station.installFaults(full);
    try {
      c.closed = calls::closeCurrentCall(s);
    } catch (const BreakException&) {
      c.broken = true;
    }
    if (writes) *writes = full.seen(FileOp::Write);
    try {
      data::closeAll(s);
    } catch (const BreakException&) {
    }
  }
  if (all) *all = full.seen(FileOp::Write);
  return c;
}

}  // namespace

// Closing a call on a disk that fills up at each of its writes in turn: the error
// box comes, and the call is open and whole, or closed and in the history, never
// between, and stays so once another station has started; a note that cannot be
// written stops the closing before any table changes, its box naming the note.
TEST(CallCrashPoints, ClosingACallOnAFullDiskLeavesItOpenOrInTheHistory) {
  virivu::testing::TempDir d;
  fs::path pristine = d.path / "pristine";
  fs::create_directories(pristine);
  std::string pin = makeOpenCall(pristine);
  Places before = afterStart(pristine, pin);
  ASSERT_EQ(before.open, 1);
  ASSERT_TRUE(before.whole);

  fs::path counted = d.path / "counted";
  fs::copy(pristine, counted, fs::copy_options::recursive);
  std::uint64_t writes = 0, all = 0;
  Closing plain = closeOnFullDisk(counted, 0, ErrorAction::Default, &writes, &all);
  ASSERT_TRUE(plain.closed);
  ASSERT_TRUE(plain.boxes.empty());
  ASSERT_GT(writes, 5u);
  EXPECT_EQ(afterStart(counted, pin).history, 1);

  // Every write of the closing, and those of the tables' closing after it.
  for (std::uint64_t n = 1; n <= all; ++n) {
    for (ErrorAction answer : {ErrorAction::Default, ErrorAction::Break}) {
      SCOPED_TRACE("disk full from write " + std::to_string(n) + " of " + std::to_string(writes) +
                   (answer == ErrorAction::Break ? ", the operator quits" : ", the operator goes on"));
      fs::path at = d.path / ("full" + std::to_string(n));
      fs::copy(pristine, at, fs::copy_options::recursive);
      Closing c = closeOnFullDisk(at, n, answer);
      if (n <= writes) {
        EXPECT_FALSE(c.boxes.empty()) << "no error box";
      }
      if (n == 1) {
        ASSERT_FALSE(c.boxes.empty());
        EXPECT_NE(c.boxes.front().find("CALLJRNL.~"), std::string::npos) << c.boxes.front();
      }
      // The next station's start finishes or undoes what the note it left says,
      // as the failing station told its operator.
      Places p = afterStart(at, pin);
      EXPECT_EQ(p.open + p.history, 1) << "call records " << p.open << ", history " << p.history;
      if (!c.broken) {
        EXPECT_EQ(p.history, c.closed ? 1 : 0) << (c.closed ? "said closed" : "said open");
      }
      EXPECT_TRUE(p.whole) << "the call's edit or note lost";
      EXPECT_TRUE(p.closedRight);
      EXPECT_EQ(p.blanks, 0) << "a blank record left";
      EXPECT_EQ(p.calls, before.calls);
      for (const std::string& x : p.problems) ADD_FAILURE() << x;
      fs::remove_all(at);
    }
  }
}

namespace {

enum class Other { Looks, Finishes, AppendsToHistory };

// Another station at the notes left while the killed one starts again: it looks at
// each (as a take does, to see whether its entry's take was left half made), or is
// finishing it, or appends to the history meanwhile; it holds on for a moment once
// it is at a note (or holds the history's file lock). Writes 'h' to `ready`
// when it is at a note, 'n' when there is none; exits when done. (A starting station
// slower than the moment held only misses the race, and repairs as on its own.)
[[noreturn]] void otherAtTheNotes(const fs::path& dir, Other what, int ready) {
  vt::SideStation station(dir, true);
  Session& s = station.s;
  openTables(station);
  bool told = false;
  auto hold = [&](const calls::JournalNote&) {
    if (!told) (void)!write(ready, "h", 1);
    told = true;
    usleep(20000);
    return false;  // nothing finished here: the note stays for the starting station
  };
  if (what == Other::Looks) {
    (void)calls::anyLeftNote(s, hold);
  } else if (what == Other::Finishes) {
    calls::scanLeftNotes(s, hold, /*remove=*/true);
  } else if (calls::anyLeftNote(s, [](const calls::JournalNote&) { return true; })) {
    // An append to the history under way: its file lock covers every record's lock.
    data::selectArea(s, data::kAreaHistory);
    if (!data::fileLock(s)) _exit(9);
    (void)!write(ready, "h", 1);
    told = true;
    usleep(50000);
    data::unlock(s);
  }
  if (!told) (void)!write(ready, "n", 1);
  data::closeAll(s);
  _exit(0);
}

// The killed station started again while the other station is at the notes: the
// left calls finished, then (the other station done) its operator closes the call
// still open under their name, as after the log-in.
void startAgainAndCloseOwnCall(const fs::path& dir, const std::string& pin, Other what, bool* noteSeen) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  vt::SideStation station(dir, true);
  Session& s = station.s;
  s.setErrorHandler([](Session&, const ErrorDescription& e) {
    ADD_FAILURE() << e.operation << ": " << e.description;
    return ErrorAction::Default;
  });
  openTables(station);
  pid_t other = fork();
  if (other == 0) {
    close(fds[0]);
    otherAtTheNotes(dir, what, fds[1]);
  }
  close(fds[1]);
  char c = 0;
  ASSERT_EQ(read(fds[0], &c, 1), 1);
  close(fds[0]);
  *noteSeen = c == 'h';
  calls::finishLeftCalls(s);
  int st = 0;
  waitpid(other, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "the other station ended " << st;
  data::selectArea(s, data::kAreaIncident);
  for (std::uint32_t r = 1, n = data::recordCount(s); r <= n; ++r) {
    data::selectArea(s, data::kAreaIncident);
    runtime::DBGOTO(s, r);
    if (s.areas().current().deleted() || !data::logicalOf(s, "OPEN") ||
        runtime::rtrimmed(data::textOf(s, "PIN")) != pin)
      continue;
    calls::seekPin(s, data::textOf(s, "PIN"));
    data::selectArea(s, data::kAreaIncident);
    runtime::DBGOTO(s, r);
    EXPECT_TRUE(calls::closeCurrentCall(s)) << "call record " << r;
  }
  data::closeAll(s);
}

}  // namespace

// A station killed before each write of the call's road, started again while another
// station is looking at the notes left, or finishing them: the start must not pass
// the killed station's note by as one of a station at work, or its operator closes
// again a call whose closing the note undoes later (the call twice in the history),
// or never sees the call that the note's take makes afterwards (left open); and the
// undoing of a closing removes the call's history copy even while another station's
// append holds the history's file lock for a moment.
TEST(CallCrashPoints, AStationStartedAgainWhileAnotherIsAtTheLeftNotesFinishesThemFirst) {
  virivu::testing::TempDir d;
  fs::path pristine = d.path / "pristine";
  fs::create_directories(pristine);
  std::string pin = makeInstallation(pristine);
  Places before = afterStart(pristine, pin);
  fs::path counted = d.path / "counted";
  fs::copy(pristine, counted, fs::copy_options::recursive);
  std::uint64_t writes = 0;
  ASSERT_FALSE(roadKilledAt(counted, 0, &writes));
  int notesSeen = 0;
  for (std::uint64_t n = 1; n <= writes; ++n) {
    for (Other what : {Other::Looks, Other::Finishes, Other::AppendsToHistory}) {
      SCOPED_TRACE("killed before write " + std::to_string(n) + " of " + std::to_string(writes) +
                   (what == Other::Looks      ? ", another station looking at the notes"
                    : what == Other::Finishes ? ", another station finishing them"
                                              : ", another station appending to the history"));
      fs::path at = d.path / ("at" + std::to_string(n));
      fs::copy(pristine, at, fs::copy_options::recursive);
      ASSERT_TRUE(roadKilledAt(at, n));
      bool seen = false;
      startAgainAndCloseOwnCall(at, pin, what, &seen);
      notesSeen += seen;
      // A third station's start finishes whatever is still left.
      Places p = afterStart(at, pin);
      EXPECT_EQ(p.open, 0) << "a call of the operator's left open";
      EXPECT_EQ(p.files + p.waiting + p.history, 1) << "log " << p.waiting << ", history " << p.history;
      EXPECT_EQ(p.calls, before.calls + p.history);
      std::set<long> distinct(p.references.begin(), p.references.end());
      EXPECT_EQ(distinct.size(), p.references.size()) << "a reference used twice";
      EXPECT_EQ(p.blanks, 0) << "a blank record left";
      for (const std::string& x : p.problems) ADD_FAILURE() << x;
      fs::remove_all(at);
    }
  }
  // The kills inside the take and the closing left notes for the other station.
  EXPECT_GT(notesSeen, 4);
}
