// The import of the drop directory's call files into the incoming log.
//
// Drops 10,000 call files (two chosen categories each, PINs of 2,000 holders) into a
// drop directory and times the desk's import of them into a log of 100,000 entries
// (claims, log records, the PIN applications kept up, the intake window drawn); and
// the floor: the same work done by a minimal loop in the same run (read each file,
// append one record to a .DBF of 100,000 entries, remove the file), on a second set
// of 10,000 files. The files come in five rounds, the two taking turns to go first.
// Prints wall-clock and CPU time of both and the ratios import / floor (goal: within
// 2); on a machine shared with other work the CPU ratio is the steadier one.
//   bench-call-intake [files] [log entries] [directory] [--no-categories]
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "calls/intake.h"
#include "data/catalogue.h"
#include "data/workarea_ops.h"
#include "runtime/files/file.h"
#include "runtime/files/files.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/term/screen_driver.h"
#include "runtime/value/value.h"

using namespace virivu;
using runtime::Session;
using runtime::Value;
using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

double cpuSeconds() {
  rusage u;
  ::getrusage(RUSAGE_SELF, &u);
  auto sec = [](const timeval& v) { return static_cast<double>(v.tv_sec) + v.tv_usec / 1e6; };
  return sec(u.ru_utime) + sec(u.ru_stime);
}

// Wall-clock and CPU time (user + system) summed over the rounds.
struct Timing {
  double wall = 0, cpu = 0;
  Steady::time_point t0;
  double c0 = 0;
  static Timing start() {
    Timing t;
    t.t0 = Steady::now();
    t.c0 = cpuSeconds();
    return t;
  }
  void add(const Timing& from) {
    wall += std::chrono::duration<double>(Steady::now() - from.t0).count();
    cpu += cpuSeconds() - from.c0;
  }
};

void makeTable(Session& s, const char* name, const std::string& file) {
  const data::TableSpec* t = data::findTable(name);
  if (!data::createFromStructure(s, "bench.$$$", file, t->fieldDefs())) {
    std::fprintf(stderr, "cannot create %s\n", file.c_str());
    std::exit(1);
  }
}

// A log of n entries, written exclusively.
void fillLog(Session& s, const std::string& file, long n) {
  data::selectArea(s, 1);
  makeTable(s, "LOG", file);
  data::openTable(s, file, true);
  for (long i = 0; i < n; ++i) {
    runtime::DBAPPEND(s);
    data::putField(s, "PIN", Value::str("3" + std::to_string(10000000000L + i).substr(1)));
    data::putField(s, "STATION", Value::str(std::to_string(i % 9 + 1)));
    data::putField(s, "DATE", Value::date(2461000));
    data::putField(s, "TIME", Value::str("10:00:00"));
    data::putField(s, "CLOSED", Value::logical(true));
  }
  data::closeArea(s);
}

// n call files of round `round`: PINs of 2,000 holders, two categories each.
void dropFiles(const fs::path& dir, long n, int round) {
  fs::create_directories(dir);
  char name[16];
  for (long j = 0; j < n; ++j) {
    long i = j + round * n;
    long pin = 30000000000L + (i % 2000) * 7 + 1;
    std::string p = std::to_string(pin);
    std::snprintf(name, sizeof name, "%s.%s", p.substr(0, 8).c_str(), p.substr(8).c_str());
    // Each PIN calls several times: the name is taken when that PIN's file waits.
    fs::path f = dir / name;
    for (int k = 0; fs::exists(f); ++k) {
      p = std::to_string(pin + 14000L * (k + 1));
      std::snprintf(name, sizeof name, "%s.%s", p.substr(0, 8).c_str(), p.substr(8).c_str());
      f = dir / name;
    }
    std::string cells;
    for (int c = 1; c <= 8; ++c) cells += (c == i % 8 + 1 || c == (i + 3) % 8 + 1) ? "1 " : "0 ";
    std::ofstream(f, std::ios::binary) << cells << "\r\n" << (i % 9 + 1) << "\r\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  long files = argc > 1 ? std::atol(argv[1]) : 10000;
  long entries = argc > 2 ? std::atol(argv[2]) : 100000;
  std::string base = argc > 3 ? argv[3] : fs::temp_directory_path().string();
  // Without categories (an empty INLOG) the import does no PIN applications upkeep:
  // what that upkeep costs, by difference.
  bool categories = !(argc > 4 && std::string(argv[4]) == "--no-categories");
  char tmpl[512];
  std::snprintf(tmpl, sizeof tmpl, "%s/bench-intake-XXXXXX", base.c_str());
  if (!::mkdtemp(tmpl)) return 1;
  fs::path dir = tmpl;

  Session s;
  runtime::ScreenDriver driver{s};
  if (!s.files().mapDrive('C', dir.string())) return 1;
  fillLog(s, "LOG.DBF", entries);
  fillLog(s, "FLOOR.DBF", entries);
  data::selectArea(s, 1);
  makeTable(s, "INLOG", "INLOG.DBF");
  data::openTable(s, "INLOG.DBF", true);
  for (const char* c : {"PRINTER", "NETWORK", "E-MAIL", "SPREADSHEET", "WORD PROCESSOR", "DATABASE",
                        "OPERATING SYSTEM", "BACKUP"}) {
    if (!categories) break;
    runtime::DBAPPEND(s);
    data::putField(s, "CATEGORY", Value::str(c));
  }
  data::closeArea(s);
  makeTable(s, "PINAPPS", "PINAPPS.DBF");
  data::openTable(s, "PINAPPS.DBF", true);
  data::createIndex(s, "PINAPPS.NTX", "PIN+CATEGORY");
  data::closeArea(s);
  // The desk's import, with the tables open as the desk keeps them (shared); the
  // floor on its own log, the same table layer. Rounds alternate which goes first,
  // so that neither always meets the disk cache the other left.
  data::selectArea(s, calls::kAreaLog);
  data::openTable(s, "LOG.DBF", false);
  data::selectArea(s, calls::kAreaInlog);
  data::openTable(s, "INLOG.DBF", false);
  data::selectArea(s, 1);
  data::openTable(s, "FLOOR.DBF", false);
  constexpr int kRounds = 5;
  Timing ours, floor;
  long imported = 0, deferred = 0, floorCount = 0;
  std::vector<char> buf(4096);
  auto runOurs = [&] {
    Timing t = Timing::start();
    calls::ImportResult r = calls::importCallFiles(s, "C:\\LOG\\");
    ours.add(t);
    imported += r.imported;
    deferred += r.deferred;
  };
  auto runFloor = [&] {
    data::selectArea(s, 1);
    Timing t = Timing::start();
    for (const auto& e : fs::directory_iterator(dir / "FLOORDIR")) {
      auto f = runtime::File::open(e.path().string(), runtime::Access::Read, runtime::Share::None);
      if (!f) continue;
      auto n = f->readAt(0, buf.data(), buf.size());
      f->close();
      if (!n) continue;
      if (!runtime::FLOCK(s)) continue;
      runtime::DBAPPEND(s);
      std::string name = e.path().filename().string();
      data::putField(s, "PIN", Value::str(name.substr(0, 8) + name.substr(9)));
      data::putField(s, "STATION", Value::str(std::string(buf.data() + 18, 1)));
      runtime::DBUNLOCK(s);
      fs::remove(e.path());
      ++floorCount;
    }
    floor.add(t);
  };
  for (int round = 0; round < kRounds; ++round) {
    long n = files / kRounds + (round < files % kRounds ? 1 : 0);
    dropFiles(dir / "LOG", n, round);
    dropFiles(dir / "FLOORDIR", n, round);
    ::sync();
    if (round % 2 == 0) {
      runOurs();
      runFloor();
    } else {
      runFloor();
      runOurs();
    }
  }

  std::printf("call files: %ld imported of %ld (%ld left for later), log of %ld entries, %d rounds\n",
              imported, files, deferred, entries, kRounds);
  std::printf("import  %8.3f s wall %7.1f us/file   %8.3f s CPU\n", ours.wall,
              ours.wall * 1e6 / static_cast<double>(files), ours.cpu);
  std::printf("floor   %8.3f s wall %7.1f us/file   %8.3f s CPU  (%ld files)\n", floor.wall,
              floor.wall * 1e6 / static_cast<double>(files), floor.cpu, floorCount);
  std::printf("ratio   %8.2f wall   %5.2f CPU  (goal: within 2)\n", ours.wall / floor.wall,
              ours.cpu / floor.cpu);
  data::closeAll(s);
  fs::remove_all(dir);
  return 0;
}
