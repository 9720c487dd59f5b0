// Where start-up hands over to the parts of the desk built beside it.
//
// Start-up draws the main-screen header (HEADSCRN), logs the operator in (GETPASS),
// binds F1 to help (MORAHELP) and finally runs the main menu. Those procedures live
// in other units (the main screen, help, log-in); each binds itself into the desk the
// program builds (desk/desk.h), before VIRIVU runs. A hook left empty
// gets start-up's default:
//  - headScreen: the main screen's HEADSCRN (shell/headscrn.h);
//  - getPass: log-in as with passwords off (THEUSER "System Manager", nothing excluded);
//  - mainMenu: the header stays up with a row-24 line saying that the main menu is
//    not part of this build, and the program ends on a key;
//  - help, mouseOn, mouseOff: nothing.
// The main menu never returns normally: it ends the program by throwing
// runtime::QuitException, or leaves by BreakException into the restart loop.
#pragma once

#include <functional>

#include "runtime/keys/keyboard.h"

namespace virivu::runtime {
class Session;
}

namespace virivu::desk {

struct DeskHooks {
  std::function<void(runtime::Session&)> headScreen;
  std::function<bool(runtime::Session&)> getPass;
  std::function<void(runtime::Session&)> mainMenu;
  runtime::HotKeyProc help;
  // Mouse traps on (with pointer limits when the flag is true) and off.
  std::function<void(runtime::Session&, bool)> mouseOn;
  std::function<void(runtime::Session&)> mouseOff;
};

}  // namespace virivu::desk
