// The supervisor's part of the desk: the log-in at start-up (the getPass hook), the
// supervisor options (CONFIG, the main menu's Alt Z) and the procedures they reach
// by name.
#pragma once

namespace virivu::desk {
struct Desk;
}

namespace virivu::supervisor {

void addActions(desk::Desk& d);

}  // namespace virivu::supervisor
