// The reports menu (REPORTS, Alt R on the main menu) and the reports' procedures in
// the desk's action table.
#pragma once

#include <string>
#include <vector>

#include "desk/desk.h"
#include "runtime/session/session.h"

namespace virivu::reports {

void REPORTS(runtime::Session& s);
// The procedures the menu's entries run by name, in entry order.
std::vector<std::string> menuProcs();
// Adds REPORTS, PDRIVER, every report and list, CALCU and VIEWRPT by their desk names.
void addActions(desk::Desk& d);

}  // namespace virivu::reports
