// The supervisor's database tools: the tool menu and every tool it runs, on any
// table of the data directory or any file of the current directory.
//
// addActions() puts MISC, BKDOOR and each tool into the desk by its desk name, so
// the supervisor's options reach them with runAction(s, "MISC"). Every tool takes
// its names and expressions as typed text, leaves nothing open when the menu closes
// all tables after it, and changes records only under their record locks.
#pragma once

#include <string>

#include "desk/desk.h"
#include "runtime/session/session.h"
#include "runtime/value/value.h"

namespace virivu::dbtools {

using runtime::Session;

void addActions(desk::Desk& d);

// The tool menu, and the dispatch of its entry n (1-18).
void MISC(Session& s);
void BKDOOR(Session& s, int n);

// Table tools.
void FAPPEND(Session& s);
void FCOPY2(Session& s);
void FDELETE(Session& s);
void FRECALL(Session& s);
void FINDEX(Session& s);
void PACKIT(Session& s);
void FZAP(Session& s);
void FSORT(Session& s);

// Table browser and field lister.
void BROWSEIT(Session& s);
void PROCLIST(Session& s);
// MENU_KEY: 1 for F1, 2-8 for F2-F8, 257 - key for 249-255, otherwise 0.
int MENU_KEY(int keystroke);
void XKEY_CLEAR(Session& s);
void XKEY_NORM(Session& s);
// FILE_UDF: the text editor's status ("line/column" at row 24, column 65).
int FILE_UDF(Session& s, int mode, int line, int col);

// Structure and file tools.
void FMAKEDB(Session& s);
void FMODYDB(Session& s);
// The change itself: `table` rebuilt from the structure table xxx.dbf (open in the
// current area, which is closed) and put in the table's place, crash-safely.
void rebuildTable(Session& s, const std::string& table);
// FUNIQUE: a new table's name that is not empty and names no existing table.
bool FUNIQUE(Session& s, runtime::Value& nm);
void F_ERASE(Session& s);
void FRUN(Session& s);
void EDITOR(Session& s);
void FTYPEIT(Session& s);

}  // namespace virivu::dbtools
