// Key viewer: shows the code of every key pressed, for an operator whose function
// keys do not arrive. Esc pressed twice in a row ends it. Mouse reports are listed
// too. Runs on whatever backend the session has.
#pragma once

namespace virivu::runtime {

class Session;

void keyViewer(Session& s);

}  // namespace virivu::runtime
