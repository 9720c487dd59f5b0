// The tool menu and the table tools: the menu's entries, the database picker, the
// condition and key checks, delete and recall by condition, copy, append, index,
// sort, pack and zap.
#include <gtest/gtest.h>

#include <algorithm>

#include "dbtools/dbtools.h"
#include "dbtools_support.h"
#include "runtime/keys/key_codes.h"

using namespace virivu;
using namespace virivu::runtime;
using virivu::testing::ToolStation;

namespace {

// COST has two decimals, but records() casts numbers to long, so 99.99 reads back as 99 in the
// expectations below.
const std::vector<FieldDef> kParts = {{"CODE", 'C', 6}, {"COST", 'N', 7, 2}, {"QTY", 'N', 4}};

// PARTS: A1 150.00 3, B2 50.00 9, C3 250.00 1 (marked), D4 99.99 5.
void parts(ToolStation& st) {
  // table() closes its area when done, so a tool run after this starts with PARTS free, even for
  // an exclusive open.
  st.table("PARTS.DBF", kParts,
           {{"A1", "150", "3"}, {"B2", "50", "9"}, {"C3", "250", "1"}, {"D4", "99.99", "5"}},
           {false, false, true, false});
}

bool toneOf(ToolStation& st, double hz) {
  const auto& t = st.s.screen().tones();
  // The match is exact and covers the screen's whole tone list, so it tells that a tone sounded at
  // some point, not when or for which prompt.
  return std::any_of(t.begin(), t.end(), [hz](const Tone& x) { return x.hz == hz; });
}

}  // namespace

TEST(DbToolMenu, ReturnToMenuDoesNothingAndEscLeaves) {
  ToolStation st;
  std::vector<std::string> seen;
  // Entry 13 is 11 rows below entry 2, where the menu starts.
  for (int i = 0; i < 11; ++i) st.keys({key::kDown});
  // Had Enter on entry 13 left the menu, Esc would remain in the script and allRead() would fail;
  // that is how the test knows the menu came back.
  st.keys({key::kEnter, key::kEsc});
  dbtools::MISC(st.s);
  EXPECT_TRUE(st.allRead());
  // Entry n stands on row n + 3: entry 1 on row 4, entry 13 on row 16.
  EXPECT_EQ(st.row(2).substr(1, 20), "   MISC ROUTINES    ");
  EXPECT_EQ(st.row(4).substr(3, 17), "APPEND FROM      ");
  EXPECT_EQ(st.row(16).substr(3, 17), "RETURN TO MENU   ");
  EXPECT_EQ(st.row(22).substr(25, 37), "all records in the selected database!");
}

TEST(DbToolMenu, TheDesksNamesReachTheTools) {
  desk::Desk d;
  // The names are only looked up, never run, so this covers the registration and not what each
  // tool does.
  dbtools::addActions(d);
  for (const char* name :
       {"MISC", "BKDOOR", "FAPPEND", "BROWSEIT", "FCOPY2", "FMAKEDB", "FDELETE", "F_ERASE", "FINDEX",
        "PROCLIST", "PACKIT", "FMODYDB", "FRECALL", "FRUN", "EDITOR", "FSORT", "FTYPEIT", "FZAP"})
    EXPECT_NE(d.actions.find(name), nullptr) << name;
}

TEST(DbToolPicker, AnEmptyNameListsTheTablesAndEscEndsTheTool) {
  ToolStation st;
  // The first name is on row 7 and the box's bottom edge on row 22, which leaves at most 15 rows
  // for names; 17 tables are enough to overflow it.
  for (int i = 0; i < 17; ++i) st.table("T" + std::to_string(100 + i) + ".DBF", kParts, {});
  std::vector<std::string> picker;
  int waits = 0;
  // The first wait is the name prompt and the second the picker. Its rows are copied before Esc is
  // typed, and the empty() test keeps that first copy if the tool waits again.
  st.driver.onWait([&] {
    if (++waits == 1) return st.driver.type(key::kEnter);  // the empty name
    if (picker.empty())
      for (int r = 0; r < 25; ++r) picker.push_back(st.row(r));
    st.driver.type(key::kEsc);
  });
  dbtools::FDELETE(st.s);
  ASSERT_EQ(picker.size(), 25u);
  EXPECT_EQ(picker[4].substr(19, 19), "[ PICK A DATABASE ]");
  EXPECT_EQ(picker[5].substr(12, 37), "FILE NAME      SIZE         DATE USED");
  EXPECT_EQ(picker[7].substr(11, 16), "T100.DBF      \xB3 ");
  // 17 tables: the box ends at row 22 and says there are more.
  EXPECT_EQ(picker[22].substr(10, 1), "\xC0");
  EXPECT_EQ(picker[22].substr(51, 8), " More \x19 ");
  // Esc ended the tool: no condition was asked.
  EXPECT_EQ(st.s.areas().current().used(), false);
}

TEST(DbToolPicker, APickedTableIsTheOneTheToolWorksOn) {
  ToolStation st;
  parts(st);
  st.table("ZZZ.DBF", kParts, {});
  // Picker (PARTS first), then the condition.
  st.keys({key::kEnter, key::kEnter});
  // B2 (9) and D4 (5) meet the condition, A1 (3) does not, and C3 has its mark from parts(). ZZZ
  // has no records, so marks in PARTS show which table was picked.
  st.text("QTY > 4");
  st.keys({key::kEnter});
  st.pass(1);
  dbtools::FDELETE(st.s);
  EXPECT_TRUE(st.allRead());
  EXPECT_EQ(st.records("PARTS"),
            (std::vector<std::string>{" A1|150|3", "*B2|50|9", "*C3|250|1", "*D4|99|5"}));
}

TEST(DbToolConditions, ANonLogicalConditionStaysAndDeleteCountsOnlyUnmarked) {
  ToolStation st;
  parts(st);
  st.text("PARTS");
  st.keys({key::kEnter});
  st.text("PRICE > 100");  // no such field: refused, the cursor stays
  // Ctrl-Y clears the refused text; without it the next condition would be typed into what is left
  // of the old one.
  st.keys({key::kEnter, key::kCtrlY});
  st.text("COST > 100");
  st.keys({key::kEnter});
  std::string counted;
  // The callback feeds the script itself, one key per wait. A wait with the script empty means the
  // last answer has been taken, and row 21 then holds the tool's report.
  st.driver.onWait([&] {
    if (st.script.empty()) {
      counted = st.row(21);
      return;
    }
    const int k = st.script.front();
    st.script.pop_front();
    st.driver.type(k);
  });
  dbtools::FDELETE(st.s);
  EXPECT_TRUE(toneOf(st, 121));
  // A1 (150) is marked; C3 (250) was marked already and is not counted.
  EXPECT_EQ(counted.substr(5, 28), "Number of Records Deleted: 1");
  EXPECT_EQ(st.records("PARTS"),
            (std::vector<std::string>{"*A1|150|3", " B2|50|9", "*C3|250|1", " D4|99|5"}));
}

TEST(DbToolConditions, RecallTakesOnlyMarkedAndNothingWhileTheyAreHidden) {
  ToolStation st;
  parts(st);
  // The hidden round must come first: the other one recalls C3, and after it no marked record
  // would be left to hide.
  for (bool hidden : {true, false}) {
    st.s.set().deleted = hidden;
    st.text("PARTS");
    st.keys({key::kEnter});
    // Every record has a QTY above 0, so only the mark and the deleted setting decide what is
    // recalled.
    st.text("QTY > 0");
    st.keys({key::kEnter});
    st.pass(1);
    dbtools::FRECALL(st.s);
    EXPECT_TRUE(st.allRead());
    // The setting is switched off before reading back; with marked records hidden, records() would
    // skip C3 and index 2 would be D4.
    st.s.set().deleted = false;
    EXPECT_EQ(st.records("PARTS")[2], hidden ? "*C3|250|1" : " C3|250|1") << hidden;
  }
}

TEST(DbToolConditions, AnEmptyConditionEndsDeleteAtOnce) {
  ToolStation st;
  parts(st);
  st.text("PARTS");
  // The second Enter leaves the condition empty. For delete that means stop, while FCOPY2 takes an
  // empty condition as every record.
  st.keys({key::kEnter, key::kEnter});
  dbtools::FDELETE(st.s);
  EXPECT_TRUE(st.allRead());
  EXPECT_EQ(st.records("PARTS")[0], " A1|150|3");
}

TEST(DbToolCopy, AnEmptyConditionCopiesEveryRecordAndACopyGoesOutDelimited) {
  ToolStation st;
  parts(st);
  // Standard copy, empty condition.
  st.text("PARTS");
  st.keys({key::kEnter, key::kEnter});  // name, then "Standard"
  st.text("ALLPARTS");
  st.keys({key::kEnter, key::kEnter});  // target, then the empty condition
  st.pass(1);
  dbtools::FCOPY2(st.s);
  EXPECT_TRUE(st.allRead());
  EXPECT_EQ(st.records("ALLPARTS").size(), 4u);
  // The deletion mark travels with the record: C3 is copied and arrives marked.
  EXPECT_EQ(st.records("ALLPARTS")[2], "*C3|250|1");
  // Delimited with a condition.
  st.text("PARTS");
  // Enter alone takes "Standard"; two steps to the right of it is the delimited format.
  st.keys({key::kEnter, key::kRight, key::kRight, key::kEnter});
  st.text("CHEAP.TXT");
  st.keys({key::kEnter});
  st.text("COST < 100");
  st.keys({key::kEnter});
  dbtools::FCOPY2(st.s);
  EXPECT_TRUE(st.allRead());
  // B2 (50) and D4 (99.99) are below 100. Character fields are quoted, numbers keep their decimals
  // and stand bare, lines end in CR LF and the byte 1A closes the file.
  EXPECT_EQ(st.dir.read("CHEAP.TXT"), "\"B2\",50.00,9\r\n\"D4\",99.99,5\r\n\x1A");
  // An existing target is only replaced after Y.
  st.text("PARTS");
  st.keys({key::kEnter, key::kEnter});
  st.text("ALLPARTS");
  st.keys({key::kEnter, key::kRight, key::kEnter});  // N
  dbtools::FCOPY2(st.s);
  EXPECT_TRUE(st.allRead());
  EXPECT_TRUE(toneOf(st, 2323));
  EXPECT_EQ(st.records("ALLPARTS").size(), 4u);
}

TEST(DbToolAppend, RecordsOfAnotherTableAreAddedAndCounted) {
  ToolStation st;
  parts(st);
  // Only CODE exists in both tables. NOTE has no place in PARTS, and COST and QTY have no source,
  // so they read back as 0 in the added records.
  st.table("MORE.DBF", {{"CODE", 'C', 6}, {"NOTE", 'C', 5}}, {{"E5", "x"}, {"F6", "y"}});
  st.text("PARTS");
  st.keys({key::kEnter, key::kEnter});
  st.text("MORE");
  st.keys({key::kEnter});
  std::string result;
  st.driver.onWait([&] {
    if (st.script.empty()) {
      // Only the first wait after the last key is kept, so that a later change of the screen
      // cannot replace the result line.
      if (result.empty()) result = st.row(15);
      return;
    }
    const int k = st.script.front();
    st.script.pop_front();
    st.driver.type(k);
  });
  dbtools::FAPPEND(st.s);
  EXPECT_EQ(result.substr(5, 46), "There Were 2 Records Appended Into PARTS      ");
  auto recs = st.records("PARTS");
  ASSERT_EQ(recs.size(), 6u);
  EXPECT_EQ(recs[5], " F6|0|0");
}

TEST(DbToolKeys, ASortKeyOfTwoFieldsIsRefusedAndOneFieldSorts) {
  ToolStation st;
  parts(st);
  st.text("PARTS");
  // Ctrl-Y clears the target's entry before BYCOST is typed.
  st.keys({key::kEnter, key::kCtrlY});
  st.text("BYCOST");
  st.keys({key::kEnter});
  st.text("COST+QTY");
  st.keys({key::kEnter, key::kCtrlY});
  st.text("COST");
  st.keys({key::kEnter});
  dbtools::FSORT(st.s);
  EXPECT_TRUE(st.allRead());
  EXPECT_TRUE(toneOf(st, 2323));
  // By COST the order is 50, 99.99, 150, 250. C3 is sorted along with the rest and keeps its mark.
  EXPECT_EQ(st.records("BYCOST"),
            (std::vector<std::string>{" B2|50|9", " D4|99|5", " A1|150|3", "*C3|250|1"}));
}

TEST(DbToolKeys, AnIndexIsBuiltOnATypedKeyAndAWrongKeyStays) {
  ToolStation st;
  parts(st);
  st.text("PARTS");
  st.keys({key::kEnter, key::kEnter});  // the name, the proposed index name
  st.text("COST > ");                   // not an expression
  st.keys({key::kEnter, key::kCtrlY});
  // STR pads QTY on the left to four characters, so the text key sorts as the number does, with
  // CODE after it to settle ties.
  st.text("STR(QTY,4)+CODE");
  st.keys({key::kEnter});
  dbtools::FINDEX(st.s);
  EXPECT_TRUE(st.allRead());
  EXPECT_TRUE(toneOf(st, 2323));
  ASSERT_TRUE(st.dir.has("PARTS.NTX"));
  // Whatever the tool left open is closed first, so the order below comes from the index file
  // opened afresh.
  DBCLOSEALL(st.s);
  data::selectArea(st.s, 1);
  ASSERT_TRUE(data::openTable(st.s, "PARTS", false));
  ASSERT_TRUE(data::setIndex(st.s, "PARTS.NTX"));
  std::string order;
  for (data::goTop(st.s); !data::eof(st.s); DBSKIP(st.s, 1))
    order += runtime::trimmed(data::fieldValue(st.s, "CODE")->asStr());
  // The quantities 1, 3, 5, 9 belong to C3, A1, D4, B2; record order would give A1B2C3D4.
  EXPECT_EQ(order, "C3A1D4B2");
}

TEST(DbToolPack, PackRemovesMarkedZapEverythingAndAHeldTableIsLeftAlone) {
  ToolStation st;
  parts(st);
  // Another station holds PARTS: the exclusive open fails and nothing is packed.
  {
    virivu::testing::SideStation otherSide(st.dir.path);
    Session& other = otherSide.s;
    other.setErrorHandler([](Session&, const ErrorDescription&) { return ErrorAction::Default; });
    // A shared open by the other station is enough to refuse the exclusive one. records() also
    // opens shared, so it can read the table while it is held.
    ASSERT_TRUE(data::openTable(other, "PARTS", false));
    st.text("PARTS");
    st.keys({key::kEnter});
    st.text("Y");
    st.pass(12);
    dbtools::PACKIT(st.s);
    EXPECT_EQ(st.records("PARTS").size(), 4u);
    // The other station must let go here, or the second PACKIT would be refused like the first.
    data::closeAll(other);
  }
  // Keys the refused run did not read would otherwise answer the prompts of the next one.
  st.script.clear();
  st.text("PARTS");
  st.keys({key::kEnter});
  st.text("Y");
  dbtools::PACKIT(st.s);
  EXPECT_EQ(st.records("PARTS"), (std::vector<std::string>{" A1|150|3", " B2|50|9", " D4|99|5"}));
  // Zap answered N changes nothing; Y empties the table.
  st.text("PARTS");
  // The second Enter accepts the answer already offered, which is N.
  st.keys({key::kEnter, key::kEnter});
  dbtools::FZAP(st.s);
  EXPECT_EQ(st.records("PARTS").size(), 3u);
  st.text("PARTS");
  st.keys({key::kEnter});
  st.text("Y");
  dbtools::FZAP(st.s);
  EXPECT_TRUE(st.allRead());
  EXPECT_TRUE(st.records("PARTS").empty());
}

TEST(DbToolMenu, ExitToDosClosesEverythingAndEndsTheProgram) {
  ToolStation st;
  parts(st);
  // The table is opened in area 3, not the current default, so the check at the end shows that
  // other areas are closed too.
  data::selectArea(st.s, 3);
  ASSERT_TRUE(data::openTable(st.s, "PARTS", false));
  // The end of the program is an exception, which lets the test go on and look at the screen and
  // the areas.
  EXPECT_THROW(dbtools::BKDOOR(st.s, 7), QuitException);
  EXPECT_EQ(st.row(24).substr(0, 14), "EXITING BKDOOR");
  EXPECT_FALSE(st.s.areas().area(3).used());
}
