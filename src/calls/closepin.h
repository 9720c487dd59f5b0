// CLOSEPIN: closing the current call with a resolution from the resolution codes
// (GETRES2, whose list refuses a blank entry through DBPICK4), after showing the
// minutes the call has been active and a Y/N confirmation.
#pragma once

namespace virivu::runtime {
class Session;
}

namespace virivu::calls {

void CLOSEPIN(runtime::Session& s);
// True when the call (area 3) has a valid resolution, possibly just chosen and
// written; false when the operator gave up with Esc.
bool GETRES2(runtime::Session& s);
int DBPICK4(runtime::Session& s, int mode, int column);

}  // namespace virivu::calls
