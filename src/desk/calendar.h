// The month calendar the main screen's header and the note headers draw in their box
// at rows 0-9, columns 58-79 (the box itself is the caller's): the title
// "[" + month + " " + year + "]" centred on row 0, the weekday row, a divider, and up
// to six week rows from row 3, today's day in WHITE (FP).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace virivu::runtime {
class Session;
}

namespace virivu::desk {

// The month calendar of `today` (a Julian day) in rows 0-8, columns 58-79, in INVERSE2.
void drawCalendar(runtime::Session& s, std::int32_t today);
// FP: today's day number in the calendar, in WHITE. Returns "".
std::string FP(runtime::Session& s);

// Where the calendar writes day `day` of the month of `today`: row and column, or
// {-1, -1} when the day is not in that month.
std::pair<int, int> calendarCell(std::int32_t today, int day);

}  // namespace virivu::desk
