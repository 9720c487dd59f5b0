// Shared opening, the append under a file lock, and the exclusive check.
//
// USE_NET(file, exclusive = false, tries = 5) opens a table in the current work area
// (no alias: the alias is the file name). A name that exists neither as given nor
// with ".DBF" gives false at once. While another station holds the table in a
// conflicting mode, each refused attempt shows the count-down box at rows 13-16
// ("Trying to LOCK File: ", "Count Down: n"), three tones and a wait of 2 seconds or a
// key; tries = 0 waits until the table is free.
// INDEX_NET(ntx, tries) opens an index of the current area's table the same way:
// while another program holds the index file (building it, say), the same count-down
// box; false when it never came free or could not be opened (then the caller must
// not go on with the table, whose index would miss its changes).
// F_APPEND() appends a blank record under the file lock: one silent attempt, then up
// to five with the row-24 message and four pauses of 1 second; false when the lock
// never came (the caller skips its new record). With keepLock the file lock stays
// held after a successful append: the caller fills the new record and unlocks, so
// the fields go out under the lock the append took, without a record lock after it.
// F_CK_FIL(name) opens a table exclusively (3 tries) with its same-named index, or
// shows "Someone using DATABASE: " + name + " EXCLUSIVELY!!!" and gives false.
#pragma once

#include <string_view>

namespace virivu::runtime {
class Session;
}

namespace virivu::data {

using runtime::Session;

bool USE_NET(Session& s, std::string_view file, bool exclusive = false, int tries = 5);
bool INDEX_NET(Session& s, std::string_view ntx, int tries = 5);
bool F_APPEND(Session& s, bool keepLock = false);
bool F_CK_FIL(Session& s, std::string_view name);

}  // namespace virivu::data
