/*
 * Checks the time conversion directly and through the expression language, then the rules for call
 * files and for the serial form of a PIN. The inputs are literal texts, with a fresh Session where
 * settings or expressions are needed.
 */
#include "calls/tstom.h"

#include <gtest/gtest.h>

#include "calls/call_file.h"
#include "data/serial_form.h"
#include "runtime/expr/expr.h"
#include "runtime/session/session.h"

using namespace virivu;

// A refused text gives 0, the same answer as midnight, so the bad cases each break one rule: hour,
// minute, second, separator, length or digit.
TEST(Tstom, TimesOfDayAndTextsThatAreNone) {
  struct Case {
    const char* text;
    double minutes;
  } cases[] = {
      {"00:00:00", 0},       {"12:30:30", 750.5},  {"23:59:59", 1439 + 59 / 60.0},
      {"19:05:06", 1145.1},  {"24:00:00", 0},      {"7:30:00", 0},
      {"12:60:00", 0},       {"12:00:60", 0},      {"12-30-30", 0},
      {"", 0},               {"12:30:30 ", 0},     {"2a:00:00", 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(calls::TSTOM(c.text), c.minutes) << c.text;
}

TEST(Tstom, MinutesActiveWithTwoDecimals) {
  runtime::Session s;
  // 645.5 minutes less 615 is 30.5; the second decimal comes from the new session's default
  // setting.
  EXPECT_EQ(calls::minutesActive(s, "10:45:30", "10:15:00"), "30.50");
  EXPECT_EQ(calls::minutesActive(s, "00:10:00", "23:50:00"), "-1420.00");  // after midnight
  EXPECT_EQ(calls::minutesActive(s, "00:10:00", ""), "10.00");            // no start time
}

TEST(Tstom, TheExpressionFunctionAnswersZeroForAnythingButOneText) {
  // Has to run before the expressions are evaluated, since it is what makes the name TSTOM known
  // to them.
  calls::registerTstom();
  runtime::Session s;
  for (auto [expr, want] : {std::pair{"TSTOM(\"12:30:30\")", 750.5}, {"TSTOM()", 0.0},
                            {"TSTOM(5)", 0.0}, {"TSTOM(\"12:30:30\", 1)", 0.0}}) {
    runtime::Value v;
    runtime::evalText(s, expr, v);
    ASSERT_TRUE(v.isNum()) << expr;
    EXPECT_DOUBLE_EQ(v.asNum(), want) << expr;
  }
}

TEST(CallFileRules, NamesCellsAndLineTwo) {
  EXPECT_TRUE(calls::isCallFileName("30725000.024"));
  for (const char* bad : {"30725000024", "3072500.0024", "3072500A.024", "30725000.02", "30725000.0245"})
    EXPECT_FALSE(calls::isCallFileName(bad)) << bad;
  EXPECT_EQ(calls::chosenCells("0 1 0 1"), (std::vector<int>{2, 4}));
  // Two 1s with no blank between them belong to the same cell, so cell 1 is listed twice.
  EXPECT_EQ(calls::chosenCells("11 0"), (std::vector<int>{1, 1}));
  auto f = calls::parseCallFile("30725000.024", "1 0\r\n 9 \r\n");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->pin, "30725000024");
  // The blank before the 9 is kept and the one after it is not.
  EXPECT_EQ(f->station, " 9");
  EXPECT_EQ(f->line1, "1 0");
  // Without a carriage return the number is read from the second character on.
  auto one = calls::parseCallFile("30725000.024", "17");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->station, "7");
  // With one character there is nothing from the second on, so no call results.
  EXPECT_FALSE(calls::parseCallFile("30725000.024", "1"));
}

TEST(SerialForm, DigitsOfTheFirstFiveReplacedInTurn) {
  const char none[10] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  EXPECT_EQ(data::serialForm("30725000024", none), "30725000024");
  const char letters[10] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'};
  // The digit picks the code: 3, 0, 7, 2, 5 become D, A, H, C, F, and the last six digits stay.
  EXPECT_EQ(data::serialForm("30725000024", letters), "DAHCF000024");
  // Codes apply digit after digit: 0 becomes 5, and that 5 then becomes X.
  const char chained[10] = {'5', ' ', ' ', ' ', ' ', 'X', ' ', ' ', ' ', ' '};
  // 30725 turns into 35725 first, then both 5s become X, the one made from 0 as well as the one
  // that was there.
  EXPECT_EQ(data::serialForm("30725000024", chained), "3X72X000024");
}
