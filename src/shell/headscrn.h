// The main screen's header (rows 0-9): the product banner, the user and log-in time
// fields, and the month calendar in the box at columns 58-79 whose bottom edge holds
// the screen clock (row 9, column 65). The menu area (rows 21-23) is cleared in
// INVERSE1. Drawn once per start-up pass; the main loop keeps an image of it.
#pragma once

#include <cstdint>
#include <string>

#include "desk/calendar.h"
#include "runtime/session/session.h"

namespace virivu::shell {

using runtime::Session;

// Clears the screen and draws the header, calendar included.
void HEADSCRN(Session& s);
// The calendar and FP are the desk's (desk/calendar.h).
using desk::calendarCell;
using desk::drawCalendar;
using desk::FP;

}  // namespace virivu::shell
