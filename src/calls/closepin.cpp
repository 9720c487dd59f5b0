/*
 * Closes the current support call in three steps: a resolution is settled, the operator confirms,
 * and closeCurrentCall moves the record to the history. GETRES2 picks the resolution through the
 * shared code-table list, with DBPICK4 judging the keys, and writes it into the call record before
 * the confirmation is asked. The steps work on the record area 3 stands on, so that area must
 * already be on the call to be closed.
 */
#include "calls/closepin.h"

#include "calls/call_records.h"
#include "calls/call_screen.h"
#include "calls/tstom.h"
#include "data/locks.h"
#include "data/workarea_ops.h"
#include "desk/actions.h"
#include "desk/line24.h"
#include "desk/screen_text.h"
#include "desk/statline.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "runtime/clock/clock.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/ui/menu.h"

namespace virivu::calls {

using runtime::Session;
using runtime::Value;
namespace key = runtime::key;

namespace {
const CodeList kResolutions{"RESOLUTE", "RESOLUTION", "[ SELECT RESOLUTION ]", "[ CLOSE SUPPORT CALL ]"};
}

int DBPICK4(Session& s, int mode, int) {
  if (mode < runtime::kBrowseKey) {
    s.keyboard().clearKey(key::kUp);
    s.keyboard().clearKey(key::kDown);
    desk::STATLINE2(s);
    return 1;
  }
  int k = s.keyboard().lastKey();
  // A blank entry cannot be chosen: Enter on it shows the message and returns 2, which keeps the
  // list open, while Esc still leaves.
  if (k == key::kEnter && desk::trimmed(textOf(s, "RESOLUTION")).empty()) {
    runtime::Screen& sc = s.screen();
    desk::Window w(s, desk::Window::ColourOnly{});
    w.color("MAGENTA");
    sc.clear(24, 0, 24, 79);
    sc.say(24, 1, "You must select a VALID (Not Blank), Resolution Code!    (Press Esc to Abort)");
    w.color("RBLINK");
    sc.say(24, 55, "!");
    w.color("WHITE");
    for (double hz : {3243.0, 2043.0, 2843.0, 4043.0, 2943.0}) desk::TTONE(s, hz, 1);
    desk::inkey(s, 2);
    sc.clear(24, 0, 24, 79);
    return 2;
  }
  if (k == key::kEsc || k == key::kEnter) return 0;
  return 1;
}

// False stops the closing: the operator pressed Esc, or the choice could not be written. When the
// code table cannot be opened or is empty the callback never runs, so the result stays true and
// the call goes on with the resolution it already has.
bool GETRES2(Session& s) {
  data::AreaGuard back(s);
  data::selectArea(s, kAreaIncident);
  std::string resolution = textOf(s, "RESOLUTION");
  bool result = true;
  withCodeTable(s, kResolutions, [&](bool indexed) {
    if (indexed) {
      // A resolution already in the table is kept without asking. A blank one always brings up the
      // list, even if the table holds a blank entry.
      if (runtime::DBSEEK(s, Value::str(desk::PAD(resolution, 30)), false) &&
          !desk::trimmed(resolution).empty())
        return;
      data::goTop(s);
    }
    std::string chosen;
    if (!browseCodeList(
            s, kResolutions, [&s](int mode, int col) { return DBPICK4(s, mode, col); }, chosen)) {
      result = false;
      return;
    }
    // The write needs INCIDENT selected, but withCodeTable closes whatever area is selected once
    // the callback returns. This guard gives the code table's area back first, so that INCIDENT
    // stays open.
    data::AreaGuard g(s);
    data::selectArea(s, kAreaIncident);
    // A resolution that could not be written (the error box said why) closes nothing.
    data::RecordLock lock(s);
    if (!lock.held() || !data::putField(s, "RESOLUTION", Value::str(chosen)) || !data::flush(s)) {
      data::discardChanges(s);
      result = false;
    }
  });
  s.screen().setCursorShape(runtime::CursorShape::Underline);
  return result;
}

void CLOSEPIN(Session& s) {
  runtime::Screen& sc = s.screen();
  desk::Window w(s, 2, 0, 9, 57);
  w.color("BLUE");
  sc.clear(2, 0, 9, 57);
  sc.box(2, 0, 9, 57, runtime::kFrameDouble, sc.attr());
  sc.clear(24, 0, 24, 79);
  w.color("INVERSE2");
  sc.say(2, 5, "[ CLOSE CURRENT SUPPORT CALL! ]");
  w.color("WHITE");
  sc.say(3, 3, "You are about to CLOSE this support call!");

  data::AreaGuard back(s);
  data::selectArea(s, kAreaIncident);
  if (!GETRES2(s)) return;
  desk::runAction(s, "DISPPIN_V");
  w.color("WHITE");
  sc.clear(24, 0, 24, 79);
  data::selectArea(s, kAreaIncident);
  sc.say(5, 3, "Resolution -> " + textOf(s, "RESOLUTION").substr(0, 30));
  w.color("GREEN");
  sc.say(7, 28, "Minutes Active: ");
  w.color("WHITE");
  // Worked out before the closing, which empties D_START.
  sc.say(7, 44, minutesActive(s, s.clock().time(), desk::strVar(s, "D_START")));
  sc.say(7, 3, "Are you sure?  (Y/N)");
  sc.setCursorShape(runtime::CursorShape::Underline);
  std::vector<runtime::MenuPrompt> yn{{7, 19, "Y", ""}, {7, 21, "N", ""}};
  // The bar starts on N, so an Enter pressed too early closes nothing.
  int choice = 2;
  runtime::lightBarMenu(s, yn, choice, runtime::HotKeyCall{"CLOSEPIN", 0, "YN"});
  // The resolution written by GETRES2 stays in the record after a refusal.
  if (choice != 1) return;
  if (!closeCurrentCall(s)) {
    desk::say24(s, "The call could not be closed: it stays open");
    desk::TTONE(s, 2323, 1);
    desk::inkey(s, 3);
  }
  sc.clear(10, 0, 20, 79);
  // From here INCIDENT is meant to stay selected; the earlier returns give back the caller's area.
  back.dismiss();
  data::selectArea(s, kAreaIncident);
}

}  // namespace virivu::calls
