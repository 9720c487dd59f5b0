// The one list of the desk's parts: the program builds its desk from it before any
// station starts. Each feature folder adds its procedures by their desk names; the
// shell binds the main screen and start-up's hooks. A part that is not listed here is
// not in the program: its menu choice gives the refusal beep.
#pragma once

#include "calls/calls_actions.h"
#include "dbtools/dbtools.h"
#include "desk/desk.h"
#include "external/program_menu.h"
#include "mouse/mouse.h"
#include "reference/reference_actions.h"
#include "reports/reports_menu.h"
#include "shell/main_screen.h"
#include "shell/startup.h"
#include "supervisor/supervisor_actions.h"

namespace virivu::app {

inline void buildDesk(desk::Desk& d) {
  // Every part first, then the desk's own functions; the function registry is sealed
  // after them, before any station starts.
  calls::addActions(d);                  // the call lifecycle, and TSTOM for expressions
  reference::addActions(d);              // DISPPIN, the PIN holders, the customers, Alt Q
  reports::addActions(d);                // REPORTS and its reports, PDRIVER, the viewer, the calculator
  supervisor::addActions(d);             // the log-in (getPass), CONFIG and the supervisor's options
  dbtools::addActions(d);                // MISC and the supervisor's database tools
  external::addActions(d);               // SCMENU, the program menu
  shell::registerMainScreen(d);          // the header, the main menu, F1 help, the menu's own choices
  shell::registerDeskFunctions();        // the desk's functions for expressions; then sealed
  d.hooks.mouseOn = mouse::deskTrapsOn;  // the mouse as Enter, Esc and arrow keys
  d.hooks.mouseOff = mouse::deskTrapsOff;
}

}  // namespace virivu::app
