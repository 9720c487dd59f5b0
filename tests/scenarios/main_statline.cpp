// The browse status line, the insert indicator, the memory window and the small
// text helpers.
#include <gtest/gtest.h>

#include "data/workarea_ops.h"
#include "desk/screen_text.h"
#include "desk/statline.h"
#include "runtime/table/work_area.h"
#include "shell/main_screen.h"
#include "support/station.h"

using namespace virivu;
using namespace virivu::runtime;
using virivu::testing::Station;

// Checks drawn text by reading fixed screen cells back from a test station. The first test walks
// one table through empty, live, deleted and end-of-file states, redrawing the status line after
// each move because the expected cells are read only after a fresh call. The second checks
// padding, centring and the memory window, which has to be captured while the program waits.
TEST(StatusLine, NoneEofDeletedAndTheRecordCount) {
  Station st;
  Session& s = st.s;
  data::selectArea(s, 8);
  ASSERT_TRUE(data::createFromStructure(s, "t.$$$", "T.DBF", {{"NAME", 'C', 10}}));
  ASSERT_TRUE(data::openTable(s, "T.DBF", false));
  desk::STATLINE2(s);
  EXPECT_EQ(st.at(24, 58, 21), "<NONE>               ");
  EXPECT_EQ(st.at(24, 4, 11), std::string(11, ' '));
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(data::appendBlank(s));
    data::unlock(s);
  }
  WorkArea& a = s.areas().current();
  ASSERT_TRUE(a.goTo(3).ok());
  ASSERT_TRUE(data::recordLock(s));
  // The mark is made under the record lock, which is released before the line is drawn; record 3
  // of 12 then shows both <DELETED> and 3/12.
  ASSERT_TRUE(a.setDeleted(true).ok());
  data::unlock(s);
  desk::STATLINE2(s);
  EXPECT_EQ(st.at(24, 28, 9), "<DELETED>");
  EXPECT_EQ(st.at(24, 58, 21), "3/12                 ");
  ASSERT_TRUE(a.goTo(4).ok());
  desk::STATLINE2(s);
  EXPECT_EQ(st.at(24, 28, 9), std::string(9, ' '));
  EXPECT_EQ(st.at(24, 58, 21), "4/12                 ");
  data::goBottom(s);
  (void)a.skip(1);
  // Skipping past record 12 has reached end of file, so the next draw replaces the count with
  // <EOF>, right-aligned in the same 21 columns.
  desk::TOG_INS2(s);
  desk::STATLINE2(s);
  EXPECT_EQ(st.at(24, 58, 21), "                <EOF>");
  EXPECT_EQ(st.at(24, 4, 11), "<INSERT ON>");
  EXPECT_TRUE(st.s.screen().cursorVisible());
  desk::TOG_INS2(s);
  EXPECT_EQ(st.at(24, 4, 11), std::string(11, ' '));
}

TEST(StatusLine, TextHelpersAndTheMemoryFigures) {
  Station st;
  EXPECT_EQ(desk::PAD("abc", 5), "abc  ");
  EXPECT_EQ(desk::PAD("abcdef", 4), "abcd");
  EXPECT_EQ(desk::PAD("abc", 0), "");
  EXPECT_EQ(desk::PRESSKEY(), "Press any key to continue...");
  EXPECT_EQ(desk::CENTER1(st.s, "12345", 3), "");
  EXPECT_EQ(st.at(3, 37, 5), "12345");  // (80 - 5) / 2 = 37
  // With 81 characters on an 80-column row there is no left margin to halve, so the text must
  // start at column 0.
  desk::CENTER1(st.s, std::string(81, 'x'), 4);
  EXPECT_EQ(st.at(4, 0, 1), "x");
  // This process's own figures, in kilobytes.
  for (int which = 0; which < 3; ++which) EXPECT_GT(shell::memoryKilobytes(which), 0) << which;
  EXPECT_GE(shell::memoryKilobytes(2), shell::memoryKilobytes(0));
  std::string window;
  // Rows 9 to 13 are copied during the wait inside SHOMUM, since the window is gone once it
  // returns.
  st.driver.onWait([&] {
    for (int r = 9; r <= 13; ++r) window += st.row(r) + "\n";
  });
  st.s.screen().say(11, 30, "behind");
  shell::SHOMUM(st.s);
  EXPECT_NE(window.find("    Available Memory: "), std::string::npos);
  EXPECT_NE(window.find("Largest Memory Block: "), std::string::npos);
  EXPECT_NE(window.find("Available RUN Memory: "), std::string::npos);
  EXPECT_EQ(st.at(11, 30, 6), "behind");  // restored after the 30 seconds
}
