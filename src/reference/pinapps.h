// The current PIN's applications and systems: a browser over exactly its entries
// of PINAPPS (area 9, order PIN + CATEGORY), in rows 1-9 of the main screen.
//
// FSHOAPPS is the main screen's Alt Q: nothing happens while no PIN is current
// (D_PIN blank); PINAPPS is opened shared in area 9 with its index when it is not
// there yet, and stays open. A PIN without entries shows nothing. DBAPPS is the
// user function: any move or search that leaves the PIN's entries goes back to its
// first entry with a 66 Hz tone (the browse ends when the PIN has none any more);
// F5 searches the PIN + CATEGORY order, F6-F9 only sound a tone; Esc or Enter
// ends. Nothing in the table is changed.
#pragma once

namespace virivu::runtime {
class Session;
}

namespace virivu::reference {

void FSHOAPPS(runtime::Session& s);
int DBAPPS(runtime::Session& s, int mode, int column);

}  // namespace virivu::reference
