// The reports menu (REPORTS, Alt R on the main menu) and the reports' procedures in
// the desk's action table.
#pragma once

#include "desk/desk.h"
#include "runtime/session/session.h"

namespace virivu::reports {

void REPORTS(runtime::Session& s);
// Adds REPORTS, PDRIVER, every report and list, CALCU and VIEWRPT by their desk names.
void addActions(desk::Desk& d);

}  // namespace virivu::reports
