// Eight stations (processes) on one installation made by the kit (--demo): a front
// end drops call files into LOG at a steady rate; every station imports them, takes
// its share of the waiting log entries as calls, edits each, adds to its comments and
// closes it into the history, while browsing and seeking the PIN holders between
// calls. Afterwards: every call file became exactly one history record, no reference
// was issued twice, nothing waits in LOG or INCIDENT, the PIN call counters rose by
// the calls taken, and every index agrees with its table. Prints calls per second
// across the stations and the time of the full check; exits 1 when anything is off.
//   bench-station-load [stations] [calls per station]
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "calls/call_records.h"
#include "calls/intake.h"
#include "data/workarea_ops.h"
#include "runtime/error/error.h"
#include "runtime/files/files.h"
#include "runtime/memvar/memvar.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/table_check.h"
#include "runtime/term/screen_driver.h"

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

bool openStation(Session& s, const fs::path& dir) {
  if (!s.files().mapDrive('C', dir.string())) return false;
  for (const Table& t : kTables) {
    data::selectArea(s, t.area);
    if (!data::openTable(s, t.file, false)) return false;
    for (const char* x : t.indexes)
      if (fs::exists(dir / x) && !data::setIndex(s, x)) return false;
  }
  s.memvars().declarePublic("THEUSER");
  s.memvars().assign("THEUSER", Value::str("LOAD STATION"));
  return true;
}

[[noreturn]] void station(const fs::path& dir, int id, int stations, long target) {
  Session s;
  runtime::ScreenDriver driver{s};
  int rc = 0;
  s.setErrorHandler([&](Session&, const runtime::ErrorDescription& e) {
    std::fprintf(stderr, "station %d: %s: %s\n", id, e.operation.c_str(), e.description.c_str());
    rc = 2;
    return runtime::ErrorAction::Break;
  });
  std::ofstream refs((dir / ("refs." + std::to_string(id))).string());
  long taken = 0;
  try {
    if (!openStation(s, dir)) _exit(3);
    int idle = 0;
    while (taken < target && idle < 20000) {
      calls::ImportHooks h;
      h.draw = false;
      calls::importCallFiles(s, "C:\\LOG\\", h);
      data::selectArea(s, calls::kAreaLog);
      std::uint32_t n = data::recordCount(s);
      bool any = false;
      for (std::uint32_t r = static_cast<std::uint32_t>(id) + 1; r <= n && taken < target;
           r += static_cast<std::uint32_t>(stations)) {
        data::selectArea(s, calls::kAreaLog);
        runtime::DBGOTO(s, r);
        if (s.areas().current().deleted() || data::fieldValue(s, "CLOSED")->asLogical()) continue;
        std::string pin = data::fieldValue(s, "PIN")->asStr();
        bool valid = calls::seekPin(s, pin);
        data::selectArea(s, calls::kAreaLog);
        runtime::DBGOTO(s, r);
        calls::TakenCall c = calls::takeLogEntry(s, valid);
        if (!c.appended) continue;
        refs << static_cast<long>(c.reference) << "\n";
        // The edit: the comments and categories, under the record's lock.
        data::selectArea(s, calls::kAreaIncident);
        while (!runtime::RLOCK(s)) usleep(100);
        data::putField(s, "COMMENTS", Value::str("station " + std::to_string(id) + " call " + std::to_string(taken)));
        data::putField(s, "CATEGORY1", Value::str("HARDWARE"));
        data::unlock(s);
        if (!calls::closeCurrentCall(s)) rc = 4;
        ++taken;
        any = true;
        // Between calls: a browse of the PIN holders and a seek by last name.
        data::selectArea(s, calls::kAreaPin);
        runtime::DBSETORDER(s, 4);
        runtime::DBGOTOP(s);
        for (int k = 0; k < 15; ++k) runtime::DBSKIP(s, 1);
        runtime::DBSEEK(s, Value::str("S"), true);
        runtime::DBSETORDER(s, 1);
      }
      idle = any ? 0 : idle + 1;
      if (!any) usleep(500);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "station %d: %s\n", id, e.what());
    rc = 5;
  }
  refs.close();
  std::ofstream((dir / ("taken." + std::to_string(id))).string()) << taken << "\n";
  data::closeAll(s);
  _exit(taken == target ? rc : (rc ? rc : 6));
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

}  // namespace

int main(int argc, char** argv) {
  int stations = argc > 1 ? std::atoi(argv[1]) : 8;
  long each = argc > 2 ? std::atol(argv[2]) : 1000;
  binDir = fs::absolute(fs::path(argv[0])).parent_path().string();
  char tmpl[] = "/tmp/virivu-load-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  fs::path dir = fs::path(tmpl) / "inst";
  if (run(binDir + "/virivu-setup " + dir.string() + " --demo >/dev/null") != 0) return 1;
  for (auto& e : fs::directory_iterator(dir / "LOG")) fs::remove(e.path());
  // The desk's indexes on the road's tables, built as the desk's start-up does.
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
      return 1;
  double callsBefore = 0;
  std::vector<std::string> pins = pinsOf(dir, callsBefore);
  std::size_t historyBefore = 0;
  {
    Session s;
    (void)s.files().mapDrive('C', dir.string());
    data::selectArea(s, 1);
    data::openTable(s, "HISTORY.DBF", false);
    historyBefore = data::recordCount(s);
    data::closeAll(s);
  }
  long total = stations * each;
  auto t0 = Clock::now();
  std::vector<pid_t> kids;
  for (int i = 0; i < stations; ++i) {
    pid_t p = fork();
    if (p == 0) station(dir, i, stations, each);
    kids.push_back(p);
  }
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
  }
  int bad = 0;
  for (pid_t p : kids) {
    int st = 0;
    waitpid(p, &st, 0);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
      std::fprintf(stderr, "a station ended with status %d\n", st);
      ++bad;
    }
  }
  double secs = std::chrono::duration<double>(Clock::now() - t0).count();

  // The checks.
  std::set<long> refs;
  long taken = 0;
  for (int i = 0; i < stations; ++i) {
    std::ifstream in((dir / ("refs." + std::to_string(i))).string());
    long r;
    while (in >> r)
      if (!refs.insert(r).second) {
        std::fprintf(stderr, "reference %ld issued twice\n", r);
        ++bad;
      }
    std::ifstream t((dir / ("taken." + std::to_string(i))).string());
    long k = 0;
    t >> k;
    taken += k;
  }
  double callsAfter = 0;
  pinsOf(dir, callsAfter);
  auto t1 = Clock::now();
  Session s;
  (void)s.files().mapDrive('C', dir.string());
  std::size_t history = 0, incident = 0, waiting = 0;
  for (const Table& t : kTables) {
    data::selectArea(s, t.area);
    data::openTable(s, t.file, false);
    for (const char* x : t.indexes) if (fs::exists(dir / x)) data::setIndex(s, x);
    runtime::CheckReport r = runtime::checkArea(s.areas().current());
    for (const std::string& p : r.problems) {
      std::fprintf(stderr, "%s: %s\n", t.file, p.c_str());
      ++bad;
    }
    std::uint32_t n = data::recordCount(s);
    std::size_t live = 0;
    for (std::uint32_t k = 1; k <= n; ++k) {
      runtime::DBGOTO(s, k);
      live += !s.areas().current().deleted();
    }
    if (std::string(t.file) == "HISTORY.DBF") history = n;
    if (std::string(t.file) == "INCIDENT.DBF") incident = live;
    if (std::string(t.file) == "LOG.DBF") waiting = live;
  }
  double checkSecs = std::chrono::duration<double>(Clock::now() - t1).count();
  std::size_t files = 0;
  for (auto& e : fs::directory_iterator(dir / "LOG")) files += e.is_regular_file();
  long newHistory = static_cast<long>(history - historyBefore);
  auto expect = [&](bool ok, const char* what) {
    if (!ok) {
      std::fprintf(stderr, "FAILED: %s\n", what);
      ++bad;
    }
  };
  expect(taken == total, "every station took its calls");
  expect(newHistory == total, "every call file became one history record");
  expect(static_cast<long>(refs.size()) == total, "one reference per call");
  expect(files == 0 && waiting == 0, "nothing waits in LOG");
  expect(callsAfter - callsBefore == static_cast<double>(total), "PIN call counters rose by the calls taken");
  std::printf("%d stations x %ld calls: %ld calls in %.2f s, %.1f calls/s across the stations\n",
              stations, each, taken, secs, taken / secs);
  std::printf("history +%ld, references %zu distinct, open calls left %zu (demo's own), full check %.3f s\n",
              newHistory, refs.size(), incident, checkSecs);
  std::printf("%s\n", bad ? "PROBLEMS (see above)" : "nothing lost");
  if (!bad) fs::remove_all(tmpl);
  else std::printf("installation kept in %s\n", dir.c_str());
  return bad ? 1 : 0;
}
