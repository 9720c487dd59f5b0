#include "desk/calendar.h"

#include <cmath>

#include "desk/vars.h"
#include "desk/window.h"
#include "runtime/clock/clock.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/value/date.h"

namespace virivu::desk {

using namespace runtime;

namespace {

int firstWeekday(std::int32_t today) {  // 0 = Sunday
  Ymd d = ymdFromJulian(today);
  return dayOfWeek(julianFromYmd(d.year, d.month, 1)) - 1;
}

}  // namespace

std::pair<int, int> calendarCell(std::int32_t today, int day) {
  Ymd d = ymdFromJulian(today);
  if (!validYmd(d.year, d.month, day)) return {-1, -1};
  // In a month starting on Wednesday (3), day 15 has pos 17, giving row 5 and column 68.
  int pos = firstWeekday(today) + day - 1;  // cells counted from the first row's Sunday
  return {3 + pos / 7, 59 + 3 * (pos % 7)};
}

void drawCalendar(Session& s, std::int32_t today) {
  Screen& sc = s.screen();
  {
    ColorScope color(s, "INVERSE2");
    // The inside in the calendar's colour: no gaps between the days.
    sc.clear(1, 59, 8, 78);
    Ymd d = ymdFromJulian(today);
    std::string title = std::string("[") + monthName(today) + " " + std::to_string(d.year) + "]";
    int col = 58 + static_cast<int>(std::lround((22.0 - static_cast<double>(title.size())) / 2.0));
    sc.say(0, col, title);
    sc.say(1, 59, "S  M  T  W  T  F  S ");
    sc.say(2, 58, "\xC3" + std::string(20, '\xC4') + "\xB4");
    // Six week rows; a day is written only when it is a date of this month.
    int k = 0;
    for (int week = 1; week <= 6; ++week) {
      for (int wd = week == 1 ? firstWeekday(today) : 0; wd <= 6; ++wd) {
        ++k;
        if (!validYmd(d.year, d.month, k)) continue;
        std::string num = (k < 10 ? " " : "") + std::to_string(k);
        sc.say(2 + week, 59 + 3 * wd, num);
      }
    }
  }
  FP(s);
}

std::string FP(Session& s) {
  std::int32_t today = s.clock().today();
  auto [r, c] = calendarCell(today, ymdFromJulian(today).day);
  if (r < 0) return "";
  ColorScope color(s, "WHITE");
  int day = ymdFromJulian(today).day;
  s.screen().say(r, c, (day < 10 ? " " : "") + std::to_string(day));
  return "";
}

}  // namespace virivu::desk
