// DISPPIN: the current call and its PIN holder on the main screen (rows 10-20), and
// the PIN's applications box in rows 1-9.
//
// With labels (DISPPIN("X")) it draws the labels and, when D_SHOAPPS is on and
// PINAPPS.NTX exists, the applications box (the first 14 categories of the PIN in
// PINAPPS, seven a column); with or without them it draws the values of the PIN
// table's current record (area 2), of its customer (area 1) and of the current call
// (area 3). PINAPPS stays open in area 9 once opened. The selected area is given
// back; the colour too.
#pragma once

namespace virivu::runtime {
class Session;
}

namespace virivu::reference {

void DISPPIN(runtime::Session& s, bool labels);

}  // namespace virivu::reference
