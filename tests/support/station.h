// The test stations every scenario stands on (see tests/support/README.md).
//
// Station: the station of the desk under test, a Session with a headless screen and
// keyboard (ScreenDriver) and a test clock, in a fresh directory of its own (its
// drive C:) or standing in a given installation as its current directory. At each
// wait of the program it can record row 24, type the next key of a script (as an
// operator types, one key at each wait) and run the test's own step; it can collect
// the errors that reach the handler, or fail the test on any; and a fault plan can
// be installed in it, meeting only this station's file operations.
//
// SideStation: a bare Session on an installation, for setting its tables up before
// the desk starts, reading them back after it ended, or playing a second station in
// the same installation; its tables close when it goes.
//
// The table helpers read and write an installation's tables through a side station;
// inStations() runs several stations at once, each a forked process as on the floor.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/catalogue.h"
#include "data/workarea_ops.h"
#include "desk/desk.h"
#include "runtime/clock/clock.h"
#include "runtime/files/file_faults.h"
#include "runtime/files/files.h"
#include "runtime/memvar/memvar.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/term/screen_driver.h"
#include "runtime/value/date.h"
#include "runtime/value/value.h"
#include "setup/installation.h"
#include "support/temp_dir.h"

namespace virivu::testing {

namespace fs = std::filesystem;

// The test calendar: every station's clock starts on this day.
inline constexpr int kTestYear = 2026, kTestMonth = 12, kTestDay = 21;
inline std::int32_t testToday() { return runtime::julianFromYmd(kTestYear, kTestMonth, kTestDay); }

// A host directory as a DOS path on drive C (a station standing in it maps C to the
// host's root).
inline std::string dosPathOf(const std::string& host) {
  std::string d = "C:";
  for (char c : host) d += c == '/' ? '\\' : c;
  return d;
}

// Makes an installation with the kit, dated by the test calendar (a few PIN
// holders unless told); a kit that fails throws, naming why.
inline void makeInstallation(const std::string& dir, bool demo = false, int pins = 12,
                             std::int32_t today = testToday()) {
  setup::SetupOptions o;
  o.demo = demo;
  o.pins = pins;
  o.today = today;
  auto r = setup::makeInstallation(dir, o);
  if (!r) throw std::runtime_error("setup failed: " + r.failure().message);
}

// The bright colour scheme in the eighteen public colour variables.
inline void setBrightColors(runtime::Session& s) {
  static const char* const kScheme[][2] = {
      {"INVERSE", "W+/R,n/w,n/w,,n/w"},    {"BINVERSE", "W+*/R,n/w,n/w,,n/w"},
      {"BINVERSE2", "W+*/B,n/w,n/w,,n/w"}, {"INVERSE1", "N/R,n/w,n/w,,n/w"},
      {"INVERSE2", "W+/B,n/w,n/w,,n/w"},   {"YELLOW", "RG+/n,n/w,n/w,,n/w"},
      {"CYAN", "BG+/n,n/w,n/w,,n/w"},      {"RED", "R+/n,n/W,n/w,,n/w"},
      {"BLUE", "B+/n,n/w,n/w,,n/w"},       {"WHITE", "W+/n,n/w,n/w,,n/w"},
      {"RBLINK", "R+*/n,n/w,n/w,,n/w"},    {"WBLINK", "W+*/n,n/w,n/w,,n/w"},
      {"MBLINK", "BR+*/n,n/w,n/w,,n/w"},   {"GBLINK", "G+*/n,n/w,n/w,,n/w"},
      {"YBLINK", "RG+*/n,n/w,n/w,,n/w"},   {"CBLINK", "BG+*/n,n/w,n/w,,n/w"},
      {"GREEN", "G+/n,n/w,n/w,,n/w"},      {"MAGENTA", "BR+/n,n/w,n/w,,n/w"}};
  for (const auto& c : kScheme) {
    s.memvars().declarePublic(c[0]);
    s.memvars().assign(c[0], runtime::Value::str(c[1]));
  }
}

// Every error that reaches the session's handler fails the test.
inline void failOnErrors(runtime::Session& s) {
  s.setErrorHandler([](runtime::Session&, const runtime::ErrorDescription& e) -> runtime::ErrorAction {
    ADD_FAILURE() << "unexpected error: " << e.description << " (" << e.operation << ")";
    return runtime::ErrorAction::Default;
  });
}

// Keys are typed one at each wait, as an operator types them: the program sees
// every rest point between two keys (a browser calls its user function there).
// kPass lets one timed wait pass without a key.
constexpr int kPass = 0;

// A fault plan installed in a station meets only that station's file operations.
// In the desk every station is a process or a thread of its own; two stations of a
// test worked in turn on one thread each take their turn (runtime/files/file_faults.h).
class StationFaults {
 public:
  // Installs the plan in this station: while the returned scope lives, the file
  // operations of this station, working on this thread, meet the plan. Another
  // station worked on the same thread meanwhile takes its turn().
  [[nodiscard]] runtime::StationFileFaults installFaults(runtime::FileFaults& plan) {
    plan_ = &plan;
    return runtime::StationFileFaults(plan_);
  }
  // This station's turn on the thread (its own thread, or the test's between another
  // station's steps): while the scope lives, file operations meet this station's plan,
  // or none when it has none.
  [[nodiscard]] runtime::StationFileFaults turn() const { return runtime::StationFileFaults(plan_); }

 private:
  runtime::FileFaults* plan_ = nullptr;
};

struct StationOptions {
  std::int32_t day = testToday();
  double secondsOfDay = 23 * 3600.0;
  // Empty: a fresh directory of the station's own, its drive C:. Else the station
  // stands in this directory as its current one, drive C: being the host's root, as
  // the desk started there stands.
  fs::path standIn;
  bool brightColors = true;  // the bright scheme in the colour variables
  bool recordRow24 = false;  // row 24 at every wait, in row24
};

class Station : public StationFaults {
 public:
  // A station in a fresh directory of its own (drive C:), on the given day and time
  // (the test calendar's day, 23:00:00, unless told).
  explicit Station(std::int32_t julian = testToday(), double secondsOfDay = 23 * 3600.0)
      : Station(StationOptions{julian, secondsOfDay}) {}
  explicit Station(const StationOptions& o) {
    if (o.standIn.empty()) own_.emplace();
    dir.path = own_ ? own_->path : o.standIn;
    clock = &runtime::installTestClock(s, o.day, o.secondsOfDay);
    if (own_) {
      EXPECT_TRUE(s.files().mapDrive('C', dir.path.string()).ok());
    } else if (!s.files().chdir(dosPathOf(dir.path.string()))) {
      throw std::runtime_error("cannot stand in " + dir.path.string());
    }
    if (o.brightColors) setBrightColors(s);
    recordRow24_ = o.recordRow24;
    driver.onWait([this] { atWait(); });
  }
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // The desk this station runs: a fresh one of its own (attached at the first call)
  // unless runDesk() gave it another, so a test's fakes and hooks never reach another
  // test's stations.
  desk::Desk& desk() {
    if (!desk_) runDesk(std::make_shared<desk::Desk>());
    return *desk_;
  }
  void runDesk(std::shared_ptr<desk::Desk> d) {
    desk_ = std::move(d);
    desk::attachDesk(s, desk_);
  }

  // A row of the session's screen as it stands now (code page 437).
  std::string row(int r) { return s.screen().text(r); }
  std::string at(int r, int c, int len) { return s.screen().text(r, c, len); }

  // The test's own step at each wait of the program, after the script's key (an
  // empty function: none). Replaces the step before, and takes the waits back from
  // a hook the test set on the driver itself.
  void onWait(std::function<void()> step) {
    step_ = std::move(step);
    driver.onWait([this] { atWait(); });
  }

  // The script: keys typed one at each wait, after those already scripted.
  void keys(std::initializer_list<int> k) { script.insert(script.end(), k); }
  void text(const std::string& t) {
    for (unsigned char c : t) script.push_back(c);
  }
  void pass(int n = 1) { script.insert(script.end(), static_cast<std::size_t>(n), kPass); }
  // Every scripted key was read.
  bool allRead() const { return script.empty(); }
  std::deque<int> script;  // the keys still to type, kPass for a wait without one

  // How many of the recorded rows 24 hold the text.
  int countRow24(const std::string& t) const {
    int n = 0;
    for (const std::string& r : row24) n += r.find(t) != std::string::npos;
    return n;
  }

  // From here the errors that reach the handler are kept in `errors` (description,
  // operation, detail) and answered with the default action.
  void collectErrors() {
    s.setErrorHandler([this](runtime::Session&, const runtime::ErrorDescription& e) {
      errors.push_back(e.description + " (" + e.operation + ") " + e.detail);
      return runtime::ErrorAction::Default;
    });
  }

 private:
  std::optional<TempDir> own_;  // before the session, so that the directory goes after it

 public:
  Directory dir;  // the station's directory (its drive C:, or where it stands)
  runtime::Session s;
  runtime::ScreenDriver driver{s};
  runtime::TestClock* clock = nullptr;
  std::vector<std::string> row24;   // row 24 at every wait, when recorded
  std::vector<std::string> errors;  // errors that reached the handler, when collected

 private:
  void atWait() {
    if (recordRow24_) row24.push_back(driver.trimmedRow(24));
    if (std::getenv("VIRIVU_DUMP"))
      for (int r = 0; r < 25; ++r) std::fprintf(stderr, "%2d|%s|\n", r, row(r).c_str());
    if (!script.empty()) {
      const int k = script.front();
      script.pop_front();
      if (k != kPass) driver.type(k);
    }
    if (step_) step_();
  }

  bool recordRow24_ = false;
  std::function<void()> step_;
  std::shared_ptr<desk::Desk> desk_;
};

class SideStation : public StationFaults {
 public:
  // A session whose drive C: is the installation; with `screen` a headless screen
  // and keyboard too, for the procedures that draw.
  explicit SideStation(const fs::path& installation, bool screen = false) : dir(installation) {
    EXPECT_TRUE(s.files().mapDrive('C', dir.string()).ok());
    if (screen) driver.emplace(s);
  }
  ~SideStation() { data::closeAll(s); }
  SideStation(const SideStation&) = delete;
  SideStation& operator=(const SideStation&) = delete;

  // Opens a table (its .DBF) in an area as the desk's own areas hold it: shared,
  // with every index of it the catalogue names that is there.
  void open(int area, const std::string& table) {
    std::vector<std::string> indexes;
    if (const data::TableSpec* spec = data::findTable(table))
      for (const data::IndexSpec& x : spec->indexes)
        if (fs::exists(dir / (std::string(x.file) + ".NTX")))
          indexes.push_back(std::string(x.file) + ".NTX");
    open(area, table, indexes);
  }
  // Opens a table shared in an area with exactly these indexes (none: the table alone).
  void open(int area, const std::string& table, const std::vector<std::string>& indexes) {
    data::selectArea(s, area);
    ASSERT_TRUE(data::openTable(s, table + ".DBF", false)) << table;
    for (const std::string& ntx : indexes) ASSERT_TRUE(data::setIndex(s, ntx)) << ntx;
  }
  // The operator the station works as (the public THEUSER).
  void asOperator(const std::string& name) {
    s.memvars().declarePublic("THEUSER");
    s.memvars().assign("THEUSER", runtime::Value::str(name));
  }

  fs::path dir;
  runtime::Session s;
  std::optional<runtime::ScreenDriver> driver;
};

// A record of a table: field name to value.
using Row = std::map<std::string, runtime::Value>;
// A row with this entry is marked deleted (fillTable); readTable gives every row
// "_DELETED".
inline const std::string kDeleted = "*";

// Every record of a table (deleted ones too, with "_DELETED" true) of the
// installation in `dir`.
inline std::vector<Row> readTable(const fs::path& dir, const std::string& table) {
  SideStation side(dir);
  runtime::Session& s = side.s;
  std::vector<Row> rows;
  data::selectArea(s, 1);
  // LOG.DBF, not the drop directory LOG beside it.
  std::string file = table.find('.') == std::string::npos ? table + ".DBF" : table;
  if (!data::openTable(s, file, false)) {
    ADD_FAILURE() << "cannot open " << table;
    return rows;
  }
  const std::vector<std::string> names = data::fieldNames(s);
  std::uint32_t n = data::recordCount(s);
  for (std::uint32_t r = 1; r <= n; ++r) {
    runtime::DBGOTO(s, r);
    Row row;
    for (const std::string& f : names) row[f] = *data::fieldValue(s, f);
    row["_DELETED"] = runtime::Value::logical(data::deleted(s));
    rows.push_back(std::move(row));
  }
  return rows;
}

// Empties a table of the installation and gives it these records.
inline void fillTable(const fs::path& dir, const std::string& table, const std::vector<Row>& rows) {
  SideStation side(dir);
  runtime::Session& s = side.s;
  data::selectArea(s, 1);
  ASSERT_TRUE(data::openTable(s, table + ".DBF", true)) << table;
  ASSERT_TRUE(runtime::__DBZAP(s));
  for (const Row& r : rows) {
    ASSERT_TRUE(data::appendBlank(s));
    for (const auto& [name, v] : r) {
      if (name == kDeleted) {
        runtime::DBDELETE(s);
        continue;
      }
      ASSERT_TRUE(data::putField(s, name, v)) << name;
    }
    data::unlock(s);
  }
}

inline std::string rtrim(std::string t) {
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}
// A field of a row read back: text without trailing blanks ("" if not text), number
// (-1 if not a number), logical (false if not one).
inline std::string text(const Row& r, const std::string& f) {
  auto it = r.find(f);
  return it != r.end() && it->second.isStr() ? rtrim(it->second.asStr()) : std::string();
}
inline double number(const Row& r, const std::string& f) {
  auto it = r.find(f);
  return it != r.end() && it->second.isNum() ? it->second.asNum() : -1;
}
inline bool flag(const Row& r, const std::string& f) {
  auto it = r.find(f);
  return it != r.end() && it->second.isLogical() && it->second.asLogical();
}

// Runs body(i) in `n` forked stations at once (each waits for the others at a pipe,
// after `prepare` when given); every child must exit 0.
inline void inStations(int n, const std::function<int(int)>& body,
                       const std::function<int(int)>& prepare = {}) {
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> kids;
  for (int i = 0; i < n; ++i) {
    pid_t p = fork();
    ASSERT_GE(p, 0);
    if (p == 0) {
      close(go[1]);
      if (prepare)
        if (int rc = prepare(i)) _exit(rc);
      char c;
      if (read(go[0], &c, 1) != 0) _exit(3);  // the start: the parent closes its end
      _exit(body(i));
    }
    kids.push_back(p);
  }
  if (prepare) usleep(100 * 1000);  // every station at the pipe, its choice made
  close(go[0]);
  close(go[1]);
  for (pid_t p : kids) {
    int st = 0;
    ASSERT_EQ(waitpid(p, &st, 0), p);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "station exit " << st;
  }
}

}  // namespace virivu::testing
