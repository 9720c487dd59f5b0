/*
 * Checks the clock conversion directly, through the active-time text and through the expression
 * language, then the rules for call files and serial forms. The call file tests cover names,
 * parsing and a round trip of writing and reading back. Each test builds its own input; the
 * expression test must register TSTOM before it evaluates anything.
 */
#include "calls/tstom.h"

#include <gtest/gtest.h>

#include "data/call_file.h"
#include "data/serial_form.h"
#include "runtime/expr/expr.h"
#include "runtime/session/session.h"

using namespace virivu;

TEST(Tstom, TimesOfDayAndTextsThatAreNone) {
  struct Case {
    const char* text;
    double minutes;
  } cases[] = {
      {"00:00:00", 0},
      {"12:30:30", 750.5},
      {"23:59:59", 1439 + 59 / 60.0},
      {"19:05:06", 1145.1},
      {"24:00:00", 0},
      {"7:30:00", 0},
      {"12:60:00", 0},
      {"12:00:60", 0},
      {"12-30-30", 0},
      {"", 0},
      {"12:30:30 ", 0},
      {"2a:00:00", 0},
  };
  // Streaming the text names the failing case, since all cases share this one assertion.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(calls::TSTOM(c.text), c.minutes) << c.text;
}

TEST(Tstom, MinutesActiveWithTwoDecimals) {
  runtime::Session s;
  EXPECT_EQ(calls::minutesActive(s, "10:45:30", "10:15:00"), "30.50");
  // The two times are 10 and 1430 minutes after midnight and no day is added, so the difference is
  // -1420.
  EXPECT_EQ(calls::minutesActive(s, "00:10:00", "23:50:00"), "-1420.00");  // after midnight
  EXPECT_EQ(calls::minutesActive(s, "00:10:00", ""), "10.00");             // no start time
}

TEST(Tstom, TheExpressionFunctionAnswersZeroForAnythingButOneText) {
  calls::registerTstom();
  runtime::Session s;
  for (auto [expr, want] : {std::pair{"TSTOM(\"12:30:30\")", 750.5},
                            {"TSTOM()", 0.0},
                            {"TSTOM(5)", 0.0},
                            {"TSTOM(\"12:30:30\", 1)", 0.0}}) {
    runtime::Value v;
    runtime::evalText(s, expr, v);
    ASSERT_TRUE(v.isNum()) << expr;
    EXPECT_DOUBLE_EQ(v.asNum(), want) << expr;
  }
}

TEST(CallFileRules, NamesCellsAndLineTwo) {
  EXPECT_TRUE(data::isCallFileName("30725000.024"));
  for (const char* bad : {"30725000024", "3072500.0024", "3072500A.024", "30725000.02", "30725000.0245"})
    EXPECT_FALSE(data::isCallFileName(bad)) << bad;
  EXPECT_EQ(data::chosenCells("0 1 0 1"), (std::vector<int>{2, 4}));
  // Two marks side by side both yield cell 1, so the result can hold the same cell twice.
  EXPECT_EQ(data::chosenCells("11 0"), (std::vector<int>{1, 1}));
  auto f = data::parseCallFile("30725000.024", "1 0\r\n 9 \r\n");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->pin, "30725000024");
  EXPECT_EQ(f->station, " 9");
  EXPECT_EQ(f->line1, "1 0");
  // Without a carriage return the number is read from the second character on.
  auto one = data::parseCallFile("30725000.024", "17");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->station, "7");
  // A single character leaves nothing to read from the second on, so no call comes back.
  EXPECT_FALSE(data::parseCallFile("30725000.024", "1"));
}

// What the API writes is read back as the same call: its cells, its station and the
// phone number on line 3; a line 3 that is no phone number is ignored as before.
TEST(CallFileRules, AWrittenCallFileReadsBackAsTheSameCall) {
  EXPECT_EQ(data::callFileName("30725000024"), "30725000.024");
  std::string bytes = data::formatCallFile({2, 4}, 3, "42", "800-555-1234");
  EXPECT_EQ(bytes, "0 1 0 1 \r\n42\r\n800-555-1234\r\n");
  auto f = data::parseCallFile("30725000.024", bytes);
  ASSERT_TRUE(f);
  EXPECT_EQ(data::chosenCells(f->line1), (std::vector<int>{2, 4}));
  EXPECT_EQ(f->station, "42");
  EXPECT_EQ(f->phone, "800-555-1234");
  EXPECT_EQ(data::parseCallFile("30725000.024", data::formatCallFile({}, 2, "7"))->phone, "");
  // Letters, 21 digits and bare dashes each leave the phone empty, while the file as a whole still
  // parses.
  for (const char* junk :
       {"1 0\r\n3\r\nnot a number\r\n", "1 0\r\n3\r\n123456789012345678901\r\n", "1 0\r\n3\r\n--\r\n"})
    EXPECT_EQ(data::parseCallFile("30725000.024", junk)->phone, "") << junk;
}

TEST(SerialForm, DigitsOfTheFirstFiveReplacedInTurn) {
  const char none[10] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  // A blank code leaves its digit as it is.
  EXPECT_EQ(data::serialForm("30725000024", none), "30725000024");
  const char letters[10] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'};
  // Digits 3, 0, 7, 2, 5 pick the entries D, A, H, C, F; the six digits after them stay, zeros
  // included.
  EXPECT_EQ(data::serialForm("30725000024", letters), "DAHCF000024");
  // Codes apply digit after digit: 0 becomes 5, and that 5 then becomes X.
  const char chained[10] = {'5', ' ', ' ', ' ', ' ', 'X', ' ', ' ', ' ', ' '};
  EXPECT_EQ(data::serialForm("30725000024", chained), "3X72X000024");
}
