// Dates as the xBase family keeps them: a Julian day number, 0 for the empty date.
//
// Texts: DTOC gives MM/DD/YY (MM/DD/YYYY under SET CENTURY ON), the empty date as
// "  /  /  "; CTOD reads the same forms, a two-digit year read in a hundred-year window
// (YearWindow: SET EPOCH's, or by default the hundred years ending twenty years after
// today);
// DTOS gives YYYYMMDD (eight blanks for the empty date). Day and month names are
// English, as the desk shows them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace virivu::runtime {

struct Ymd {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
};

// Julian day number of a calendar date (proleptic Gregorian); 0 when not a date.
std::int32_t julianFromYmd(int year, int month, int day);
// The calendar date of a Julian day number; all zero for the empty date (<= 0).
Ymd ymdFromJulian(std::int32_t julian);
bool validYmd(int year, int month, int day);

// Day of the week, 1 = Sunday .. 7 = Saturday; 0 for the empty date.
int dayOfWeek(std::int32_t julian);
const char* dayName(std::int32_t julian);    // "" for the empty date
const char* monthName(std::int32_t julian);  // "" for the empty date

// MM/DD/YY or MM/DD/YYYY; DD/MM/YY[YY] when 'european'.
std::string dateToText(std::int32_t julian, bool century, bool european = false);
void dateToText(std::string& out, std::int32_t julian, bool century, bool european = false);
// The hundred years a two-digit year is read in, given by the window's last day: a
// typed 05/01/47 is the latest May 1st of a year ending in 47 that is not after it.
struct YearWindow {
  Ymd last{1999, 12, 31};
};
// SET EPOCH: the years epoch .. epoch + 99.
YearWindow yearsFromEpoch(int epoch);
// The hundred years ending twenty years after the given day (on 2027-01-02: from
// 1947-01-03 to 2047-01-02), so that a window moves with the clock.
YearWindow yearsEndingTwentyYearsAfter(std::int32_t today);
// The year of a two-digit year 'yy' on day 'day' of 'month' in the window.
int yearInWindow(int yy, int month, int day, const YearWindow& w);

// Reads MM/DD/YY[YY] (any of / - . as separators); 0 for a blank or invalid text.
std::int32_t dateFromText(std::string_view text, const YearWindow& years, bool european = false);
inline std::int32_t dateFromText(std::string_view text, int epoch, bool european = false) {
  return dateFromText(text, yearsFromEpoch(epoch), european);
}
// YYYYMMDD, or eight blanks for the empty date.
void dateToDtos(std::string& out, std::int32_t julian);
// Reads YYYYMMDD; 0 for blanks or an invalid date.
std::int32_t dateFromDtos(std::string_view text);

}  // namespace virivu::runtime
