// The database tools end to end: a table made with the structure editor, filled in
// the table browser (added records, an in-place edit, a memo), restructured with a
// field removed, listed to a file, and read back by an independent reader.
#include <gtest/gtest.h>

#include "dbtools/dbtools.h"
#include "dbtools_support.h"
#include "runtime/keys/key_codes.h"

using namespace virivu;
using namespace virivu::runtime;
using virivu::testing::ToolStation;

namespace {

const std::string kReader = std::string(VIRIVU_SOURCE_DIR) + "/tests/compat/table_dbf_read.py";

// The structure editor's keys for one row: name, type and (unless the type sets it)
// the width and decimals, ending on the next row.
void row(ToolStation& st, const std::string& name, char type, const std::string& width = "",
         const std::string& dec = "") {
  st.keys({key::kEnter});
  st.text(name);
  st.keys({key::kEnter, key::kEnter});
  st.text(std::string(1, type));
  st.keys({key::kEnter});  // a full cell is left with Enter too
  if (!width.empty()) {
    st.keys({key::kEnter});
    st.text(width);
    st.keys({key::kEnter});
  }
  if (!dec.empty()) {
    st.keys({key::kEnter});
    st.text(dec);
    st.keys({key::kEnter});
  }
}

}  // namespace

TEST(DbToolsRoundTrip, CreatedFilledRestructuredAndListedReadsWithDbfread) {
  std::string out;
  if (!virivu::testing::run("/usr/bin/python3 -c 'import dbfread'", out))
    GTEST_SKIP() << "python3-dbfread is not installed";
  ToolStation st;
  Session& s = st.s;

  // Create: PEOPLE with NAME C 20, AGE N 3, NOTE M, BORN D.
  st.text("PEOPLE");
  st.keys({key::kEnter});
  row(st, "NAME", 'C', "20");
  row(st, "AGE", 'N', "3", "0");
  row(st, "NOTE", 'M');
  row(st, "BORN", 'D');
  st.keys({key::kCtrlW});
  dbtools::FMAKEDB(s);
  EXPECT_TRUE(st.allRead());
  ASSERT_TRUE(st.dir.has("PEOPLE.DBF"));
  EXPECT_FALSE(st.dir.has("txxx.dbf"));
  {
    data::selectArea(s, 1);
    ASSERT_TRUE(data::openTable(s, "PEOPLE", false));
    const auto& f = s.areas().current().table()->fields();
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0].name + f[0].type + std::to_string(f[0].len), "NAMEC20");
    EXPECT_EQ(f[1].name + f[1].type + std::to_string(f[1].len) + std::to_string(f[1].dec), "AGEN30");
    EXPECT_EQ(f[2].name + f[2].type + std::to_string(f[2].len), "NOTEM10");
    EXPECT_EQ(f[3].name + f[3].type + std::to_string(f[3].len), "BORND8");
    data::closeArea(s);
  }

  // Browse: two records added in the record editor, the second one's name typed over
  // in place, a memo written in place on the first.
  st.text("PEOPLE");
  st.keys({key::kEnter});
  st.keys({key::kCtrlN});
  st.text("SMITH");
  st.keys({key::kEnter});
  st.text("42");
  st.keys({key::kEnter});
  st.text("010290");
  st.keys({key::kCtrlN});
  st.text("JONES");
  st.keys({key::kEnter});
  st.text("7");
  st.keys({key::kEnter});
  st.text("123185");
  st.text("BROWN");  // a data key starts the edit in place; the buffer begins with it
  st.keys({key::kEnter});
  st.keys({key::kUp, key::kRight, key::kEnter});
  st.text("likes tea");
  st.keys({key::kCtrlW, key::kEsc});
  dbtools::BROWSEIT(s);
  EXPECT_TRUE(st.allRead());
  DBCLOSEALL(s);
  EXPECT_EQ(st.records("PEOPLE"),
            (std::vector<std::string>{" SMITH|42|likes tea|19900102", " BROWN|7||19851231"}));

  // Modify: AGE (row 2) removed.
  st.text("PEOPLE");
  st.keys({key::kEnter, key::kDown, key::kCtrlU, key::kCtrlW});
  dbtools::FMODYDB(s);
  EXPECT_TRUE(st.allRead());
  DBCLOSEALL(s);
  EXPECT_FALSE(st.dir.has("XXXX.DBF"));
  EXPECT_FALSE(st.dir.has("XXXO.DBF"));
  EXPECT_EQ(st.records("PEOPLE"),
            (std::vector<std::string>{" SMITH|likes tea|19900102", " BROWN||19851231"}));

  // List: NAME and BORN to the file LIST (".TXT" added).
  st.text("PEOPLE");
  st.keys({key::kEnter, key::kEnter});  // the name, then an empty filter
  st.keys({key::kDown, key::kDown, key::kEnter, key::kDown, key::kDown, key::kEnter, key::kEsc});
  st.text("F");
  st.text("LIST");
  st.keys({key::kEnter});
  dbtools::PROCLIST(s);
  EXPECT_TRUE(st.allRead());
  EXPECT_EQ(st.dir.read("LIST.TXT"),
            "NAME                  BORN    \r\n\r\n"
            "SMITH                 01/02/90  \r\n"
            "BROWN                 12/31/85  \r\n");
  EXPECT_TRUE(st.errors.empty()) << st.errors.front();

  ASSERT_TRUE(virivu::testing::run(
      "/usr/bin/python3 " + kReader + " dbfread " + (st.dir.path / "PEOPLE.DBF").string(), out))
      << out;
  EXPECT_EQ(out,
            "L\x1fSMITH\x1flikes tea\x1f"
            "19900102\nL\x1f"
            "BROWN\x1f\x1f"
            "19851231\n");
}
