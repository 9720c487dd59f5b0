/*
 * Checks by example how numbers, dates and error arguments turn into text, and how text is read
 * back and compared. The larger tables run each row through one call and put the row's input in
 * the failure message, so a broken row can be found from the output. Each test that needs Settings
 * makes its own, so changed decimals do not reach another test. Dates are built with
 * julianFromYmd, and day number 0 stands for both the empty date and text that is no date.
 */
#include "runtime/value/format.h"

#include <gtest/gtest.h>

#include "runtime/session/session.h"
#include "runtime/value/compare.h"
#include "runtime/value/date.h"

namespace virivu::runtime {
namespace {

// The rows fix the edges of rounding and fit. 2.675 is stored in binary as slightly less than
// that, yet must show as 2.68, so rounding needs a small allowance. The sign takes a position,
// which is why -123 overflows a width of 3, and -0.001 loses its sign once it rounds to zero.
// 99.995 gains a digit by rounding and just fills its 6 positions.
TEST(Str, WidthsDecimalsRoundingAndOverflow) {
  struct Case {
    double n;
    int width, dec;
    const char* want;
  } cases[] = {
      {1234, 8, 0, "    1234"},
      {3.14159, 10, 2, "      3.14"},
      {2.675, 5, 2, " 2.68"},
      {-1.5, 4, 0, "  -2"},
      {1.5, 3, 0, "  2"},
      {12345, 4, 0, "****"},
      {-123, 3, 0, "***"},
      {-0.001, 6, 2, "  0.00"},
      {5, 0, 0, ""},
      {0.5, 4, 2, "0.50"},
      {99.995, 6, 2, "100.00"},
      {1e300 * 10, 5, 0, "*****"},
      // Large values with many decimals gain no digits from the rounding allowance.
      {9999999999, 17, 6, "9999999999.000000"},
      {-9999999999.5, 18, 6, "-9999999999.500000"},
      {123456789012.25, 15, 2, "123456789012.25"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(strOf(c.n, c.width, c.dec), c.want) << c.n << " " << c.width << "," << c.dec;
}

TEST(Str, DefaultWidthComesFromTheValueOrTen) {
  Settings set;
  std::string s;
  formatNumberDefault(s, Value::num(5), set);
  EXPECT_EQ(s, "         5");
  formatNumberDefault(s, Value::num(10.0 / 3), set);  // computed: SET DECIMALS shown
  EXPECT_EQ(s, "         3.33");
  formatNumberDefault(s, Value::num(1234, 8, 0), set);  // a field's own width
  EXPECT_EQ(s, "    1234");
  formatNumberDefault(s, Value::num(12.5, 7, 2), set);
  EXPECT_EQ(s, "  12.50");
  set.decimals = 4;
  formatNumberDefault(s, Value::num(2.0 / 3), set);
  EXPECT_EQ(s, "         0.6667");
  // Under fixed, SET DECIMALS overrides even the 0 decimals this computed number carries, giving
  // 10 + 1 + 4 = 15 characters. The number with its own width of 8 below is left alone.
  set.fixed = true;
  formatNumberDefault(s, Value::num(5, -1, 0), set);
  EXPECT_EQ(s, "         5.0000");
  formatNumberDefault(s, Value::num(1234, 8, 0), set);  // a field keeps its own form
  EXPECT_EQ(s, "    1234");
}

// Decimals are counted from the text, not from the number: "12.50" gives 2 although its value is
// 12.5. Text without a leading number yields 0 instead of failing, and a second point ends the
// reading.
TEST(Val, ReadsLeadingNumberAndCountsDecimals) {
  Value v = valOf("  12.50abc");
  EXPECT_DOUBLE_EQ(v.asNum(), 12.5);
  EXPECT_EQ(v.decimals(), 2);
  EXPECT_DOUBLE_EQ(valOf("-3").asNum(), -3);
  EXPECT_DOUBLE_EQ(valOf("").asNum(), 0);
  EXPECT_DOUBLE_EQ(valOf("abc").asNum(), 0);
  EXPECT_DOUBLE_EQ(valOf("1.2.3").asNum(), 1.2);
}

// Without @R a template literal uses up the text character at its position, so both telephone rows
// give the same result from different input. The template's length cuts longer text ("abcdef"
// under "!!" gives "AB"), and text that runs out leaves a blank. In numbers the sign needs a digit
// position, so -1234 overflows "9999", while the parentheses of @( stand outside the template. The
// @E template is still written with a decimal point.
TEST(Transform, Pictures) {
  Settings set;
  struct Case {
    Value v;
    const char* pic;
    const char* want;
  } cases[] = {
      {Value::str("5551234567"), "@R 999-999-9999", "555-123-4567"},
      {Value::str("555-123-4567"), "999-999-9999", "555-123-4567"},
      {Value::str("abc"), "@!", "ABC"},
      {Value::str("abcdef"), "!!", "AB"},
      {Value::str("ab"), "@R !!-X", "AB- "},
      {Value::str("hello"), "@S3", "hello"},
      {Value::num(1234.5), "9,999.99", "1,234.50"},
      {Value::num(34.5), "9,999.99", "   34.50"},
      {Value::num(12345), "9999", "****"},
      {Value::num(-12), "9999", " -12"},
      {Value::num(-1234), "9999", "****"},
      {Value::num(0), "999", "  0"},
      {Value::num(0.5), "99.99", " 0.50"},
      {Value::num(0), "@Z 999", "   "},
      {Value::num(5), "@B 999", "5  "},
      {Value::num(-5), "@( 999", "(  5)"},
      {Value::num(1234.5), "@E 9,999.99", "1.234,50"},
      {Value::num(12), "$$$9", "$$12"},
      {Value::num(12), "***9", "**12"},
      {Value::num(123456789), "999,999,999", "123,456,789"},
      {Value::num(1234, 8, 0), "", "    1234"},
      {Value::num(-5), "@X", "         5 DB"},
      {Value::num(5), "@C", "         5 CR"},
      {Value::logical(true), "Y", "Y"},
      {Value::logical(false), "Y", "N"},
      {Value::logical(false), "L", "F"},
      {Value::logical(true), "", "T"},
      {Value::date(julianFromYmd(1993, 1, 2)), "", "01/02/93"},
      {Value::date(julianFromYmd(1993, 1, 2)), "@E", "02/01/93"},
      {Value::date(0), "", "  /  /  "},
      {Value(), "999", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(transform(c.v, c.pic, set), c.want) << c.pic;
}

TEST(Dates, JulianCalendarAndNames) {
  std::int32_t j = julianFromYmd(2000, 1, 1);
  EXPECT_EQ(j, 2451545);
  Ymd d = ymdFromJulian(julianFromYmd(1992, 2, 29));
  EXPECT_EQ(d.year, 1992);
  EXPECT_EQ(d.month, 2);
  EXPECT_EQ(d.day, 29);
  // A day that does not exist gives 0, not a neighbouring date. 1900 is no leap year but 2000 is,
  // so both century rules are covered.
  EXPECT_EQ(julianFromYmd(1993, 2, 29), 0);
  EXPECT_EQ(julianFromYmd(1900, 2, 29), 0);
  EXPECT_NE(julianFromYmd(2000, 2, 29), 0);
  EXPECT_EQ(dayOfWeek(j), 7);
  EXPECT_STREQ(dayName(j), "Saturday");
  EXPECT_STREQ(dayName(j + 1), "Sunday");
  EXPECT_STREQ(monthName(julianFromYmd(1993, 12, 5)), "December");
  EXPECT_EQ(dayOfWeek(0), 0);
  EXPECT_STREQ(dayName(0), "");
  EXPECT_STREQ(monthName(0), "");
}

TEST(Dates, TextFormsAndEpoch) {
  std::int32_t j = julianFromYmd(2000, 1, 1);
  EXPECT_EQ(dateToText(j, false), "01/01/00");
  EXPECT_EQ(dateToText(j, true), "01/01/2000");
  EXPECT_EQ(dateToText(0, false), "  /  /  ");
  EXPECT_EQ(dateToText(0, true), "  /  /    ");
  // The second argument starts a span of a hundred years: with 1950, year 50 is 1950 and year 49
  // is 2049. Text is read month first, so "31/02/92" fails on its month and "02/30/92" on its day.
  EXPECT_EQ(dateFromText("12/31/99", 1900), julianFromYmd(1999, 12, 31));
  EXPECT_EQ(dateFromText("01/01/49", 1950), julianFromYmd(2049, 1, 1));
  EXPECT_EQ(dateFromText("01/01/50", 1950), julianFromYmd(1950, 1, 1));
  EXPECT_EQ(dateFromText("1/2/1993", 1900), julianFromYmd(1993, 1, 2));
  EXPECT_EQ(dateFromText("31/02/92", 1900), 0);
  EXPECT_EQ(dateFromText("02/30/92", 1900), 0);
  EXPECT_EQ(dateFromText("  /  /  ", 1900), 0);
  EXPECT_EQ(dateFromText("", 1900), 0);
  EXPECT_EQ(dateFromText("ab/cd/ef", 1900), 0);
  std::string s;
  dateToDtos(s, j);
  EXPECT_EQ(s, "20000101");
  dateToDtos(s, 0);
  EXPECT_EQ(s, "        ");
  EXPECT_EQ(dateFromDtos("19930102"), julianFromYmd(1993, 1, 2));
  EXPECT_EQ(dateFromDtos("        "), 0);
}

// A two-digit year is the latest year with those digits whose date is not after the
// day twenty years after today; four-digit years are read as written.
TEST(Dates, TwoDigitYearsEndTwentyYearsAfterToday) {
  // The window ends on a day, not at a year's end. With today 2 January 2027, "01/02/47" is 2047
  // but "01/03/47" is 1947.
  struct Case {
    Ymd today;
    const char* text;
    int year;
  } cases[] = {
      {{2027, 1, 2}, "01/15/27", 2027},   {{2027, 1, 2}, "12/01/26", 2026},
      {{2027, 1, 2}, "12/31/46", 2046},   {{2027, 1, 2}, "01/02/47", 2047},  // the window's last day
      {{2027, 1, 2}, "01/03/47", 1947},   {{2027, 1, 2}, "06/01/99", 1999},
      {{2027, 1, 2}, "01/01/00", 2000},   {{2027, 1, 2}, "01/15/1927", 1927},
      {{2026, 12, 21}, "12/21/46", 2046}, {{2026, 12, 21}, "12/22/46", 1946},
      {{2026, 12, 21}, "01/01/47", 1947}, {{2031, 3, 1}, "03/01/51", 2051},
      {{2031, 3, 1}, "03/02/51", 1951},   {{2031, 3, 1}, "05/05/50", 2050},
      {{2024, 2, 29}, "02/28/44", 2044},  {{2024, 2, 29}, "03/01/44", 1944},
  };
  for (const Case& c : cases) {
    // Today comes from the row, so the result does not depend on the clock of the machine running
    // the test.
    YearWindow w = yearsEndingTwentyYearsAfter(julianFromYmd(c.today.year, c.today.month, c.today.day));
    Ymd got = ymdFromJulian(dateFromText(c.text, w));
    EXPECT_EQ(got.year, c.year) << c.text << " on " << c.today.year << "-" << c.today.month << "-"
                                << c.today.day;
  }
  // SET EPOCH keeps its fixed hundred years.
  EXPECT_EQ(ymdFromJulian(dateFromText("01/01/49", yearsFromEpoch(1950))).year, 2049);
}

// A non-exact comparison looks no further than the right operand's length, so swapping the
// operands matters: "ABCD" equals "AB", but "AB" is less than "ABCD", and an empty right side
// equals anything.
TEST(Compare, NonExactPrefixExactAndTrailingBlanks) {
  struct Case {
    const char *a, *b;
    bool exact;
    int want;
  } cases[] = {
      {"ABCD", "AB", false, 0}, {"AB", "ABCD", false, -1}, {"ABC", "", false, 0},
      {"", "A", false, -1},     {"AB ", "AB", true, 0},    {"AB", "AB  ", true, 0},
      {"AB", "ABC", true, -1},  {"ABD", "ABC", false, 1},  {"ABCD", "AB", true, 1},
      {"\x80", "A", false, 1},  // bytes compare unsigned
  };
  for (const auto& c : cases) EXPECT_EQ(compareText(c.a, c.b, c.exact), c.want) << c.a << " vs " << c.b;
}

// The closing blank is part of each text. Numbers appear without STR's padding but keep their own
// decimals, as in -1.50. The block holds a null pointer, so its text must come from the type
// alone.
TEST(ErrorArgText, EachTypeAsTheErrorBoxShowsIt) {
  Settings set;
  EXPECT_EQ(errorArgText(Value::str("abc"), set), "(C) \"abc\" ");
  EXPECT_EQ(errorArgText(Value::str("memo", true), set), "(M) \"memo\" ");
  EXPECT_EQ(errorArgText(Value::num(12), set), "(N) 12 ");
  EXPECT_EQ(errorArgText(Value::num(-1.5, -1, 2), set), "(N) -1.50 ");
  EXPECT_EQ(errorArgText(Value::date(julianFromYmd(1993, 1, 2)), set), "(D) 01/02/93 ");
  EXPECT_EQ(errorArgText(Value::logical(true), set), "(L) .T. ");
  EXPECT_EQ(errorArgText(Value::logical(false), set), "(L) .F. ");
  EXPECT_EQ(errorArgText(Value(), set), "(NIL) ");
  EXPECT_EQ(errorArgText(Value::array(), set), "(Array) ");
  EXPECT_EQ(errorArgText(Value::block(nullptr), set), "(Block) ");
}

}  // namespace
}  // namespace virivu::runtime
