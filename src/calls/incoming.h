// INCOMING: the intake window. Imports the drop directory's call files into the
// incoming phone log, shows the waiting calls, and takes the one the operator picks
// up as the current call. DBINCOM is the log browse's user function (F2 shows the
// caller's PIN record in the window).
#pragma once

namespace virivu::runtime {
class Session;
}

namespace virivu::calls {

void INCOMING(runtime::Session& s);
int DBINCOM(runtime::Session& s, int mode, int column);

}  // namespace virivu::calls
