// The import of the drop directory's call files into the incoming log.
//
// Drops 10,000 call files (two chosen categories each, PINs of 2,000 holders) into a
// drop directory and times the desk's import of them into a log of 100,000 entries
// (claims, log records, the PIN applications kept up, the intake window drawn); then
// the floor: the same work done by a minimal loop in the same run (read each file,
// append one record to a .DBF of 100,000 entries, remove the file), on a second set
// of 10,000 files. Prints both, and the ratio import / floor (goal: within 2).
//   bench-call-intake [files] [log entries] [directory]
#include <stdlib.h>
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

double secondsSince(Steady::time_point t) {
  return std::chrono::duration<double>(Steady::now() - t).count();
}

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

void dropFiles(const fs::path& dir, long n) {
  fs::create_directories(dir);
  char name[16];
  for (long i = 0; i < n; ++i) {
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
  char tmpl[512];
  std::snprintf(tmpl, sizeof tmpl, "%s/bench-intake-XXXXXX", base.c_str());
  if (!::mkdtemp(tmpl)) return 1;
  fs::path dir = tmpl;

  Session s;
  runtime::ScreenDriver driver{s};
  s.files().mapDrive('C', dir.string());
  fillLog(s, "LOG.DBF", entries);
  fillLog(s, "FLOOR.DBF", entries);
  data::selectArea(s, 1);
  makeTable(s, "INLOG", "INLOG.DBF");
  data::openTable(s, "INLOG.DBF", true);
  for (const char* c : {"PRINTER", "NETWORK", "E-MAIL", "SPREADSHEET", "WORD PROCESSOR",
                        "DATABASE", "OPERATING SYSTEM", "BACKUP"}) {
    runtime::DBAPPEND(s);
    data::putField(s, "CATEGORY", Value::str(c));
  }
  data::closeArea(s);
  makeTable(s, "PINAPPS", "PINAPPS.DBF");
  data::openTable(s, "PINAPPS.DBF", true);
  data::createIndex(s, "PINAPPS.NTX", "PIN+CATEGORY");
  data::closeArea(s);
  dropFiles(dir / "LOG", files);
  dropFiles(dir / "FLOORDIR", files);
  ::sync();

  // The desk's import, with the tables open as the desk keeps them (shared).
  data::selectArea(s, calls::kAreaLog);
  data::openTable(s, "LOG.DBF", false);
  data::selectArea(s, calls::kAreaInlog);
  data::openTable(s, "INLOG.DBF", false);
  auto t0 = Steady::now();
  calls::ImportResult r = calls::importCallFiles(s, "C:\\LOG\\");
  double ours = secondsSince(t0);

  // The floor: read, append one record, remove; the same shared table layer.
  data::selectArea(s, 1);
  data::openTable(s, "FLOOR.DBF", false);
  auto t1 = Steady::now();
  long floorCount = 0;
  std::vector<char> buf(4096);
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
  double floor = secondsSince(t1);

  std::printf("call files: %ld imported of %ld (%d left for later), log of %ld entries\n",
              static_cast<long>(r.imported), files, r.deferred, entries);
  std::printf("import  %8.3f s  %7.1f us/file\n", ours, ours * 1e6 / static_cast<double>(files));
  std::printf("floor   %8.3f s  %7.1f us/file  (%ld files)\n", floor,
              floor * 1e6 / static_cast<double>(files), floorCount);
  std::printf("ratio   %8.2f  (goal: within 2)\n", ours / floor);
  data::closeAll(s);
  fs::remove_all(dir);
  return 0;
}
