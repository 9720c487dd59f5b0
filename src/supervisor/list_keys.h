// The keys the supervisor's list browsers (the pick lists, the phone log, the
// password list) answer alike, after their own: Ctrl U marks the highlighted record
// deleted under its lock, Esc ends the browse, F5 to F9 search by the table's indexes
// (FINDER) and a typed character starts a search in the current order (FINDERX).
#pragma once

#include "runtime/session/session.h"

namespace virivu::supervisor {

// How a list answers after a search: the pick lists always repaint; the password
// list passes on the search's own answer (go on when the order has no index).
enum class AfterSearch { Repaint, SearchAnswer };

// The browser's answer to key k; go on for any other key.
int commonListKey(runtime::Session& s, int k, AfterSearch after);

}  // namespace virivu::supervisor
