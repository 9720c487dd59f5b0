// The call history: closed calls (area 5) newest first for each PIN (order 2), the
// PIN holder's name following the highlighted call through a relation to the PIN
// table (area 2) that lasts while the browse runs; deleted records hidden.
//
// HISTORY starts on D_PIN's newest closed call when a PIN is current (the top when
// it has none), else on the record the table stands on. DBHIST is the browse's user
// function: Alt N the call's notes (ENOTE2, by name); Ctrl N a new closed-call
// record in the full-screen editor; F2 or Enter the editor on the highlighted call
// (from its seventh field); Del or Ctrl U deletes or recalls it and moves to the
// call before it (the top when there is none); F5 (reference) and F6 (PIN) a key
// search, F7-F9 only a tone; a data key the key search on the current order.
// F_SHOHIS draws the header's values; with `frame` the box, labels and legend too.
#pragma once

namespace virivu::runtime {
class Session;
}

namespace virivu::calls {

void HISTORY(runtime::Session& s);
int DBHIST(runtime::Session& s, int mode, int column);
void F_SHOHIS(runtime::Session& s, bool frame);

}  // namespace virivu::calls
