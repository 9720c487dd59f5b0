// The generic record editor: the layouts of 21, 50 and 85 fields, memo fields, and
// what Esc on a page keeps.
#include <gtest/gtest.h>

#include <cstdio>

#include "data/workarea_ops.h"
#include "desk/screen_text.h"
#include "records/fempedit.h"
#include "runtime/keys/key_codes.h"
#include "runtime/table/work_area.h"
#include "support/station.h"

using namespace virivu;
using namespace virivu::runtime;
using virivu::testing::Station;

namespace {

// Pads to two digits, so 1 gives F01 and 85 gives F85. Tables, labels and expected values share
// these names.
std::string fieldName(int i) {
  char b[16];
  std::snprintf(b, sizeof b, "F%02d", i);
  return b;
}

// A table of n text fields F01.. (width 10, field `memo` a memo when given) with one
// record whose fields hold their own names.
void table(Station& st, int n, int memo = 0) {
  // The ASSERT macros return from this helper alone, so after a failed setup the calling test
  // still runs on.
  Session& s = st.s;
  std::vector<FieldDef> defs;
  // Counting starts at 1, so the default memo of 0 matches no field and every field is text.
  for (int i = 1; i <= n; ++i) defs.push_back({fieldName(i), i == memo ? 'M' : 'C', 10});
  data::selectArea(s, 1);
  ASSERT_TRUE(data::createFromStructure(s, "wide.$$$", "WIDE.DBF", defs));
  ASSERT_TRUE(data::openTable(s, "WIDE.DBF", false));
  ASSERT_TRUE(data::appendBlank(s));
  for (int i = 1; i <= n; ++i)
    data::putField(s, fieldName(i), Value::str(i == memo ? "memo text" : fieldName(i), i == memo));
  data::unlock(s);
  data::goTop(s);
}

// Goes to the top first, so the answer does not depend on where the editor left the table. A
// missing or non-text field gives "?", which fails the comparison instead of dereferencing an
// empty optional.
std::string value(Station& st, int i) {
  data::goTop(st.s);
  auto v = data::fieldValue(st.s, fieldName(i));
  return v && v->isStr() ? desk::rtrimmed(v->asStr()) : "?";
}

}  // namespace

// Field i stands on row i + 1: F01 on row 2, the memo F04 on row 5, F21 on row 22. Labels start at
// column 5 and values at column 18.
TEST(RecordEditor, TwentyOneFieldsFillTheFirstColumn) {
  Station st;
  table(st, 21, 4);
  std::vector<std::string> rows;
  st.driver.onWait([&] {
    for (int r = 0; r < 25; ++r) rows.push_back(st.row(r));
    st.driver.type(key::kPgDn);  // accepted: everything written back
  });
  // Measured after table() has stored the memo, so blocks added by the editor's write-back would
  // show as a larger file.
  const auto memoSize = virivu::testing::fs::file_size(st.dir.path / "WIDE.DBT");
  records::FEMPEDIT(st.s);
  // Each wait adds 25 rows, so exactly 25 means the editor waited once, on a single page.
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[1].substr(4, 10), std::string(10, ' '));  // no page title
  EXPECT_EQ(rows[2].substr(5, 12), "F01:        ");
  EXPECT_EQ(rows[2].substr(18, 10), "F01       ");
  EXPECT_EQ(rows[5].substr(5, 12), std::string(12, ' '));  // the memo field's row stays empty
  EXPECT_EQ(rows[22].substr(5, 12), "F21:        ");
  for (int r = 2; r <= 22; ++r) EXPECT_EQ(rows[r].substr(45, 30), std::string(30, ' ')) << r;
  EXPECT_EQ(rows[23].substr(5, 12), std::string(12, ' '));
  // The memo keeps its text and its blocks.
  data::goTop(st.s);
  auto memo = data::fieldValue(st.s, "F04");
  ASSERT_TRUE(memo && memo->isStr());
  EXPECT_EQ(memo->asStr(), "memo text");
  EXPECT_EQ(virivu::testing::fs::file_size(st.dir.path / "WIDE.DBT"), memoSize);
}

// A page holds 42 fields, two columns of 21. F22 therefore opens the right column on row 2, F42
// ends it on row 22, and F43 to F50 take rows 2 to 9 of page 2.
TEST(RecordEditor, FiftyFieldsGiveTwoPagesAndEscOnPageOneStillShowsPageTwo) {
  Station st;
  table(st, 50);
  std::vector<std::string> page1, page2;
  int wait = 0;
  st.driver.onWait([&] {
    if (wait == 0) {
      for (int r = 0; r < 25; ++r) page1.push_back(st.row(r));
      st.driver.typeText("CHANGED");
      st.driver.type(key::kEsc);  // page 1 abandoned
    } else if (wait == 1) {
      for (int r = 0; r < 25; ++r) page2.push_back(st.row(r));
      // Typing starts in the page's first field, F43. The five characters cover the three of the
      // old value, so nothing of it is left behind when typed over.
      st.driver.typeText("NEW43");
      st.driver.type(key::kPgDn);  // page 2 accepted
    }
    ++wait;
  });
  records::FEMPEDIT(st.s);
  ASSERT_EQ(page1.size(), 25u);
  ASSERT_EQ(page2.size(), 25u);
  EXPECT_EQ(page1[1].substr(4, 10), "[ Page 1 ]");
  EXPECT_EQ(page1[22].substr(5, 12), "F21:        ");
  EXPECT_EQ(page1[2].substr(45, 12), "F22:        ");
  // The value starts 13 columns after its label, as in the left column (5 and 18, here 45 and 58).
  EXPECT_EQ(page1[2].substr(58, 3), "F22");
  EXPECT_EQ(page1[22].substr(45, 12), "F42:        ");
  EXPECT_EQ(page2[1].substr(4, 10), "[ Page 2 ]");
  EXPECT_EQ(page2[2].substr(5, 12), "F43:        ");
  EXPECT_EQ(page2[9].substr(5, 12), "F50:        ");
  EXPECT_EQ(page2[10].substr(5, 12), std::string(12, ' '));
  EXPECT_EQ(page2[2].substr(45, 12), std::string(12, ' '));
  EXPECT_EQ(value(st, 1), "F01");     // page 1's change was discarded
  EXPECT_EQ(value(st, 43), "NEW43");  // page 2's was written
  EXPECT_EQ(value(st, 44), "F44");
}

// Two pages of 42 end at F84. Changing F85 from a second session while page 1 is up shows whether
// the editor writes back a value it read earlier: that would turn OTHER into F85 again.
TEST(RecordEditor, FieldsPastTheEightyFourthAreNeverShownOrWritten) {
  Station st;
  table(st, 85);
  std::string page2;
  int wait = 0;
  st.driver.onWait([&] {
    if (wait++ == 0) {
      // Another station changes field 85 while the editor is up.
      virivu::testing::SideStation otherSide(st.dir.path);
      Session& other = otherSide.s;
      data::selectArea(other, 1);
      EXPECT_TRUE(data::openTable(other, "WIDE.DBF", false));
      data::goTop(other);
      // The lock must be granted while the editor is waiting for a key, and it is released before
      // PgDn lets the editor go on.
      EXPECT_TRUE(data::recordLock(other));
      data::putField(other, "F85", Value::str("OTHER"));
      data::unlock(other);
      data::closeAll(other);
      st.driver.type(key::kPgDn);
      return;
    }
    // Appends on every later wait, so a third page showing F85 would be caught too.
    for (int r = 0; r < 25; ++r) page2 += st.row(r);
    st.driver.type(key::kPgDn);
  });
  records::FEMPEDIT(st.s);
  EXPECT_NE(page2.find("F84:"), std::string::npos);
  EXPECT_EQ(page2.find("F85"), std::string::npos);
  EXPECT_EQ(value(st, 85), "OTHER");  // the other station's value stands
  EXPECT_EQ(value(st, 84), "F84");
}

TEST(RecordEditor, TheTextOnlyFormSkipsOtherTypes) {
  Station st;
  Session& s = st.s;
  data::selectArea(s, 1);
  ASSERT_TRUE(data::createFromStructure(s, "p.$$$", "PRN.DBF",
                                        {{"NAME", 'C', 30}, {"COUNT", 'N', 5}, {"RESET", 'C', 50}}));
  ASSERT_TRUE(data::openTable(s, "PRN.DBF", false));
  ASSERT_TRUE(data::appendBlank(s));
  data::putField(s, "COUNT", Value::num(7, 5, 0));
  data::unlock(s);
  std::vector<std::string> rows;
  st.driver.onWait([&] {
    for (int r = 0; r < 25; ++r) rows.push_back(st.row(r));
    st.driver.typeText("Laser");
    st.driver.type(key::kPgDn);
  });
  // The appended record is the table's only one and still current, so no move to the top is needed
  // first. Field order sets the rows: NAME 2, COUNT 3, RESET 4.
  records::FEMPEDIT5(s);
  EXPECT_EQ(rows[2].substr(5, 12), "NAME:       ");
  EXPECT_EQ(rows[3].substr(5, 12), std::string(12, ' '));  // a number: no entry, its row kept
  EXPECT_EQ(rows[4].substr(5, 12), "RESET:      ");
  data::goTop(s);
  EXPECT_EQ(desk::rtrimmed(data::fieldValue(s, "NAME")->asStr()), "Laser");
  // COUNT has no entry on the screen, so its 7 must come through the write-back of the text fields
  // unchanged.
  EXPECT_EQ(data::fieldValue(s, "COUNT")->asNum(), 7);
}
