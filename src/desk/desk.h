// The desk a station runs: the procedures it reaches by name and start-up's hooks.
//
// The program builds one Desk before any station starts: each feature folder adds
// its procedures (calls::addActions(desk), ...), the shell binds the main screen,
// and the desk is read-only from then on. A station runs the desk attached to its
// Session; a station with none attached runs the program's desk. A test builds a
// Desk of its own (with fakes where it wants them) and attaches it to its station,
// so no test changes what another test's station runs.
#pragma once

#include <memory>

#include "desk/actions.h"
#include "desk/hooks.h"

namespace virivu::desk {

struct Desk {
  DeskHooks hooks;
  Actions actions;
};

// The program's desk (empty until the program fills it).
Desk& programDesk();
// The desk this station runs.
Desk& deskOf(Session& s);
// Makes the station run `d` (null: the program's desk again).
void attachDesk(Session& s, std::shared_ptr<Desk> d);

}  // namespace virivu::desk
