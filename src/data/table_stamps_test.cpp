// Table stamps: another program's change is seen only while no station has the table
// open, and the desk's own last close leaves nothing to see.
#include "data/table_stamps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "runtime/files/files.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/dbf_file.h"
#include "runtime/value/date.h"
#include "support/temp_dir.h"

using namespace virivu;
using namespace virivu::runtime;

namespace {

struct Station {
  Session s;
  explicit Station(const virivu::testing::TempDir& d) {
    EXPECT_TRUE(s.files().mapDrive('C', d.path.string()).ok());
  }
};

// What a spreadsheet saving the table does: the file rewritten, a record more.
void changeElsewhere(const virivu::testing::TempDir& d) {
  std::fstream f(d / "CAT1.DBF", std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(0, std::ios::end);
  f << " TONER" << std::string(24, ' ') << '\x1a';
}

}  // namespace

TEST(TableStamps, AChangeIsSeenOnlyWhileNoStationHasTheTableOpen) {
  virivu::testing::TempDir d;
  ASSERT_TRUE(
      DbfFile::create(d / "CAT1.DBF", {{"CATEGORY", 'C', 30}}, julianFromYmd(2026, 12, 21)).ok());
  Station a(d), b(d);
  const std::string table = "C:\\CAT1.DBF";
  // No stamp yet: taken as agreeing.
  EXPECT_FALSE(data::tableChangedElsewhere(a.s, table));
  data::stampTable(a.s, table);
  ASSERT_TRUE(d.has("CAT1.DBF-stamp"));
  EXPECT_FALSE(data::tableChangedElsewhere(a.s, table));

  // Station B has it open: its writes are the desk's own, nothing is judged or stamped.
  ASSERT_TRUE(DBUSEAREA(b.s, false, "", "C:\\CAT1.DBF", "", true));
  changeElsewhere(d);
  EXPECT_FALSE(data::tableChangedElsewhere(a.s, table));
  data::stampTable(a.s, table);
  DBCLOSEAREA(b.s);
  // Closed everywhere: the change is seen, until the stamp is written again.
  EXPECT_TRUE(data::tableChangedElsewhere(a.s, table));
  EXPECT_TRUE(data::tableChangedElsewhere(b.s, table));
  data::stampTable(b.s, table);
  EXPECT_FALSE(data::tableChangedElsewhere(a.s, table));

  // A stamp that cannot be read asks for a rebuild rather than hide one; a missing
  // table asks for nothing.
  std::ofstream(d / "CAT1.DBF-stamp") << "junk";
  EXPECT_TRUE(data::tableChangedElsewhere(a.s, table));
  EXPECT_FALSE(data::tableChangedElsewhere(a.s, "C:\\NONE.DBF"));
}
