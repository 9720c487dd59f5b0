// A structure change killed before each of its file changes in turn (every write,
// sync and rename), then another station starting: every table of the installation
// is there, the changed table whole with all its records and notes (old structure or
// new), and no work file is left.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include "support/station.h"

#include <filesystem>
#include <map>
#include <string>

#include "data/catalogue.h"
#include "data/table_swap.h"
#include "data/workarea_ops.h"
#include "dbtools/dbtools.h"
#include "runtime/files/files.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/table_check.h"
#include "runtime/table/work_area.h"
#include "runtime/term/screen_driver.h"
#include "runtime/value/text.h"
#include "setup/installation.h"
#include "support/kill_at.h"
#include "support/temp_dir.h"

using namespace virivu;
using namespace virivu::runtime;
namespace fs = std::filesystem;

namespace {

using Notes = std::map<std::string, std::string>;  // PIN -> NOTES

// Fills notes with what a second station reads back after the first has closed its tables, so
// later comparisons are against stored values and not the typed ones. A failed ASSERT here only
// leaves this function; the caller's check for three notes stops the test then.
void makeInstallation(const fs::path& dir, Notes& notes) {
  setup::SetupOptions o;
  o.pins = 5;
  ASSERT_TRUE(setup::makeInstallation(dir.string(), o).ok());
  virivu::testing::SideStation side(dir);
  Session& s = side.s;
  data::selectArea(s, 1);
  ASSERT_TRUE(data::openTable(s, "PINMEMO.DBF", true));
  for (int i = 1; i <= 3; ++i) {
    std::string pin = "3019100600" + std::to_string(i);
    // Each note has its own length and letter, so a swapped or cut note shows: i = 1 gives 300 'b'
    // plus 13 characters, 313 in all, and i = 3 gives 900 'd' plus 13, 913.
    std::string note = std::string(300 * i, char('a' + i)) + "\r\ncalled back";
    ASSERT_TRUE(data::appendBlank(s));
    data::putField(s, "PIN", Value::str(pin));
    data::putField(s, "NOTES", Value::str(note));
    data::unlock(s);
  }
  data::closeAll(s);
  virivu::testing::SideStation rSide(dir);
  Session& r = rSide.s;
  data::selectArea(r, 1);
  ASSERT_TRUE(data::openTable(r, "PINMEMO.DBF", false));
  for (std::uint32_t k = 1; k <= data::recordCount(r); ++k) {
    DBGOTO(r, k);
    notes[rtrimmed(data::textOf(r, "PIN"))] = data::textOf(r, "NOTES");
  }
  data::closeAll(r);
}

// The operator's change of PINMEMO: a field EXTRA added after the others.
void change(const fs::path& dir) {
  Session s;
  ScreenDriver driver{s};
  // Failures leave through _exit with a code the caller sees in the run's status: 5 for the drive,
  // 6 for a table step.
  if (!s.files().mapDrive('C', dir.string()).ok()) _exit(5);
  data::selectArea(s, 1);
  if (!data::openTable(s, "PINMEMO.DBF", true)) _exit(6);
  // Writes the table's structure out as records, one per field, so appending a record to xxx adds
  // a field to the structure.
  if (!__DBCOPYXSTRUCT(s, "xxx")) _exit(6);
  DBCLOSEAREA(s);
  if (!DBUSEAREA(s, false, "", "xxx", "XXX", false)) _exit(6);
  DBAPPEND(s);
  fieldPut(s, "FIELD_NAME", Value::str("EXTRA"));
  fieldPut(s, "FIELD_TYPE", Value::str("C"));
  fieldPut(s, "FIELD_LEN", Value::num(10));
  fieldPut(s, "FIELD_DEC", Value::num(0));
  DBCOMMIT(s);
  // No result is looked at here; the newStructure check after the uninterrupted run shows that the
  // rebuild took effect.
  dbtools::rebuildTable(s, "PINMEMO.DBF");
  data::closeAll(s);
}

struct Found {
  bool newStructure = false;
  std::vector<std::string> problems;
};

// What the next station finds once it has started (its start plays back notes).
Found afterStart(const fs::path& dir, const Notes& notes) {
  Found f;
  Session s;
  ScreenDriver driver{s};
  EXPECT_TRUE(s.files().mapDrive('C', dir.string()).ok());
  // Has to come before the checks below: they judge the installation after recovery, when a
  // missing table or a remaining work file counts as a problem.
  data::finishLeftTableSwaps(s);
  for (const data::TableSpec& t : data::catalogue()) {
    if (t.createdByDesk || std::string_view(t.name) == "colorset") continue;
    if (!fs::exists(dir / t.fileName())) f.problems.push_back(t.fileName() + " is missing");
  }
  for (const char* left : {"XXXX.DBF", "XXXX.DBT", "XXXO.DBF", "XXXO.DBT", "TABLSWAP.~"})
    if (fs::exists(dir / left)) f.problems.push_back(std::string(left) + " is left");
  data::selectArea(s, 1);
  if (!data::openTable(s, "PINMEMO.DBF", false)) {
    f.problems.push_back("PINMEMO.DBF does not open");
    // The remaining checks need PINMEMO as the current area, so they are skipped.
    return f;
  }
  f.newStructure = s.areas().current().fieldIndex("EXTRA") >= 0;
  CheckReport r = checkArea(s.areas().current());
  for (const std::string& p : r.problems) f.problems.push_back("PINMEMO: " + p);
  Notes now;
  for (std::uint32_t k = 1; k <= data::recordCount(s); ++k) {
    DBGOTO(s, k);
    now[rtrimmed(data::textOf(s, "PIN"))] = data::textOf(s, "NOTES");
  }
  // Both maps are ordered by PIN, so the order of records in the table does not matter, while a
  // lost, added or altered note does.
  if (now != notes) f.problems.push_back("PINMEMO's records or notes are not as they were");
  data::closeAll(s);
  return f;
}

}  // namespace

// One uninterrupted run counts the file changes; the change is then repeated once per count,
// killed one step later each time. With a count of 12, n runs from 1 to 12, each on its own copy
// of the pristine installation.
TEST(StructureChangeCrash, AChangeKilledBeforeAnyWriteOrRenameLeavesTheTableWhole) {
  virivu::testing::TempDir d;
  fs::path pristine = d.path / "pristine";
  fs::create_directories(pristine);
  Notes notes;
  makeInstallation(pristine, notes);
  ASSERT_EQ(notes.size(), 3u);

  fs::path counted = d.path / "counted";
  fs::copy(pristine, counted, fs::copy_options::recursive);
  // Kill point 0 lets the change run to its end and only counts.
  virivu::testing::KilledRun whole = virivu::testing::runKilledAt(
      0, [&] { change(counted); }, virivu::testing::KillAt::Counts::Changes);
  ASSERT_FALSE(whole.killed);
  ASSERT_TRUE(WIFEXITED(whole.status) && WEXITSTATUS(whole.status) == 0) << whole.status;
  // A count of zero would skip the loop below and pass without a single kill.
  ASSERT_GT(whole.counted, 10u);
  Found done = afterStart(counted, notes);
  EXPECT_TRUE(done.newStructure);
  for (const std::string& p : done.problems) ADD_FAILURE() << p;

  int broken = 0;
  for (std::uint64_t n = 1; n <= whole.counted; ++n) {
    SCOPED_TRACE("killed before change " + std::to_string(n) + " of " + std::to_string(whole.counted));
    fs::path at = d.path / ("at" + std::to_string(n));
    fs::copy(pristine, at, fs::copy_options::recursive);
    virivu::testing::KilledRun r = virivu::testing::runKilledAt(
        n, [&] { change(at); }, virivu::testing::KillAt::Counts::Changes);
    // Holds only if the change makes at least n file changes again, as it did in the counted run.
    ASSERT_TRUE(r.killed) << r.status;
    // Either structure is accepted here, so newStructure is not checked; only problems count.
    Found f = afterStart(at, notes);
    // Adds one per kill point, however many problems it has.
    broken += !f.problems.empty();
    for (const std::string& p : f.problems) ADD_FAILURE() << p;
    fs::remove_all(at);
  }
  EXPECT_EQ(broken, 0) << "of " << whole.counted;
}
