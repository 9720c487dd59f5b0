// The supervisor options (the main menu's Alt Z, "Supervisor Options & Configuration").
//
// CONFIG() reloads the settings, draws the options' box (rows 1-24, columns 0-25) and
// shows the 27 options in a list until Esc; each choice runs PCONFIG1(option), and
// every option ends by pushing Down so the highlight moves on to the next one.
// Leaving hides deleted records again. The main menu reopens the tables afterwards.
//
// PCONFIG1(option) carries out one option, 1 to 27. The settings (1-3, 5-8, 13, 16,
// 17, 21, 23-26) are saved to the configuration file when confirmed and read back
// from it when abandoned with Esc. The others: 4 the last call reference (REFER.CFG),
// 9-11 and 15 the pick lists and the raw phone log, 12 the serial-number codes, 14
// the issue of PIN blocks, 18 the password list, 19 the global pack, 20 the database
// tools (MISC, by name), 22 the system page, 27 the credits.
#pragma once

namespace virivu::runtime {
class Session;
}

namespace virivu::supervisor {

void CONFIG(runtime::Session& s);
void PCONFIG1(runtime::Session& s, int option);

}  // namespace virivu::supervisor
