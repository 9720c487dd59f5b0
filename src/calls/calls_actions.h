// The call lifecycle's procedures by their desk names: INCOMING, EDITPIN, CLOSEPIN,
// EDITNOTE and the note editors ENOTE2, ENOTE3, ENOTE5; and TSTOM for expressions.
#pragma once

namespace virivu::desk {
struct Desk;
}

namespace virivu::calls {

void addActions(desk::Desk& d);

}  // namespace virivu::calls
