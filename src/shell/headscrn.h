// The main screen's header (rows 0-9): the product banner, the user and log-in time
// fields, and the month calendar in the box at columns 58-79 whose bottom edge holds
// the screen clock (row 9, column 65). The menu area (rows 21-23) is cleared in
// INVERSE1. Drawn once per start-up pass; the main loop keeps an image of it.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/session/session.h"

namespace virivu::shell {

using runtime::Session;

// Clears the screen and draws the header, calendar included.
void HEADSCRN(Session& s);
// The month calendar of `today` (a Julian day) in rows 0-8, columns 58-79.
void drawCalendar(Session& s, std::int32_t today);
// FP: today's day number in the calendar, in WHITE. Returns "".
std::string FP(Session& s);

// Where the calendar writes day `day` of the month of `today`: row and column, or
// {-1, -1} when the day is not in that month.
std::pair<int, int> calendarCell(std::int32_t today, int day);

}  // namespace virivu::shell
