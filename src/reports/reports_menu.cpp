/*
 * Shows the reports menu and runs the chosen entry as a desk action. REPORTS loops until Esc: it
 * paints the screen, lets the user pick from kEntries, runs that entry's procedure by name and
 * closes the printer. The names are tied to their functions in addActions, so the two lists must
 * agree.
 */
#include "reports/reports_menu.h"

#include <vector>

#include "data/opendbfs.h"
#include "desk/config.h"
#include "desk/desk.h"
#include "desk/screen_text.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "reports/big_text.h"
#include "reports/calculator.h"
#include "reports/output.h"
#include "reports/pdriver.h"
#include "reports/table_reports.h"
#include "reports/viewer.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/ui/pick_list.h"

namespace virivu::reports {

namespace {

struct Entry {
  const char* text;
  const char* proc;
};

// Choice c runs item c - 1, so the order here is the order on screen. VIEWRPT must stay the 18th,
// the number REPORTS tests for.
const Entry kEntries[18] = {
    {"Printer Setup", "PDRIVER"},
    {"PIN List", "PINLIST"},
    {"PIN Labels", "PINLAB"},
    {"PIN Phone List", "PINPHONE"},
    {"PIN Expanded Report", "PINRPT"},
    {"PIN Usage/History Report", "USAGE"},
    {"PIN Profile/Applications Report", "PINPRO"},
    {"Open Call Log List", "OPENLIST"},
    {"Daily Call Log Report", "OPENCALL"},
    {"Incident/Support Call Log Report", "CALL_LOG"},
    {"Category #1/Problem List", "CAT1LIST"},
    {"Category #2/Problem List", "CAT2LIST"},
    {"Resolutions List", "RESOLIST"},
    {"Customer List", "CUSTLIST"},
    {"Customer Labels", "CUSLAB"},
    {"Configuration Status Report", "CFRPT"},
    {"Calculator", "CALCU"},
    {"View Reports On Screen", "VIEWRPT"},
};

// The entry chosen last, where the menu opens the next time (per station).
struct MenuState {
  int last = 1;
};

}  // namespace

// Item i is the procedure of menu entry i + 1.
std::vector<std::string> menuProcs() {
  std::vector<std::string> r;
  for (const Entry& e : kEntries) r.push_back(e.proc);
  return r;
}

void REPORTS(Session& s) {
  runtime::ProcGuard pg(s, "REPORTS");
  desk::reportProblems(s, desk::loadConfig(s, desk::kConfigFile));
  desk::Window w(s);
  runtime::Screen& scr = s.screen();
  // Called again on each round, since the action just run may have drawn over the screen.
  auto paint = [&] {
    {
      desk::ColorScope c(s, "BLUE");
      scr.clear(11, 0, 22, 79);
      c.set("INVERSE");
      desk::CENTER1(s, "MORA SUPPORT CALLS MANAGEMENT SYSTEM REPORTS", 10);
      c.set("INVERSE1");
      scr.say(23, 0, desk::PAD("Esc (Exit)   F1 (Help)    Enter (Select)", 80));
      c.set("MAGENTA");
      bigText(s, 15, 3, "REPORTS");
    }
    scr.say(11, 26, "Select Report ->");
  };
  runtime::PickList list;
  list.top = 11;
  list.left = 43;
  list.bottom = 22;
  list.right = 78;
  for (const Entry& e : kEntries) list.items.push_back(e.text);
  // Only Esc leaves: Left and Right (a sideways move of the mouse) do nothing here.
  list.userFunc = [&s](int mode, int, int) {
    // Calls that do not report a key change nothing. The int casts give all the returns one type,
    // which a lambda without a declared return type needs.
    if (mode != runtime::kPickKey) return int(runtime::kPickContinue);
    switch (s.keyboard().lastKey()) {
      case runtime::key::kEnter: return int(runtime::kPickSelect);
      case runtime::key::kEsc: return int(runtime::kPickAbort);
      case runtime::key::kLeft:
      case runtime::key::kRight: return int(runtime::kPickContinue);
      default: return int(runtime::kPickGoto);
    }
  };
  // A reference into the station's state, so the assignment in the loop is what the next call of
  // REPORTS starts from.
  int& last = runtime::appStateOf<MenuState>(s, "reports.menu").last;
  for (;;) {
    paint();
    list.initial = last;
    // Rows count from 0 and the list has 12, screen rows 11 to 22. Entry 5 opens on row 4; entries
    // 12 to 18 open on row 11, the bottom one.
    list.initialRow = last - 1 < 11 ? last - 1 : 11;
    int c = runtime::pickList(s, list);
    if (c == 0) break;
    last = c;
    desk::runAction(s, kEntries[c - 1].proc);
    // After entry 18 this runs at once, before the menu comes back; for the others it waits until
    // the menu is left.
    if (c == 18) data::OPENDBFS(s);
    // Ends whatever destination the action left open, so its output does not run into that of the
    // next choice.
    closePrinter(s);
    // Puts the console setting back on, in case the action turned it off.
    s.set().console = true;
    // The waiting key moves the highlight on by one when the list opens: after entry 2 it starts
    // on 2 and steps to 3.
    s.keyboard().push(std::vector<int>{runtime::key::kDown});
  }
  data::OPENDBFS(s);
}

// A new menu entry needs its name here, spelled as in kEntries. REPORTS is registered as well,
// though it is not an entry of its own menu.
void addActions(desk::Desk& d) {
  d.actions.add("REPORTS", REPORTS);
  d.actions.add("PDRIVER", PDRIVER);
  d.actions.add("PINLIST", PINLIST);
  d.actions.add("PINLAB", PINLAB);
  d.actions.add("PINPHONE", PINPHONE);
  d.actions.add("PINRPT", PINRPT);
  d.actions.add("USAGE", USAGE);
  d.actions.add("PINPRO", PINPRO);
  d.actions.add("OPENLIST", OPENLIST);
  d.actions.add("OPENCALL", OPENCALL);
  d.actions.add("CALL_LOG", CALL_LOG);
  d.actions.add("CAT1LIST", CAT1LIST);
  d.actions.add("CAT2LIST", CAT2LIST);
  d.actions.add("RESOLIST", RESOLIST);
  d.actions.add("CUSTLIST", CUSTLIST);
  d.actions.add("CUSLAB", CUSLAB);
  d.actions.add("CFRPT", CFRPT);
  d.actions.add("CALCU", CALCU);
  d.actions.add("VIEWRPT", VIEWRPT);
}

}  // namespace virivu::reports
