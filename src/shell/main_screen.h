// The main screen: after log-in, the header with the current call, the 15-prompt
// light-bar menu on rows 21-23 and its hot keys, for ever. Each choice runs one
// procedure of the action table (desk/actions.h) and the screen is restored from HEADSCRN
// afterwards. A choice that is excluded for the operator (P_EXCLUDE), that needs a
// current call while there is none (D_PIN blank) or the drop directory while there
// is none (D_LOGLOC empty), or whose procedure is not part of this build, gives only
// the refusal beep (2323 Hz then 4242 Hz, one tick each).
//
// MAINMENU never returns: the program ends in F_EXIT (QuitException), and a
// run-time error the operator fails out of leaves by BreakException into the
// restart loop.
#pragma once

#include <string>
#include <string_view>

#include "desk/desk.h"
#include "runtime/session/session.h"

namespace virivu::shell {

using runtime::Session;

// The main menu: the log-in scan for the operator's open call, then the loop.
[[noreturn]] void MAINMENU(Session& s);
// The steps before the loop (user and time on row 8, HEADSCRN, the log-in scan for
// the operator's open call among 25 incidents, SCRN8).
void mainMenuStart(Session& s);
// One pass of the loop: the menu, then the dispatch of the choice.
void mainMenuPass(Session& s);

// True when the exclusion character is in P_EXCLUDE.
bool excluded(Session& s, char exclusion);

// F_EXIT: the quit confirmation. Ends the program (QuitException{0}) when the
// operator answers Y; returns "" otherwise.
std::string F_EXIT(Session& s);

// SHOMUM: the memory window (rows 9-13, columns 20-60) for up to 30 seconds or a key.
void SHOMUM(Session& s);
// The memory figures it shows, in kilobytes: 0 available memory, 1 the largest block
// the process could still take, 2 memory a child program could use.
long memoryKilobytes(int which);

// Binds HEADSCRN, the main menu and F1 help into the desk's start-up hooks, and adds
// the choices the main screen answers itself (F_EXIT, MAINHELP, F_REINDEX, SHOMUM).
void registerMainScreen(desk::Desk& d);

}  // namespace virivu::shell
