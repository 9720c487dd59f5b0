/*
 * Draws a splash inside a double frame by scrolling text up from the bottom row, then leaves it on
 * the screen with the cursor on row 24. The page tables feed one helper that moves a column range
 * up a row and writes the new line beneath. Two pages use the full width and pause after their
 * last line; the third goes in as pairs, left column then right.
 */
#include "shell/logo.h"

#include <array>
#include <vector>

#include "desk/line24.h"
#include "desk/vars.h"
#include "runtime/clock/clock.h"
#include "runtime/expr/expr.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"

namespace virivu::shell {
using namespace desk;

namespace {

using Page = std::array<const char*, 16>;

// Sixteen entries match the sixteen rows inside the frame, 5 to 20, so a full-width page pushes
// out exactly the one before it. A shorter list would still compile but leave null pointers, which
// std::string must not be given.
constexpr Page kPage1 = {"",
                         "                         V I R I V U",
                         "",
                         "              Help Desk for Telephone Support",
                         "                        Version 4.00",
                         "",
                         "   Calls from the voice response unit or taken by hand, PIN holders",
                         "   and their customers, call notes, call history and fast find.",
                         "",
                         "   Every table is shared by the workstations of the desk: records",
                         "   are changed under record locks, new records under a file lock.",
                         "",
                         "",
                         "",
                         "                  Starting the help desk...",
                         ""};

constexpr Page kPage2 = {"",
                         "   F1     help for the screen you are on, and the manual",
                         "   F2     edit the current support call",
                         "   F3     take an incoming call",
                         "   F4     close the current call",
                         "   Alt N  notes of the current call",
                         "   Alt O  the open calls",
                         "   Alt B  the PIN holders",
                         "   Alt H  the past calls",
                         "   Alt E  the customers",
                         "   Alt Z  supervisor options",
                         "",
                         "   Esc    leaves the screen you are on",
                         "",
                         "",
                         ""};

// Even entries go to the left column and odd ones to the right, so the entries must stay paired.
// The eight pairs fill rows 13 to 20, and the last eight lines of the second page remain above
// them, from Alt H on row 5.
constexpr Page kPage3 = {
    "Tables",
    "  .DBF tables, .DBT memos and .NTX indexes",
    "Indexes",
    "  rebuilt when missing, and once a day",
    "Fast find",
    "  any words of PIN, names, phone or ZIP",
    "Call files",
    "  one file per call in the LOG directory",
    "History",
    "  every closed call, newest first",
    "Reports",
    "  lists, labels and call reports",
    "Maintenance",
    "  VIRIVU INDEX rebuilds every index",
    "",
    "  Loading...",
};

void scrollLine(runtime::Session& s, int left, int right, const char* text) {
  runtime::Screen& scr = s.screen();
  scr.scroll(5, left, 20, right, 1);
  // The cut keeps text inside its column: 77 characters for 2 to 78, 23 for 2 to 24, 54 for 25 to
  // 78.
  scr.say(20, left, std::string(text).substr(0, static_cast<std::size_t>(right - left + 1)));
  // Keys typed during the scroll are dropped, so they cannot cut short the pause after a page.
  s.keyboard().clear();
}

}  // namespace

void LOGO(runtime::Session& s) {
  runtime::Screen& scr = s.screen();
  scr.setCursorShape(runtime::CursorShape::None);
  useColor(s, "W+/N");
  scr.clearAll();
  useColor(s, "B+/B,B+/W");
  scr.clear(4, 1, 21, 79);
  scr.box(4, 1, 21, 79, runtime::kFrameDouble, scr.attr());
  useColor(s, "W+/B,B+/W");
  for (const Page* p : {&kPage1, &kPage2}) {
    for (const char* line : *p) scrollLine(s, 2, 78, line);
    inkey(s, 1);
  }
  for (std::size_t i = 0; i < kPage3.size(); i += 2) {
    scrollLine(s, 2, 24, kPage3[i]);
    scrollLine(s, 25, 78, kPage3[i + 1]);
    scr.flush();  // each step of the scroll is seen before the pause
    s.clock().sleep(0.05);
  }
  useColor(s, "W/N");
  scr.setCursor(24, 0);
  scr.setCursorShape(runtime::CursorShape::Underline);
}

}  // namespace virivu::shell
