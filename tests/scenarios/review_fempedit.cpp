// The text-only record editor on a table with more fields than one page holds.
#include <gtest/gtest.h>

#include <cstdio>

#include "data/workarea_ops.h"
#include "desk/screen_text.h"
#include "records/fempedit.h"
#include "runtime/keys/key_codes.h"
#include "runtime/table/db_api.h"
#include "runtime/table/work_area.h"
#include "support/station.h"

using namespace virivu;
using namespace virivu::runtime;
using virivu::testing::Station;

// Sixty fields are more than one page shows: the form must end with T42 on row 22, while T43 to
// T60 stay off the screen and still survive the save.
TEST(ReviewRecordEditor, TheTextOnlyFormOfSixtyFieldsStaysOnTheScreen) {
  Station st;
  Session& s = st.s;
  std::vector<FieldDef> defs;
  char name[16];
  for (int i = 1; i <= 60; ++i) {
    std::snprintf(name, sizeof name, "T%02d", i);
    defs.push_back({name, 'C', 8});
  }
  data::selectArea(s, 1);
  ASSERT_TRUE(data::createFromStructure(s, "t.$$$", "TEXTS.DBF", defs));
  ASSERT_TRUE(data::openTable(s, "TEXTS.DBF", false));
  ASSERT_TRUE(data::appendBlank(s));
  // T43 is the first field past the page, so a save that wrote back blanks for fields it never
  // showed would lose this value.
  data::putField(s, "T43", Value::str("kept"));
  data::unlock(s);
  std::vector<std::string> rows;
  st.driver.onWait([&] {
    // The handler can run at more than one wait; only the first fills rows, so the picture is of
    // the form before any typing.
    if (rows.empty())
      for (int r = 0; r < 25; ++r) rows.push_back(st.row(r));
    st.driver.typeText("first");
    st.driver.type(key::kPgDn);
  });
  records::FEMPEDIT5(s);
  ASSERT_EQ(rows.size(), 25u);
  // Twelve characters from column 45: the four of "T42:" and eight blanks, as T42 was never
  // filled.
  EXPECT_EQ(rows[22].substr(45, 12), "T42:        ");
  // Rows 23 and 24 belong to the caller's frame and help line.
  EXPECT_EQ(rows[23].find("T4"), std::string::npos) << rows[23];
  EXPECT_EQ(rows[24].find("T4"), std::string::npos) << rows[24];
  // Accepted: the edited field is stored, the fields past the page keep their values.
  data::goTop(s);
  EXPECT_EQ(desk::rtrimmed(data::fieldValue(s, "T01")->asStr()), "first");
  EXPECT_EQ(desk::rtrimmed(data::fieldValue(s, "T43")->asStr()), "kept");
}

// Stores "before" through a writable opening, edits it through a read-only one, then reads it back
// through a third.
TEST(ReviewRecordEditor, AnEditTheTableRefusesIsReportedNotLost) {
  Station st;
  Session& s = st.s;
  data::selectArea(s, 1);
  ASSERT_TRUE(data::createFromStructure(s, "t.$$$", "NAMES.DBF", {{"NAME", 'C', 10}}));
  ASSERT_TRUE(data::openTable(s, "NAMES.DBF", false));
  ASSERT_TRUE(data::appendBlank(s));
  data::putField(s, "NAME", Value::str("before"));
  data::unlock(s);
  runtime::DBCLOSEAREA(s);
  // The table open read-only: the operator's edit cannot be stored.
  ASSERT_TRUE(runtime::DBUSEAREA(s, false, "", "NAMES.DBF", "", false, true));
  std::vector<ErrorDescription> seen;
  // Notes each error, then lets the default handling go on, so the editor meets the refusal as it
  // would without the test.
  s.setErrorHandler([&](Session&, const ErrorDescription& e) {
    seen.push_back(e);
    return ErrorAction::Default;
  });
  st.driver.onWait([&] {
    st.driver.typeText("after");
    st.driver.type(key::kEnter);
  });
  records::FEMPEDIT(s);
  ASSERT_FALSE(seen.empty()) << "the refused edit passed silently";
  EXPECT_EQ(seen[0].operation, "FIELDPUT");
  // Closing and reopening makes the last check read the stored record, not what the edited work
  // area may still hold.
  runtime::DBCLOSEAREA(s);
  ASSERT_TRUE(data::openTable(s, "NAMES.DBF", false));
  EXPECT_EQ(desk::rtrimmed(data::fieldValue(s, "NAME")->asStr()), "before");
}
