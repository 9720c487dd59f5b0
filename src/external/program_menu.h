// The run-another-application menu: a table of outside programs (MENU.DBF in the
// database directory, in the lent work area data::kAreaWork, index Menu.ntx on
// FILENAME) browsed, edited and run from the desk.
//
// SCMENU shows the browser; Enter on an entry whose program file exists runs it:
// the entry's counters are written first (RUNS + 1, LASTDATE, LASTTIME, LASTUSER,
// under the record lock), every table is closed, the launcher runs the program with
// the screen handed over (in the entry's LOCATION when that directory exists), and
// afterwards the desk goes back to its start-up directory, remembers the entry in
// D_MENU (KILLFILE), reopens every table and positions the PIN table on the current
// PIN. The current call stays current when it is still open; otherwise it is cleared.
//
// The program run is the file found at LOCATION\FILENAME (names are found whatever
// their case, as everywhere in the desk), given to the shell by its host path.
//
// DBMENU is the browser's key handler: Del/Ctrl-U toggle the deletion mark, Ctrl-N
// adds an entry, F2 edits one, F5-F9 and data keys search, Enter checks that the
// program exists ("File Not Found!" otherwise). KILLFILE(n) also sweeps swap files
// the launcher left behind in the entry's location (a station that died while a
// program ran): only the launcher's own names (eight digits, no extension) dated
// before yesterday are erased.
#pragma once

#include <string>

#include "desk/desk.h"
#include "runtime/session/session.h"

namespace virivu::external {

using runtime::Session;

void SCMENU(Session& s);
int DBMENU(Session& s, int mode, int column);
std::string KILLFILE(Session& s, long record);

// The launcher's swap-file names that KILLFILE may erase.
bool isLeftSwapFile(const std::string& name);

// Registers SCMENU in the desk's action table.
void addActions(desk::Desk& d);

}  // namespace virivu::external
