// The table browser, the field lister, the structure editor and the file tools.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/desk_build.h"
#include "dbtools/dbtools.h"
#include "dbtools_support.h"
#include "desk/vars.h"
#include "runtime/keys/key_codes.h"

using namespace virivu;
using namespace virivu::runtime;
using virivu::testing::ToolStation;

namespace {

// NAME is 8 wide and QTY 3, and the listings expected below are spaced by these widths.
const std::vector<FieldDef> kPeople = {{"NAME", 'C', 8}, {"QTY", 'N', 3}};

// Record i holds the name "Pi" and the quantity i, so a result such as "P20" also tells which
// record it came from.
void people(ToolStation& st, int n = 3) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 1; i <= n; ++i) rows.push_back({"P" + std::to_string(i), std::to_string(i)});
  st.table("PEOPLE.DBF", kPeople, rows);
}

// Counts over the tones the session's screen holds so far, and compares the pitch exactly, so `hz`
// must be the very number the tool sounds.
int tonesOf(ToolStation& st, double hz) {
  const auto& t = st.s.screen().tones();
  return static_cast<int>(std::count_if(t.begin(), t.end(), [hz](const Tone& x) { return x.hz == hz; }));
}

// Runs the script, keeping the screen as it was at the first wait with no key left;
// `last` (when not 0) is typed then.
std::vector<std::string> screenAtEnd(ToolStation& st, const std::function<void()>& tool, int last = 0) {
  std::vector<std::string> rows;
  st.driver.onWait([&] {
    if (!st.script.empty()) {
      const int k = st.script.front();
      st.script.pop_front();
      if (k != virivu::testing::kPass) st.driver.type(k);
      return;
    }
    if (!rows.empty()) return;
    for (int r = 0; r < 25; ++r) rows.push_back(st.row(r));
    if (last) st.driver.type(last);
  });
  tool();
  return rows;
}

}  // namespace

TEST(DbToolBrowse, TheFindKeyIsShownOnlyWithAnIndexAndCtrlUMarksAndRecalls) {
  for (bool indexed : {false, true}) {
    ToolStation st;
    people(st);
    if (indexed) {
      data::selectArea(st.s, 1);
      ASSERT_TRUE(data::openTable(st.s, "PEOPLE", true));
      ASSERT_TRUE(DBCREATEIN(st.s, "PEOPLE.NTX", "NAME"));
      data::closeAll(st.s);
    }
    st.text("PEOPLE");
    st.keys({key::kEnter, key::kCtrlU, key::kDown, key::kCtrlU, key::kUp, key::kCtrlU});
    auto rows = screenAtEnd(
        st, [&] { dbtools::BROWSEIT(st.s); }, key::kEsc);
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[1].substr(31, 17), "[ BROWSE PEOPLE ]");
    const std::string legend = " Esc(EXIT)   Ctrl N(ADD)   Ctrl U(DELETE)   F2(EDIT)";
    EXPECT_EQ(rows[22].substr(1, legend.size() + 11),
              legend + (indexed ? "   F5(FIND)" : "           "));
    DBCLOSEALL(st.s);
    // Record 1 marked and recalled again, record 2 marked.
    EXPECT_EQ(st.records("PEOPLE"), (std::vector<std::string>{" P1|1", "*P2|2", " P3|3"})) << indexed;
  }
}

TEST(DbToolList, AllFirstListsTheRecordNumberAndEveryFieldAndATwiceChosenFieldSounds) {
  ToolStation st;
  people(st, 2);
  // NAME twice (three tones, nothing changes), then Esc: the listing of NAME alone.
  st.text("PEOPLE");
  // The first two Enters end the table name and an empty filter. Two Downs lead from ALL to NAME,
  // the next two Enters choose it twice, and Esc ends the choice.
  st.keys({key::kEnter, key::kEnter, key::kDown, key::kDown, key::kEnter, key::kEnter, key::kEsc});
  st.text("F");
  st.text("NAMES");
  st.keys({key::kEnter});
  dbtools::PROCLIST(st.s);
  EXPECT_TRUE(st.allRead());
  EXPECT_EQ(tonesOf(st, 212) + tonesOf(st, 722) + tonesOf(st, 1212), 3);
  // A record line puts two spaces after each field, the last one too, so P1 takes 8 + 2 = 10
  // columns. The heading line ends at the field's own width.
  EXPECT_EQ(st.dir.read("NAMES.TXT"), "NAME    \r\n\r\nP1        \r\nP2        \r\n");
  // ALL first: the listing starts at once with RECNO() and every field, to the
  // report printer's port mapped to a file.
  desk::setVar(st.s, "D_PORT", Value::str("1"));
  desk::setVar(st.s, "D_LPT1", Value::str("file:PRN.TXT"));
  st.text("PEOPLE");
  // The third Enter takes ALL, where the cursor starts. No Esc follows, because ALL ends the
  // choice by itself.
  st.keys({key::kEnter, key::kEnter, key::kEnter});
  st.text("P");
  dbtools::PROCLIST(st.s);
  EXPECT_TRUE(st.allRead());
  EXPECT_EQ(st.dir.read("PRN.TXT"),
            "RECNO()  NAME      QTY\r\n\r\n      1  P1          1  \r\n      2  P2          2  \r\n");
}

TEST(DbToolList, AListToTheScreenPausesAfterEveryTwentyTwoLines) {
  ToolStation st;
  people(st, 30);
  st.text("PEOPLE");
  st.keys({key::kEnter, key::kEnter, key::kDown, key::kDown, key::kEnter, key::kEsc});
  st.text("S");
  std::vector<std::string> pauses;
  st.driver.onWait([&] {
    // The pauses come when the script may already be used up, so the row is noted before the
    // return for an empty script.
    if (st.row(24).find("Press any key") != std::string::npos) pauses.push_back(st.row(21));
    if (st.script.empty()) return;
    const int k = st.script.front();
    st.script.pop_front();
    st.driver.type(k);
  });
  dbtools::PROCLIST(st.s);
  // Heading, empty line and 20 records, then the other 10 and the end.
  ASSERT_EQ(pauses.size(), 2u);
  // The first page has 2 + 20 = 22 lines on rows 0 to 21, so row 21 shows the twentieth record.
  EXPECT_EQ(pauses[0].substr(0, 10), "P20       ");
}

TEST(DbToolStructure, TypeLSetsItsWidthAndDecimalsThatDoNotFitAreRefused) {
  ToolStation st;
  st.text("MADE");
  st.keys({key::kEnter, key::kEnter});
  st.text("OK");
  st.keys({key::kEnter, key::kEnter});
  st.text("L");  // width 1, on to the next row's name
  st.keys({key::kEnter, key::kEnter});
  st.text("AMOUNT");
  st.keys({key::kEnter, key::kEnter});
  st.text("N");
  st.keys({key::kEnter, key::kEnter});
  st.text("3");
  st.keys({key::kEnter, key::kEnter});
  st.text("2");  // 2 >= 3 - 1: refused
  st.keys({key::kEnter, key::kCtrlY});
  st.text("1");
  st.keys({key::kEnter, key::kCtrlW});
  dbtools::FMAKEDB(st.s);
  EXPECT_TRUE(st.allRead());
  EXPECT_EQ(tonesOf(st, 232), 1);
  data::selectArea(st.s, 1);
  ASSERT_TRUE(data::openTable(st.s, "MADE", false));
  const auto& f = st.s.areas().current().table()->fields();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].name + f[0].type + std::to_string(f[0].len), "OKL1");
  EXPECT_EQ(f[1].name + f[1].type + std::to_string(f[1].len) + std::to_string(f[1].dec), "AMOUNTN31");
}

// The rows of a new table typed as an operator types them, and again with every key
// typed ahead at once: the editor's own moves (on to the width, on to the next row)
// come before the keys that wait, so each row holds what was typed on it.
TEST(DbToolStructure, EachRowHoldsWhatWasTypedOnItHoweverFastTheKeysCome) {
  for (bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "typed ahead" : "one key at a time");
    ToolStation st;
    st.text("MADE");
    st.keys({key::kEnter});
    auto cell = [&](const std::string& t) {
      st.keys({key::kEnter});
      st.text(t);
      st.keys({key::kEnter});
    };
    for (const char* c : {"AMT", "N", "8", "2"}) cell(c);
    for (const char* c : {"FLAG", "L"}) cell(c);  // the width is set, on to row 3
    for (const char* c : {"AMT2", "N", "8", "2"}) cell(c);
    st.keys({key::kCtrlW});
    std::deque<int> all;
    if (ahead) {
      all.swap(st.script);
      st.driver.onWait([&] {
        std::deque<int> now;
        now.swap(all);
        for (int k : now) st.driver.type(k);
      });
    }
    dbtools::FMAKEDB(st.s);
    EXPECT_TRUE(st.allRead());
    data::selectArea(st.s, 1);
    ASSERT_TRUE(data::openTable(st.s, "MADE", false));
    std::string fields;
    for (const auto& f : st.s.areas().current().table()->fields())
      fields += f.name + " " + f.type + " " + std::to_string(f.len) + " " + std::to_string(f.dec) + "; ";
    EXPECT_EQ(fields, "AMT N 8 2; FLAG L 1 0; AMT2 N 8 2; ");
    data::closeAll(st.s);
  }
}

TEST(DbToolStructure, EscInCreateLeavesNothingAndEscInModifyLeavesTheTable) {
  ToolStation st;
  st.text("NEVER");
  st.keys({key::kEnter, key::kEnter});
  st.text("A");
  st.keys({key::kEnter, key::kEsc});
  dbtools::FMAKEDB(st.s);
  EXPECT_TRUE(st.allRead());
  EXPECT_FALSE(st.dir.has("NEVER.DBF"));
  EXPECT_FALSE(st.dir.has("txxx.dbf"));
  people(st);
  const std::string before = st.dir.read("PEOPLE.DBF");
  st.text("PEOPLE");
  // Ctrl U takes the first field out of the editor's list only. Esc drops that change, so the file
  // must be the same byte for byte.
  st.keys({key::kEnter, key::kCtrlU, key::kEsc});
  dbtools::FMODYDB(st.s);
  EXPECT_TRUE(st.allRead());
  EXPECT_EQ(st.dir.read("PEOPLE.DBF"), before);
}

TEST(DbToolStructure, CtrlNOnRowTwoOfFiveInsertsABlankRowBeforeIt) {
  ToolStation st;
  st.table("FIVE.DBF", {{"A", 'C', 1}, {"B", 'C', 2}, {"C", 'C', 3}, {"D", 'C', 4}, {"E", 'C', 5}},
           {{"a", "bb", "ccc", "dddd", "eeeee"}});
  st.text("FIVE");
  st.keys({key::kEnter, key::kDown, key::kCtrlN, key::kEnter});
  st.text("NEW");
  st.keys({key::kEnter, key::kEnter});
  st.text("C");
  st.keys({key::kEnter, key::kEnter});
  st.text("6");
  st.keys({key::kEnter, key::kCtrlW});
  dbtools::FMODYDB(st.s);
  EXPECT_TRUE(st.allRead());
  data::selectArea(st.s, 1);
  ASSERT_TRUE(data::openTable(st.s, "FIVE", false));
  std::string names;
  for (const auto& f : st.s.areas().current().table()->fields()) names += f.name + " ";
  EXPECT_EQ(names, "A NEW B C D E ");
  data::closeAll(st.s);
  EXPECT_EQ(st.records("FIVE"), (std::vector<std::string>{" a||bb|ccc|dddd|eeeee"}));
}

TEST(DbToolStructure, ARebuildThatFailsLeavesTheOldTableAsItWas) {
  ToolStation st;
  // 12 fits into three digits but 123456 does not, so the second record makes the change fail. The
  // memo field brings in the DBT file, which must survive as well.
  st.table("WIDE.DBF", {{"NAME", 'C', 4}, {"BIG", 'N', 6}, {"NOTE", 'M', 10}},
           {{"a", "12", "first"}, {"b", "123456", "second"}});
  data::selectArea(st.s, 1);
  ASSERT_TRUE(data::openTable(st.s, "WIDE", true));
  ASSERT_TRUE(DBCREATEIN(st.s, "WIDE.NTX", "NAME"));
  data::closeAll(st.s);
  const std::string dbf = st.dir.read("WIDE.DBF"), dbt = st.dir.read("WIDE.DBT"),
                    ntx = st.dir.read("WIDE.NTX");
  // BIG narrowed to 3: 123456 no longer fits.
  st.text("WIDE");
  // Down goes to BIG, and two Rights pass from its name over the type to the width.
  st.keys({key::kEnter, key::kDown, key::kRight, key::kRight, key::kEnter});
  st.text("3");
  st.keys({key::kEnter, key::kCtrlW});
  st.pass(3);
  dbtools::FMODYDB(st.s);
  EXPECT_FALSE(st.errors.empty());
  EXPECT_EQ(st.dir.read("WIDE.DBF"), dbf);
  EXPECT_EQ(st.dir.read("WIDE.DBT"), dbt);
  EXPECT_FALSE(st.dir.has("XXXX.DBF"));
  EXPECT_FALSE(st.dir.has("XXXX.DBT"));
  // The same change to a width that fits goes through; the index is not rebuilt.
  st.errors.clear();
  // Keys or passes left from the failed run would otherwise be fed to the next one.
  st.script.clear();
  st.text("WIDE");
  st.keys({key::kEnter, key::kDown, key::kRight, key::kRight, key::kEnter});
  st.text("7");
  st.keys({key::kEnter, key::kCtrlW});
  dbtools::FMODYDB(st.s);
  EXPECT_TRUE(st.errors.empty()) << st.errors.front();
  EXPECT_EQ(st.records("WIDE"), (std::vector<std::string>{" a|12|first", " b|123456|second"}));
  // The index is on NAME, which this change does not touch, and its file must keep the same bytes.
  EXPECT_EQ(st.dir.read("WIDE.NTX"), ntx);
  EXPECT_FALSE(st.dir.has("XXXO.DBF"));
}

TEST(DbToolFiles, RunEraseEditAndType) {
  ToolStation st;
  // A command runs in the station's directory; one beginning with "command" (in any
  // case) comes back without the pause.
  st.text("echo ran > RAN.TXT");
  st.keys({key::kEnter});
  // The pass answers the wait after the command. The second command gets none, and the check that
  // the script is used up still has to hold.
  st.pass(1);
  dbtools::FRUN(st.s);
  EXPECT_TRUE(st.allRead());
  EXPECT_EQ(st.dir.read("RAN.TXT"), "ran\n");
  st.text("command -v true > /dev/null");
  st.keys({key::kEnter});
  dbtools::FRUN(st.s);
  EXPECT_TRUE(st.allRead());
  // Erase by name, and from the picker (RAN.TXT is the only file left after OLD.TXT).
  st.dir.write("OLD.TXT", "x");
  st.text("OLD.TXT");
  st.keys({key::kEnter});
  dbtools::F_ERASE(st.s);
  EXPECT_FALSE(st.dir.has("OLD.TXT"));
  // Enter on an empty name opens the picker, and the second Enter takes the file offered there.
  st.keys({key::kEnter, key::kEnter});
  dbtools::F_ERASE(st.s);
  EXPECT_FALSE(st.dir.has("RAN.TXT"));
  // The editor writes what was saved; a file over 32,000 bytes is not opened.
  st.dir.write("NOTE.TXT", "one\r\n");
  st.text("NOTE.TXT");
  // Ctrl PgDn goes to the end of the text, so "two" lands after the existing line end. The editor
  // adds none of its own on saving.
  st.keys({key::kEnter, key::kCtrlPgDn});
  st.text("two");
  st.keys({key::kCtrlW});
  dbtools::EDITOR(st.s);
  EXPECT_TRUE(st.allRead());
  EXPECT_EQ(st.dir.read("NOTE.TXT"), "one\r\ntwo");
  // One byte over the limit. The script holds only the name and Enter, so an editor that opened
  // would find no keys to work with.
  st.dir.write("BIG.TXT", std::string(32001, 'x'));
  st.text("BIG.TXT");
  st.keys({key::kEnter});
  dbtools::EDITOR(st.s);
  EXPECT_TRUE(st.allRead());
  EXPECT_EQ(st.dir.read("BIG.TXT").size(), 32001u);
  // Type to the screen: the text shows, then the prompt.
  st.dir.write("SHOW.TXT", "first line\r\nsecond line\r\n");
  st.text("SHOW.TXT");
  st.keys({key::kEnter, key::kEnter});
  auto rows = screenAtEnd(st, [&] { dbtools::FTYPEIT(st.s); });
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[0].substr(0, 10), "first line");
  EXPECT_EQ(rows[1].substr(0, 11), "second line");
  // The text takes rows 0 and 1, and the prompt stands two rows below its last line.
  EXPECT_EQ(rows[3].substr(0, 13), "Press any key");
}

TEST(DbToolFiles, F2InTheEditorMergesAFileAndEscStillAbortsAfterIt) {
  ToolStation st;
  auto d = std::make_shared<desk::Desk>();
  app::buildDesk(*d);
  desk::attachDesk(st.s, d);
  st.dir.write("NOTE.TXT", "one\r\n");
  st.dir.write("ADD.TXT", "added");
  // F2 at the end of the text, the file's name: its text is typed in; Ctrl W saves.
  st.text("NOTE.TXT");
  st.keys({key::kEnter, key::kCtrlPgDn, key::kF2});
  st.text("ADD.TXT");
  st.keys({key::kEnter, key::kCtrlW});
  dbtools::EDITOR(st.s);
  EXPECT_TRUE(st.allRead());
  EXPECT_EQ(st.dir.read("NOTE.TXT"), "one\r\nadded");
  // After an import Esc is the editor's abort again, and F2 imports again.
  st.text("NOTE.TXT");
  st.keys({key::kEnter, key::kF2});
  st.text("ADD.TXT");
  st.keys({key::kEnter, key::kF2});
  st.text("ADD.TXT");
  st.keys({key::kEnter, key::kEsc});
  dbtools::EDITOR(st.s);
  EXPECT_TRUE(st.allRead());
  EXPECT_EQ(st.dir.read("NOTE.TXT"), "one\r\nadded");
  EXPECT_TRUE(st.errors.empty());
}
