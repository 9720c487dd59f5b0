// The screen clock: a 24-hour clock (HH:MM:SS) that keeps itself drawn at a fixed
// screen position while the program waits for a key, without help from the screen
// that waits.
//
// CLOCK24(row, col[, attr]) installs it (or moves and recolours an installed one);
// UNCLOCK24() removes it. It runs on the keyboard's tick, about 18.2 times a second
// of waiting: every tick rewrites its eight cells (so a screen that overwrote them
// gets the clock back at once) and every 18th tick recomputes the text from the
// timer-tick count since midnight. A missing or negative attribute draws light grey
// on black (7). The clock writes nothing but its eight cells and never moves the
// cursor. The keyboard holds one tick callback: the clock owns it while installed.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/session/session.h"

namespace virivu::runtime {
class FunctionRegistry;
}

namespace virivu::syslib {

using runtime::Session;

constexpr double kTicksPerSecond = 1193180.0 / 65536.0;  // about 18.2065

// CLOCK24 with a position: installs or moves the clock; returns true.
bool CLOCK24(Session& s, int row, int col, int attr = -1);
// CLOCK24 without arguments: true while the clock is installed.
bool CLOCK24(Session& s);
void UNCLOCK24(Session& s);

// Registers CLOCK24 and UNCLOCK24 for calls by name (CLOCK24 without arguments asks;
// with them a missing or non-numeric argument counts as 0, the attribute as missing).
void addClockFunctions(runtime::FunctionRegistry& r);

// The clock text for a count of timer ticks since midnight, with the clock's own
// arithmetic (an hour is 2 x 32772 ticks, a minute 1092, a second 18; a second or
// minute that comes out as 60 carries into the next minute or hour).
std::string clockText(std::uint32_t ticks);
// Timer ticks since midnight of a time of day in hundredths of a second.
std::uint32_t ticksOfCentis(std::int32_t centis);

}  // namespace virivu::syslib
