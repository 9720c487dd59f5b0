/*
 * Converts between Julian day numbers, calendar dates and their texts. Readers split a text into
 * year, month and day and leave the calendar check to julianFromYmd(); writers go back through
 * ymdFromJulian(). Since 0 is the answer for unreadable text as well as the empty date, bad input
 * shows as blanks when written out again.
 */
#include "runtime/value/date.h"

#include <cstdio>

namespace virivu::runtime {

namespace {
constexpr const char* kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
constexpr const char* kMonths[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};

// So 2000 is a leap year and 1900 is not.
bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

void put2(std::string& out, int n) {
  out.push_back(static_cast<char>('0' + (n / 10) % 10));
  out.push_back(static_cast<char>('0' + n % 10));
}
void put4(std::string& out, int n) {
  put2(out, (n / 100) % 100);
  put2(out, n % 100);
}
}  // namespace

bool validYmd(int y, int m, int d) {
  static constexpr int kLen[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  int len = kLen[m - 1] + (m == 2 && leap(y) ? 1 : 0);
  return d <= len;
}

std::int32_t julianFromYmd(int y, int m, int d) {
  if (!validYmd(y, m, d)) return 0;
  // Counts the year from March, so that the leap day comes last: `a` is 1 for January and
  // February, which become months 10 and 11 of the year before. (153 * mm + 2) / 5 is the number
  // of days before the month, 31 for April (mm = 1). 2000-01-01 gives 2451545.
  int a = (14 - m) / 12;
  long yy = y + 4800 - a;
  long mm = m + 12 * a - 3;
  return static_cast<std::int32_t>(d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 -
                                   32045);
}

Ymd ymdFromJulian(std::int32_t j) {
  if (j <= 0) return {};
  long a = j + 32044;
  // Undoes julianFromYmd(): 146097 days make 400 years and 1461 make four. The month again counts
  // from March, so m / 10 is 1 just for January and February and carries them into the next year.
  long b = (4 * a + 3) / 146097;
  long c = a - 146097 * b / 4;
  long d = (4 * c + 3) / 1461;
  long e = c - 1461 * d / 4;
  long m = (5 * e + 2) / 153;
  Ymd r;
  r.day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
  r.month = static_cast<int>(m + 3 - 12 * (m / 10));
  r.year = static_cast<int>(100 * b + d - 4800 + m / 10);
  return r;
}

// Day 2451545 leaves 6 after the + 1, giving 7, a Saturday.
int dayOfWeek(std::int32_t j) { return j <= 0 ? 0 : static_cast<int>((j + 1) % 7) + 1; }

const char* dayName(std::int32_t j) { return j <= 0 ? "" : kDays[dayOfWeek(j) - 1]; }

const char* monthName(std::int32_t j) { return j <= 0 ? "" : kMonths[ymdFromJulian(j).month - 1]; }

void dateToText(std::string& out, std::int32_t j, bool century, bool european) {
  out.clear();
  if (j <= 0) {
    out = century ? "  /  /    " : "  /  /  ";
    return;
  }
  Ymd d = ymdFromJulian(j);
  put2(out, european ? d.day : d.month);
  out.push_back('/');
  put2(out, european ? d.month : d.day);
  out.push_back('/');
  if (century) put4(out, d.year);
  else put2(out, d.year % 100);
}

std::string dateToText(std::int32_t j, bool century, bool european) {
  std::string s;
  dateToText(s, j, century, european);
  return s;
}

YearWindow yearsFromEpoch(int epoch) { return YearWindow{Ymd{epoch + 99, 12, 31}}; }

YearWindow yearsEndingTwentyYearsAfter(std::int32_t today) {
  Ymd t = ymdFromJulian(today);
  return YearWindow{Ymd{t.year + 20, t.month, t.day}};
}

int yearInWindow(int yy, int month, int day, const YearWindow& w) {
  // Tries the century of the window's last day, then steps back a hundred years if that lies after
  // it. With a window ending 2047-01-02, 46 gives 2046 and 99 gives 1999.
  int y = (w.last.year / 100) * 100 + yy % 100;
  bool after =
      y > w.last.year ||
      (y == w.last.year && (month > w.last.month || (month == w.last.month && day > w.last.day)));
  return after ? y - 100 : y;
}

std::int32_t dateFromText(std::string_view t, const YearWindow& years, bool european) {
  int part[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int p = 0;
  bool any = false;
  for (char c : t) {
    if (c >= '0' && c <= '9') {
      // At most four digits a part, which also keeps the sums small. Blanks are skipped wherever
      // they stand, so " 1/ 5/99" reads as 1/5/99.
      if (digits[p] >= 4) return 0;
      part[p] = part[p] * 10 + (c - '0');
      ++digits[p];
      any = true;
    } else if (c == '/' || c == '-' || c == '.') {
      if (++p > 2) return 0;
    } else if (c != ' ') {
      return 0;
    }
  }
  if (!any || p != 2 || digits[0] == 0 || digits[1] == 0 || digits[2] == 0) return 0;
  int m = european ? part[1] : part[0];
  int d = european ? part[0] : part[1];
  int y = part[2];
  // A year of three or four digits is taken as typed.
  if (digits[2] <= 2) y = yearInWindow(y, m, d, years);
  return julianFromYmd(y, m, d);
}

void dateToDtos(std::string& out, std::int32_t j) {
  out.clear();
  if (j <= 0) {
    out.assign(8, ' ');
    return;
  }
  Ymd d = ymdFromJulian(j);
  put4(out, d.year);
  put2(out, d.month);
  put2(out, d.day);
}

std::int32_t dateFromDtos(std::string_view t) {
  // Text after the eighth character is ignored.
  if (t.size() < 8) return 0;
  int v[8];
  for (int i = 0; i < 8; ++i) {
    char c = t[static_cast<std::size_t>(i)];
    if (c < '0' || c > '9') return 0;
    v[i] = c - '0';
  }
  int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
  return julianFromYmd(y, v[4] * 10 + v[5], v[6] * 10 + v[7]);
}

}  // namespace virivu::runtime
