// Eight stations (processes) on one installation made by the kit (--demo): a front
// end drops call files into LOG at a steady rate; every station imports them, takes
// its share of the waiting log entries as calls, edits each, adds to its comments and
// closes it into the history, while browsing and seeking the PIN holders between
// calls. Afterwards: every call file became exactly one history record, no reference
// was issued twice, nothing waits in LOG or INCIDENT, the PIN call counters rose by
// the calls taken, and every index agrees with its table. Prints calls per second
// across the stations and the time of the full check; exits 1 when anything is off.
// With kills, stations are killed (SIGKILL) at random moments and started again at
// once; the checks then run on the tables as the stations left them.
// The installation is made in a fresh directory under /tmp, or under --at DIR; with
// --also DIR (the same directory as another machine sees it: a second mount of one
// network file system) every second station works through that place instead.
//   bench-station-load [--at DIR] [--also DIR] [stations] [calls per station] [kills] [seed]
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "calls/call_records.h"
#include "calls/intake.h"
#include "data/workarea_ops.h"
#include "runtime/error/error.h"
#include "runtime/files/files.h"
#include "runtime/keys/keyboard.h"
#include "runtime/memvar/memvar.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/table_check.h"
#include "runtime/term/screen_driver.h"
#include "runtime/value/text.h"

using namespace virivu;
using runtime::Session;
using runtime::Value;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string binDir;

int run(const std::string& cmd) {
  int st = std::system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

struct Table {
  const char* file;
  int area;
  std::vector<const char*> indexes;
};
// The tables of a call's road, with the indexes the desk keeps on them.
const std::vector<Table> kTables = {
    {"PIN.DBF", calls::kAreaPin, {"PIN.NTX", "PINCUST.NTX", "PINFNAME.NTX", "PINLNAME.NTX"}},
    {"INCIDENT.DBF", calls::kAreaIncident, {"INCIDENT.NTX", "INCIPIN.NTX", "INCIOPEN.NTX"}},
    {"LOG.DBF", calls::kAreaLog, {}},
    {"HISTORY.DBF", calls::kAreaHistory, {"HISTORY.NTX", "HISTPIN.NTX"}},
    {"INLOG.DBF", calls::kAreaInlog, {}},
};

std::string userOf(int id) { return "LOAD STATION " + std::to_string(id); }

bool openStation(Session& s, const fs::path& dir, int id) {
  if (!s.files().mapDrive('C', dir.string())) return false;
  for (const Table& t : kTables) {
    data::selectArea(s, t.area);
    if (!data::openTable(s, t.file, false)) return false;
    for (const char* x : t.indexes)
      if (fs::exists(dir / x) && !data::setIndex(s, x)) return false;
  }
  s.memvars().declarePublic("THEUSER");
  s.memvars().assign("THEUSER", Value::str(userOf(id)));
  return true;
}

// The edit of the current call, a note, and its closing: the comments and category
// under the record's lock, the note likewise, then closing into the history.
int editAndClose(Session& s, int id) {
  data::selectArea(s, calls::kAreaIncident);
  while (!runtime::RLOCK(s)) usleep(100);
  data::putField(s, "COMMENTS", Value::str("closed by station " + std::to_string(id)));
  data::putField(s, "CATEGORY1", Value::str("HARDWARE"));
  data::unlock(s);
  // A note, saved as the note editor saves it: the memo under the record's lock.
  while (!runtime::RLOCK(s)) usleep(100);
  data::putField(s, "NOTES", Value::str("asked for a call back\r\n" + std::string(600, '.')));
  data::unlock(s);
  // A close refused (the history's file lock not had in its five tries while other
  // stations work in the history) leaves the call open; the operator closes it again.
  data::selectArea(s, calls::kAreaIncident);
  std::uint32_t call = data::recno(s);
  for (int tries = 1; !calls::closeCurrentCall(s); ++tries) {
    std::fprintf(stderr, "station %d: closing call record %u refused, closing it again\n", id, call);
    if (tries == 10) return 4;
    data::selectArea(s, calls::kAreaIncident);
    runtime::DBGOTO(s, call);
    usleep(100000);
  }
  return 0;
}

// The calls this station's operator left open (a station killed while working on
// them): made current again and closed, as the operator does after the log-in finds
// them.
int resumeOwnCalls(Session& s, int id) {
  int rc = 0;
  data::selectArea(s, calls::kAreaIncident);
  std::string me = userOf(id);
  std::uint32_t n = data::recordCount(s);
  for (std::uint32_t r = 1; r <= n; ++r) {
    data::selectArea(s, calls::kAreaIncident);
    runtime::DBGOTO(s, r);
    if (s.areas().current().deleted() || !data::fieldValue(s, "OPEN")->asLogical()) continue;
    if (runtime::rtrimmed(data::fieldValue(s, "TECHNICIAN")->asStr()) != me) continue;
    calls::seekPin(s, data::fieldValue(s, "PIN")->asStr());
    data::selectArea(s, calls::kAreaIncident);
    runtime::DBGOTO(s, r);
    if (int e = editAndClose(s, id)) rc = e;
  }
  return rc;
}

bool callFilesLeft(const fs::path& dir) {
  for (auto& e : fs::directory_iterator(dir / "LOG"))
    if (e.is_regular_file()) return true;
  return false;
}

// One station: imports the call files it finds, takes waiting log entries (racing
// the other stations for them: each starts its walk at its own place), edits and
// closes each call, and browses and seeks the PIN holders between calls. Every wait
// of the desk (the count-downs of a file lock, the pauses of a message) takes real
// time, as at a real desk. Ends when the front end is done, no call file is left
// and nothing waits in the log.
[[noreturn]] void station(const fs::path& dir, int id) {
  Session s;
  runtime::ScreenDriver driver{s};
  s.keyboard().setWaitObserver([](double seconds) {
    if (seconds > 0) usleep(static_cast<useconds_t>(seconds * 1e6));
  });
  int rc = 0;
  s.setErrorHandler([&](Session&, const runtime::ErrorDescription& e) {
    std::fprintf(stderr, "station %d: %s: %s\n", id, e.operation.c_str(), e.description.c_str());
    rc = 2;
    return runtime::ErrorAction::Break;
  });
  try {
    if (!openStation(s, dir, id)) _exit(3);
    calls::finishLeftCalls(s);
    if (int e = resumeOwnCalls(s, id)) rc = e;
    std::uint32_t from = 1;  // the log's entries before it are all taken
    int quiet = 0;
    for (;;) {
      calls::ImportHooks h;
      h.draw = false;
      calls::importCallFiles(s, "C:\\LOG\\", h);
      data::selectArea(s, calls::kAreaLog);
      std::uint32_t n = data::recordCount(s);
      bool any = false, waiting = false;
      std::uint32_t span = n >= from ? n - from + 1 : 0;
      for (std::uint32_t k = 0; k < span; ++k) {
        std::uint32_t r = from + (k + static_cast<std::uint32_t>(id) * 7) % span;
        data::selectArea(s, calls::kAreaLog);
        runtime::DBGOTO(s, r);
        if (s.areas().current().deleted() || data::fieldValue(s, "CLOSED")->asLogical()) continue;
        std::string pin = data::fieldValue(s, "PIN")->asStr();
        // An entry another station's import has added but not yet written.
        if (runtime::trimmed(pin).empty()) continue;
        waiting = true;
        bool valid = calls::seekPin(s, pin);
        data::selectArea(s, calls::kAreaLog);
        runtime::DBGOTO(s, r);
        calls::TakenCall c = calls::takeLogEntry(s, valid);
        if (c.refused || !c.appended) continue;
        if (int e = editAndClose(s, id)) rc = e;
        any = true;
        // Between calls: a browse of the PIN holders and a seek by last name.
        data::selectArea(s, calls::kAreaPin);
        runtime::DBSETORDER(s, 4);
        runtime::DBGOTOP(s);
        for (int j = 0; j < 15; ++j) runtime::DBSKIP(s, 1);
        runtime::DBSEEK(s, Value::str("S"), true);
        runtime::DBSETORDER(s, 1);
      }
      // Entries up to the first one still waiting need no second look.
      data::selectArea(s, calls::kAreaLog);
      while (from <= n) {
        runtime::DBGOTO(s, from);
        if (!(s.areas().current().deleted() || data::fieldValue(s, "CLOSED")->asLogical())) break;
        ++from;
      }
      // Done when the front end is done, no call file (or claim of one) is left and
      // nothing waits, twice over: an import may have finished between the walk and
      // the look at the directory. An entry without a PIN (an import stopped
      // between adding it and writing it) is not a call.
      if (!any && !waiting) {
        quiet = fs::exists(dir / "dropped") && !callFilesLeft(dir) ? quiet + 1 : 0;
        if (quiet >= 2) break;
        usleep(500);
      } else {
        quiet = 0;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "station %d: %s\n", id, e.what());
    rc = 5;
  }
  data::closeAll(s);
  _exit(rc);
}

std::vector<std::string> pinsOf(const fs::path& dir, double& callSum) {
  Session s;
  std::vector<std::string> pins;
  (void)s.files().mapDrive('C', dir.string());
  data::selectArea(s, 1);
  data::openTable(s, "PIN.DBF", false);
  callSum = 0;
  for (std::uint32_t r = 1, n = data::recordCount(s); r <= n; ++r) {
    runtime::DBGOTO(s, r);
    pins.push_back(data::fieldValue(s, "PIN")->asStr());
    callSum += data::fieldValue(s, "CALLS")->asNum();
  }
  data::closeAll(s);
  return pins;
}

// A demo installation in dir with nothing waiting in LOG, and the desk's indexes on the
// road's tables, built as the desk's start-up does.
bool makeInstallation(const fs::path& dir) {
  if (run(binDir + "/virivu-setup " + dir.string() + " --demo >/dev/null") != 0) return false;
  for (auto& e : fs::directory_iterator(dir / "LOG")) fs::remove(e.path());
  const char* keys[][3] = {{"PIN", "PIN", "PIN"},
                           {"PIN", "PINCUST", "CUSTOMER"},
                           {"PIN", "PINFNAME", "FNAME"},
                           {"PIN", "PINLNAME", "LNAME"},
                           {"INCIDENT", "INCIDENT", "REFERENCE"},
                           {"INCIDENT", "INCIPIN", "PIN"},
                           {"INCIDENT", "INCIOPEN", "IIF(OPEN,'0','1')+STR(REFERENCE)"},
                           {"HISTORY", "HISTORY", "DESCEND(STR(REFERENCE)+DTOS(ENDDATE))"},
                           {"HISTORY", "HISTPIN", "DESCEND(PIN+DTOS(ENDDATE))"}};
  for (auto& k : keys)
    if (run("cd " + dir.string() + " && " + binDir + "/virivu-db index " + k[0] + " " + k[1] + " \"" +
            k[2] + "\" >/dev/null") != 0)
      return false;
  return true;
}

// The records of HISTORY.DBF.
std::size_t historyRecords(const fs::path& dir) {
  Session s;
  (void)s.files().mapDrive('C', dir.string());
  data::selectArea(s, 1);
  data::openTable(s, "HISTORY.DBF", false);
  std::size_t n = data::recordCount(s);
  data::closeAll(s);
  return n;
}

// What the stations left in the tables (no index rebuilt): the history records added
// since historyBefore, their references, the blank records and undone closes of
// killed stations, the live calls and the waiting log entries.
struct TableCounts {
  std::set<long> refs;
  long newHistory = 0, unclosed = 0;
  // Blank records: a station killed between adding a record and writing it leaves
  // one (no PIN, no reference); they are no call, and counted apart.
  long blanks = 0, undone = 0;
  std::size_t incident = 0, waiting = 0;
};

TableCounts countTables(const fs::path& dir, std::size_t historyBefore, int& bad) {
  TableCounts c;
  Session s;
  (void)s.files().mapDrive('C', dir.string());
  data::selectArea(s, 1);
  data::openTable(s, "HISTORY.DBF", false);
  for (std::uint32_t r = static_cast<std::uint32_t>(historyBefore) + 1, n = data::recordCount(s); r <= n;
       ++r) {
    runtime::DBGOTO(s, r);
    // A close a kill cut short before the call record was marked closed is undone
    // by the next station's repair: its history copy is deleted, and the call is
    // closed again later. Only live copies are the history.
    if (s.areas().current().deleted()) {
      ++c.undone;
      continue;
    }
    if (runtime::trimmed(data::fieldValue(s, "PIN")->asStr()).empty()) {
      ++c.blanks;
      continue;
    }
    ++c.newHistory;
    long ref = static_cast<long>(data::fieldValue(s, "REFERENCE")->asNum());
    if (!c.refs.insert(ref).second) {
      std::fprintf(stderr, "reference %ld in the history twice\n", ref);
      ++bad;
    }
  }
  data::closeAll(s);
  for (const char* table : {"INCIDENT.DBF", "LOG.DBF"}) {
    data::selectArea(s, 1);
    data::openTable(s, table, false);
    for (std::uint32_t r = 1, n = data::recordCount(s); r <= n; ++r) {
      runtime::DBGOTO(s, r);
      if (s.areas().current().deleted()) continue;
      if (std::string(table) == "LOG.DBF") {
        if (!runtime::trimmed(data::fieldValue(s, "PIN")->asStr()).empty()) ++c.waiting;
      } else if (runtime::trimmed(data::fieldValue(s, "PIN")->asStr()).empty()) {
        ++c.blanks;
      } else {
        ++c.incident;
        if (runtime::rtrimmed(data::fieldValue(s, "TECHNICIAN")->asStr()).rfind("LOAD STATION", 0) == 0)
          ++c.unclosed;
      }
    }
    data::closeAll(s);
  }
  return c;
}

// The full check: virivu-db check on every table of the road with its indexes; the
// tables it found problems in, each shown.
int checkTables(const fs::path& dir, double& secs) {
  int problems = 0;
  auto t1 = Clock::now();
  for (const Table& t : kTables) {
    std::string cmd = "cd " + dir.string() + " && " + binDir + "/virivu-db check " + t.file;
    for (const char* x : t.indexes) cmd += std::string(" ") + x;
    if (run(cmd + " >check.out 2>&1") != 0) {
      std::fprintf(stderr, "virivu-db check %s found problems:\n", t.file);
      run("cat " + (dir / "check.out").string() + " >&2");
      ++problems;
    }
  }
  secs = std::chrono::duration<double>(Clock::now() - t1).count();
  return problems;
}

}  // namespace

int main(int argc, char** argv) {
  std::string at = "/tmp", also;
  std::vector<char*> args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--at" || a == "--also") && i + 1 < argc) (a == "--at" ? at : also) = argv[++i];
    else args.push_back(argv[i]);
  }
  argc = static_cast<int>(args.size());
  argv = args.data();
  int stations = argc > 1 ? std::atoi(argv[1]) : 8;
  long each = argc > 2 ? std::atol(argv[2]) : 1000;
  int kills = argc > 3 ? std::atoi(argv[3]) : 0;
  unsigned seed = argc > 4 ? static_cast<unsigned>(std::atol(argv[4])) : static_cast<unsigned>(getpid());
  if (stations < 1 || each < 1 || kills < 0) {
    std::fprintf(
        stderr,
        "usage: bench-station-load [--at DIR] [--also DIR] [stations] [calls each] [kills] [seed]\n");
    return 2;
  }
  std::mt19937 rng(seed);
  binDir = fs::absolute(fs::path(argv[0])).parent_path().string();
  std::string tmplText = (fs::path(at) / "virivu-load-XXXXXX").string();
  std::vector<char> tmplBuf(tmplText.begin(), tmplText.end());
  tmplBuf.push_back('\0');
  char* tmpl = tmplBuf.data();
  if (!mkdtemp(tmpl)) {
    std::perror(tmpl);
    return 1;
  }
  fs::path dir = fs::path(tmpl) / "inst";
  // The same installation through the second place, for every second station.
  fs::path dir2 = also.empty() ? dir : fs::path(also) / fs::path(tmpl).filename() / "inst";
  if (!makeInstallation(dir)) return 1;
  double callsBefore = 0;
  std::vector<std::string> pins = pinsOf(dir, callsBefore);
  std::size_t historyBefore = historyRecords(dir);
  long total = stations * each;
  auto t0 = Clock::now();
  std::vector<pid_t> kids(static_cast<std::size_t>(stations));
  auto startStation = [&](int i) {
    pid_t p = fork();
    if (p == 0) station(i % 2 ? dir2 : dir, i);
    kids[static_cast<std::size_t>(i)] = p;
  };
  if (!fs::exists(dir2 / "PIN.DBF")) {
    std::fprintf(stderr, "%s does not show the installation made in %s\n", dir2.c_str(), dir.c_str());
    return 1;
  }
  for (int i = 0; i < stations; ++i) startStation(i);
  // The kills: spread over the run, each at a random moment, of a random station,
  // which is started again at once (its own start-up repairs what it left).
  std::vector<long> killAt;
  for (int k = 0; k < kills; ++k)
    killAt.push_back(std::uniform_int_distribution<long>(1, std::max(1L, total - 1))(rng));
  std::sort(killAt.begin(), killAt.end());
  std::size_t nextKill = 0;
  int killed = 0;
  int bad = 0;
  auto killOne = [&] {
    int i = std::uniform_int_distribution<int>(0, stations - 1)(rng);
    usleep(std::uniform_int_distribution<int>(0, 20000)(rng));
    pid_t p = kids[static_cast<std::size_t>(i)];
    kill(p, SIGKILL);
    int st = 0;
    waitpid(p, &st, 0);
    if (WIFEXITED(st)) {  // it had ended before the kill came
      if (WEXITSTATUS(st) != 0) {
        std::fprintf(stderr, "station %d ended with status %d\n", i, WEXITSTATUS(st));
        ++bad;
      }
    } else {
      ++killed;
    }
    startStation(i);
  };
  // The front end: one file per call, written under another name and renamed in.
  long dropped = 0;
  std::size_t next = 0;
  while (dropped < total) {
    std::string pin = pins[next++ % pins.size()];
    std::string name = pin.substr(0, 8) + "." + pin.substr(8, 3);
    if (fs::exists(dir / "LOG" / name)) {
      usleep(50);
      continue;
    }
    fs::path tmp = dir / ("drop." + std::to_string(dropped));
    std::ofstream(tmp, std::ios::binary) << "0 1 0 1\r\n" << (dropped % 9 + 1) << "\r\n";
    fs::rename(tmp, dir / "LOG" / name);
    ++dropped;
    if (dropped % 8 == 0) usleep(200);
    while (nextKill < killAt.size() && killAt[nextKill] <= dropped) {
      ++nextKill;
      killOne();
    }
  }
  std::ofstream(dir / "dropped") << dropped << "\n";
  for (pid_t p : kids) {
    int st = 0;
    waitpid(p, &st, 0);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
      std::fprintf(stderr, "a station ended with status %d\n", st);
      ++bad;
    }
  }
  double secs = std::chrono::duration<double>(Clock::now() - t0).count();

  // The checks, on the tables as the stations left them (no index rebuilt).
  double callsAfter = 0;
  pinsOf(dir, callsAfter);
  TableCounts c = countTables(dir, historyBefore, bad);
  double checkSecs = 0;
  bad += checkTables(dir, checkSecs);
  bool filesLeft = callFilesLeft(dir);
  auto expect = [&](bool ok, const char* what) {
    if (!ok) {
      std::fprintf(stderr, "FAILED: %s\n", what);
      ++bad;
    }
  };
  expect(c.newHistory == total, "every call file became one history record");
  expect(static_cast<long>(c.refs.size()) == total, "one reference per call");
  expect(!filesLeft && c.waiting == 0, "nothing waits in LOG");
  expect(c.unclosed == 0, "no call of the load left in INCIDENT");
  expect(callsAfter - callsBefore == static_cast<double>(c.newHistory),
         "PIN call counters rose by the calls taken");
  std::printf(
      "%d stations x %ld calls, %d kills (seed %u): %ld calls in %.2f s, %.1f calls/s across the "
      "stations%s\n",
      stations, each, killed, seed, c.newHistory, secs, c.newHistory / secs,
      also.empty() ? "" : ", half of them through the second place");
  std::printf(
      "history +%ld, references %zu distinct, PIN calls +%.0f, INCIDENT live %zu (demo's own), "
      "blank records left by kills %ld, closes undone by the repair %ld, "
      "full check (virivu-db check, %zu tables) %.3f s\n",
      c.newHistory, c.refs.size(), callsAfter - callsBefore, c.incident, c.blanks, c.undone,
      kTables.size(), checkSecs);
  std::printf("%s\n", bad ? "PROBLEMS (see above)" : "nothing lost");
  if (!bad) fs::remove_all(tmpl);
  else std::printf("installation kept in %s\n", dir.c_str());
  return bad ? 1 : 0;
}
