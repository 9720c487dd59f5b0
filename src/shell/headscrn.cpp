#include "shell/headscrn.h"

#include <cmath>

#include "desk/calendar.h"
#include "desk/screen_text.h"
#include "desk/window.h"
#include "runtime/clock/clock.h"
#include "runtime/screen/color.h"
#include "runtime/screen/screen.h"
#include "runtime/value/date.h"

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

}  // namespace

void HEADSCRN(Session& s) {
  runtime::ProcGuard chain(s, "HEADSCRN");
  Screen& sc = s.screen();
  ColorScope color(s);
  sc.clearAll();
  color.set("INVERSE2");
  sc.clear(0, 0, 9, 79);
  sc.say(0, 1, "VIRIVU Help Desk   Version 4.00");
  sc.say(1, 1, "Telephone support for PIN holders and their calls");
  for (int r = 0; r < 5; ++r) sc.say(2 + r, 1, bannerRow(r));
  color.set("INVERSE1");
  sc.clear(21, 0, 23, 79);
  color.set("W/B");
  sc.clear(7, 0, 9, 58);
  sc.say(8, 2, "User");
  sc.say(8, 40, "Time On");
  color.set("INVERSE2");
  sc.clear(0, 58, 9, 79);
  sc.box(0, 58, 9, 79, kFrameSingle, sc.attr());
  sc.box(7, 0, 9, 58, kFrameSingle, sc.attr());
  sc.say(9, 58,
         "\xC1" + std::string(5, '\xC4') + "\xB4" + std::string(8, ' ') + "\xC3" +
             std::string(5, '\xC4') + "\xD9");
  sc.say(7, 58, "\xB4");
  drawCalendar(s, s.clock().today());
}

}  // namespace virivu::shell
