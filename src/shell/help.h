// Context help on F1, everywhere.
//
// MORAHELP(prog, line, var) shows, in order: the key summary of the widget that was
// waiting (prog "DBEDIT" a browse, "MEMOEDIT" the text editor, "ACHOICE" a pick
// list); then the help note of the context (D_MODULE, prog, var) from the shared help
// table MORAHELP.DBF ("\mora\" when a shared installation is there, else the start
// directory), created empty on the first F1 in a new context and edited in place
// (Ctrl-W saves under the record lock, Esc leaves it as it was); F1 inside the note
// opens the manual viewer (SHOWDOC, manual_viewer.h). The screen and colour of the
// caller are restored completely. A help table that cannot be opened (held
// exclusively elsewhere) gives USE_NET's count-down for each place, then help
// returns; no help table at all: help returns after the key summary.
#pragma once

#include <string>
#include <string_view>

#include "runtime/keys/keyboard.h"
#include "runtime/session/session.h"

namespace virivu::shell {

using runtime::Session;

void MORAHELP(Session& s, std::string_view prog, int line, std::string_view var);
// MORAHELP as a hot-key procedure (F1).
void moraHelpKey(Session& s, const runtime::HotKeyCall& call);

// HELP_UDF: the note editor's status callback: line/column at row 22, column 68.
std::string HELP_UDF(Session& s, int mode, long line, long col);

// The key summary for a calling procedure; false when prog names none of the three.
bool helpKeySummary(Session& s, std::string_view prog);

}  // namespace virivu::shell
