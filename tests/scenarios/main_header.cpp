// The main screen's header: the calendar, the box joints around the clock, the clock.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/keys/keyboard.h"
#include "shell/headscrn.h"
#include "support/station.h"
#include "syslib/clock24.h"

using namespace virivu;
using namespace virivu::runtime;
using virivu::testing::Station;

TEST(MainHeader, AMonthStartingOnASaturdayFillsTheSixthWeekRow) {
  struct Case {
    int year, month, today;
    const char* title;
    int lastDay, lastRow, lastCol;
  } cases[] = {
      {2022, 1, 15, "[January 2022]", 31, 8, 62},   // Saturday the 1st, 31 days
      {2023, 4, 3, "[April 2023]", 30, 8, 59},      // Saturday the 1st, 30 days
      {2026, 2, 21, "[February 2026]", 28, 6, 77},  // Sunday the 1st, 28 days: four rows
  };
  for (const Case& c : cases) {
    Station st(julianFromYmd(c.year, c.month, c.today), 9 * 3600.0);
    shell::HEADSCRN(st.s);
    std::string title = c.title;
    int col = 58 + static_cast<int>(std::lround((22 - title.size()) / 2.0));
    EXPECT_EQ(st.at(0, col, static_cast<int>(title.size())), title);
    EXPECT_EQ(st.at(1, 59, 20), "S  M  T  W  T  F  S ");
    auto [r1, c1] = shell::calendarCell(st.s.clock().today(), 1);
    EXPECT_EQ(st.at(r1, c1, 2), " 1") << title;
    EXPECT_EQ(st.at(c.lastRow, c.lastCol, 2), std::to_string(c.lastDay)) << title;
    // Nothing past the last day.
    if (c.lastCol < 77) {
      EXPECT_EQ(st.at(c.lastRow, c.lastCol + 3, 2), "  ");
    }
    if (c.lastRow < 8) {
      EXPECT_EQ(st.at(8, 59, 20), std::string(20, ' '));
    }
    // Today stands out in WHITE (bright white on black), the other days in INVERSE2.
    auto [tr, tc] = shell::calendarCell(st.s.clock().today(), c.today);
    EXPECT_EQ(st.s.screen().cell(tr, tc + 1).attr, 0x0F);
    EXPECT_EQ(st.s.screen().cell(r1, c1 + 1).attr, 0x1F);
  }
  // Saturday the 1st is in the first row's last column.
  EXPECT_EQ(shell::calendarCell(julianFromYmd(2022, 1, 15), 1), std::make_pair(3, 77));
  EXPECT_EQ(shell::calendarCell(julianFromYmd(2022, 1, 15), 32), std::make_pair(-1, -1));
}

TEST(MainHeader, TheClockSitsInTheBoxJointOfRowNine) {
  Station st(julianFromYmd(2026, 12, 21), 13 * 3600.0 + 5 * 60 + 7);
  shell::HEADSCRN(st.s);
  EXPECT_EQ(st.at(9, 58, 22), "\xC1\xC4\xC4\xC4\xC4\xC4\xB4        \xC3\xC4\xC4\xC4\xC4\xC4\xD9");
  EXPECT_EQ(st.at(7, 58, 1), "\xB4");
  EXPECT_EQ(st.at(8, 2, 4), "User");
  EXPECT_EQ(st.at(8, 40, 7), "Time On");
  EXPECT_EQ(st.at(2, 58, 22), "\xC3" + std::string(20, '\xC4') + "\xB4");
  syslib::CLOCK24(st.s, 9, 65, 31);
  EXPECT_TRUE(syslib::CLOCK24(st.s));
  // The clock counts 18 ticks to its second (the timer gives 18.2): 13:05:07 shows
  // as 13:05:06.
  EXPECT_EQ(st.at(9, 65, 8), "13:05:06");
  EXPECT_EQ(st.s.screen().cell(9, 65).attr, 31);
  // While the program waits, the clock keeps itself drawn and moves on.
  st.s.screen().say(9, 65, "xxxxxxxx");
  st.s.keyboard().wait(3.0);
  EXPECT_EQ(st.at(9, 65, 8), "13:05:09");
  syslib::UNCLOCK24(st.s);
  EXPECT_FALSE(syslib::CLOCK24(st.s));
  st.s.keyboard().wait(2.0);
  EXPECT_EQ(st.at(9, 65, 8), "13:05:09");  // stopped
  syslib::UNCLOCK24(st.s);                 // twice does nothing
}

TEST(MainHeader, ClockArithmeticOfTheTimerTicks) {
  struct Case {
    std::uint32_t ticks;
    const char* text;
  } cases[] = {
      {0, "00:00:00"},
      {17, "00:00:00"},
      {18, "00:00:01"},
      {2 * 32772, "01:00:00"},
      {1092, "00:01:00"},
      {1080, "00:01:00"},
      {1091, "00:01:00"},
      {0x1800A8, "00:00:00"},
      {0x1800B0, "00:00:00"},
      {2 * 32772 - 24, "01:00:00"},
      {2 * 32772 - 37, "00:59:59"},
  };
  for (const Case& c : cases) EXPECT_EQ(syslib::clockText(c.ticks), c.text) << c.ticks;
  Station st;
  syslib::CLOCK24(st.s, 9, 65);
  EXPECT_EQ(st.s.screen().cell(9, 65).attr, 7);  // no attribute: light grey on black
}
