// The browse status line on row 24 that every table browser redraws after each move,
// and the insert-mode indicator that shares it.
//
// STATLINE2: SHOW_INS2, then for the current work area's table "<NONE>" when it has
// no records, "<EOF>" at its end, else "<DELETED>" (or blanks) at column 28 and
// "recno/count" at column 58, padded to 21 characters. Returns 0.
// SHOW_INS2: "<INSERT ON>" at row 24, column 4 while insert mode is on, else 11
// blanks. TOG_INS2: toggles insert mode, redraws it with the cursor hidden, then
// shows the cursor. Both return 0.
#pragma once

#include "runtime/session/session.h"

namespace virivu::desk {

using runtime::Session;

int STATLINE2(Session& s);
int SHOW_INS2(Session& s);
int TOG_INS2(Session& s);

}  // namespace virivu::desk
