#include "shell/headscrn.h"

#include <cmath>

#include "runtime/clock/clock.h"
#include "runtime/screen/color.h"
#include "runtime/screen/screen.h"
#include "runtime/value/date.h"
#include "desk/screen_text.h"

namespace virivu::shell {
using namespace desk;

using namespace runtime;

namespace {

// The product name in block letters, five rows; '#' is a full block.
const char* const kLetters[][5] = {
    {"#   #", "#   #", "#   #", " # # ", "  #  "},  // V
    {"#", "#", "#", "#", "#"},                      // I
    {"### ", "#  #", "### ", "# # ", "#  #"},       // R
    {"#  #", "#  #", "#  #", "#  #", " ## "},       // U
};
const int kWord[] = {0, 1, 2, 1, 0, 3};  // V I R I V U

// Each pixel is two cells wide: a full block (DBh), its top row drawn with lower
// halves (DCh) and its bottom row with upper halves (DFh) to round the letters, and
// a light shade (B0h) as a shadow right of each stroke.
std::string bannerRow(int r) {
  std::string px;
  for (int i = 0; i < 6; ++i) {
    if (i) px += ' ';
    px += kLetters[kWord[i]][r];
  }
  px += ' ';  // room for the last stroke's shadow
  std::string out;
  for (std::size_t i = 0; i < px.size(); ++i) {
    bool on = px[i] == '#';
    bool leftOn = i > 0 && px[i - 1] == '#';
    char cell = on ? (r == 0 ? '\xDC' : r == 4 ? '\xDF' : '\xDB') : (leftOn ? '\xB0' : ' ');
    out += cell;
    out += on ? cell : ' ';
  }
  return out;
}

int firstWeekday(std::int32_t today) {  // 0 = Sunday
  Ymd d = ymdFromJulian(today);
  return dayOfWeek(julianFromYmd(d.year, d.month, 1)) - 1;
}

}  // namespace

std::pair<int, int> calendarCell(std::int32_t today, int day) {
  Ymd d = ymdFromJulian(today);
  if (!validYmd(d.year, d.month, day)) return {-1, -1};
  int pos = firstWeekday(today) + day - 1;  // cells counted from the first row's Sunday
  return {3 + pos / 7, 59 + 3 * (pos % 7)};
}

void drawCalendar(Session& s, std::int32_t today) {
  Screen& sc = s.screen();
  std::string saved = useColor(s, "INVERSE2");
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
  useColor(s, saved);
  FP(s);
}

std::string FP(Session& s) {
  std::int32_t today = s.clock().today();
  auto [r, c] = calendarCell(today, ymdFromJulian(today).day);
  if (r < 0) return "";
  std::string saved = useColor(s, "WHITE");
  int day = ymdFromJulian(today).day;
  s.screen().say(r, c, (day < 10 ? " " : "") + std::to_string(day));
  useColor(s, saved);
  return "";
}

void HEADSCRN(Session& s) {
  runtime::ProcGuard chain(s, "HEADSCRN");
  Screen& sc = s.screen();
  std::string saved = runtime::colorSettingText(sc.color());
  sc.clearAll();
  useColor(s, "INVERSE2");
  sc.clear(0, 0, 9, 79);
  sc.say(0, 1, "VIRIVU Help Desk   Version 4.00");
  sc.say(1, 1, "Telephone support for PIN holders and their calls");
  for (int r = 0; r < 5; ++r) sc.say(2 + r, 1, bannerRow(r));
  useColor(s, "INVERSE1");
  sc.clear(21, 0, 23, 79);
  useColor(s, "W/B");
  sc.clear(7, 0, 9, 58);
  sc.say(8, 2, "User");
  sc.say(8, 40, "Time On");
  useColor(s, "INVERSE2");
  sc.clear(0, 58, 9, 79);
  sc.box(0, 58, 9, 79, kFrameSingle, sc.attr());
  sc.box(7, 0, 9, 58, kFrameSingle, sc.attr());
  sc.say(9, 58,
         "\xC1" + std::string(5, '\xC4') + "\xB4" + std::string(8, ' ') + "\xC3" +
             std::string(5, '\xC4') + "\xD9");
  sc.say(7, 58, "\xB4");
  drawCalendar(s, s.clock().today());
  useColor(s, saved);
}

}  // namespace virivu::shell
