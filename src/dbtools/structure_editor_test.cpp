// A structure change never begins beside one another station left that cannot be
// finished now: that change's note and its two tables (the old one moved aside, the
// rebuilt one not yet in its place) are all that is left of its table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dbtools/dbtools.h"
#include "runtime/files/files.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/dbf_file.h"
#include "runtime/term/screen_driver.h"
#include "runtime/value/date.h"
#include "support/temp_dir.h"

namespace virivu::dbtools {
namespace {

namespace fs = std::filesystem;
using runtime::Session;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void makeTable(const std::string& host, const std::string& value) {
  ASSERT_TRUE(
      runtime::DbfFile::create(host, {{"NAME", 'C', 8}}, runtime::julianFromYmd(2026, 12, 1)).ok());
  Session s;
  ASSERT_TRUE(runtime::DBUSEAREA(s, false, "", host, "", false));
  ASSERT_TRUE(runtime::DBAPPEND(s));
  ASSERT_TRUE(runtime::fieldPut(s, "NAME", runtime::Value::str(value)));
  runtime::DBCLOSEAREA(s);
}

TEST(StructureChange, NoChangeBeginsBesideOneThatCannotBeFinished) {
  virivu::testing::TempDir dir;
  // WIDE's change, left by a station that is gone: its old table moved aside
  // (XXXO), its rebuilt one (XXXX) not yet in its place, where something stands
  // that a table cannot be renamed onto.
  makeTable(dir / "XXXO.DBF", "old");
  makeTable(dir / "XXXX.DBF", "new");
  fs::create_directories(dir.path / "WIDE.DBF" / "held");
  {
    std::ofstream note(dir / "TABLSWAP.~", std::ios::binary);
    std::string t = "PHASE=SWAP\nTABLE=WIDE\nREBUILT=XXXX\nASIDE=XXXO\nMEMO=1\nEND=1\n";
    t.resize(512, ' ');
    note << t;
  }
  const std::string old = slurp(dir / "XXXO.DBF"), rebuilt = slurp(dir / "XXXX.DBF"),
                    note = slurp(dir / "TABLSWAP.~");

  Session s;
  runtime::ScreenDriver driver{s};
  std::string notice;  // row 24 while the station waits
  driver.onWait([&] { notice += s.screen().text(24); });
  ASSERT_TRUE(s.files().mapDrive('C', dir.path.string()).ok());
  s.setErrorHandler(
      [](Session&, const runtime::ErrorDescription&) { return runtime::ErrorAction::Default; });
  // Another table's change, its structure table made as the editor makes it.
  makeTable(dir / "OTHER.DBF", "other");
  const std::string other = slurp(dir / "OTHER.DBF");
  ASSERT_TRUE(runtime::DBUSEAREA(s, false, "", "OTHER", "", false));
  ASSERT_TRUE(runtime::__DBCOPYXSTRUCT(s, "xxx"));
  runtime::DBCLOSEAREA(s);
  ASSERT_TRUE(runtime::DBUSEAREA(s, false, "", "xxx", "XXX", false));

  rebuildTable(s, "OTHER.DBF");

  EXPECT_EQ(slurp(dir / "XXXO.DBF"), old) << "WIDE's old table";
  EXPECT_EQ(slurp(dir / "XXXX.DBF"), rebuilt) << "WIDE's rebuilt table";
  EXPECT_EQ(slurp(dir / "TABLSWAP.~"), note) << "WIDE's change, for the next station";
  EXPECT_EQ(slurp(dir / "OTHER.DBF"), other);
  EXPECT_NE(notice.find("The structure of OTHER.DBF was not changed"), std::string::npos) << notice;
}

}  // namespace
}  // namespace virivu::dbtools
