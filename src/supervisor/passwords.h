// The password list: the supervisor's maintenance of the user table (CALLOG.CFG).
//
// PASSWORDS() opens the user table in the lent work area (data::kAreaWork); with no
// table or no users it returns at once. Otherwise it draws the frame (F_SHOPASS(s,
// true): the letters of the main menu's options and their exclusion codes, the labels
// of the highlighted user's values) and browses rows 16-21 with every field but
// PASSWORD, DBPASS answering the browser. Afterwards that area is closed and the area
// and the screen are given back.
//
// DBPASS keys: Ctrl N adds a user (the date, the station's network name as LOGIN,
// active, logged out, D_EXCLUDE's exclusions, the default password of new users
// from the setting D_NEWPASS) and opens the edit form on it; F2 or Enter edit the
// highlighted user; Ctrl U marks it deleted; F5 to F9 search by key; a data key
// starts the incremental search; Esc ends the list.
//
// The password is never shown, kept or written readable: the frame shows seven
// mask characters when the user has one, the form's password entry is hidden and
// starts empty, an empty entry keeps the current password, and a typed one is stored
// as a new hash (data/password_hash.h).
#pragma once

#include <string>

#include "runtime/ui/entry_field.h"
#include "runtime/value/value.h"

namespace virivu::runtime {
class Session;
}

namespace virivu::supervisor {

void PASSWORDS(runtime::Session& s);
int DBPASS(runtime::Session& s, int mode, int column);
void F_SHOPASS(runtime::Session& s, bool frame = false);

// What a new user's PASSWORD field gets: the stored value of D_NEWPASS when it holds
// a hash, else "!" (no usable password until the supervisor gives one).
std::string newUserPassword(runtime::Session& s);

// A hidden password entry at (row, col) over `typed`: seven columns wide, scrolling
// over a longer entry so that a password longer than the log-in box takes is seen
// and refused on row 24 (data::passwordTooLong), the cursor staying in the entry.
// `typed` starts empty (kPasswordEntry blanks).
inline constexpr int kPasswordEntry = 20;
runtime::EntryField passwordEntry(runtime::Session& s, const char* name, int row, int col,
                                  runtime::Value& typed);

}  // namespace virivu::supervisor
