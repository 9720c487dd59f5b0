// The PIN holders' browser: the panel of the holder under the cursor over rows 0-9,
// the table below it (rows 10-20), the key legend on rows 21-23.
//
// PINBROW works on the PIN table in area 2 (its customer in area 1 follows through
// the relation OPENDBFS sets) with deleted records hidden; it starts and ends on
// D_PIN in PIN order (the first holder when D_PIN is blank or not there) and never
// changes D_PIN. DBPIN is its user function: Alt F fast find, Alt N the holder's
// notes (ENOTE5, by name), Ctrl N a new holder, F2 or Enter the full-screen edit,
// F5-F8 a key search by PIN, customer, first and last name (F9 only a tone), a data
// key the key search on the current order. A holder added or edited has its
// signature in PIN.VEZ written at once (LEXI_KEEP), so fast find finds it on every
// station. F_SHOPIN draws the panel: with `frame` the legend, box, title and labels
// too.
#pragma once

namespace virivu::runtime {
class Session;
}

namespace virivu::reference {

void PINBROW(runtime::Session& s);
int DBPIN(runtime::Session& s, int mode, int column);
void F_SHOPIN(runtime::Session& s, bool frame);

}  // namespace virivu::reference
