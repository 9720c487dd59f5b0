// Light-bar menu: prompts placed on the screen, one highlighted, chosen with Enter.
//
// Prompts show in the standard colour, the highlighted one in the enhanced colour;
// its message goes to the message row (centred when the setting says so; no
// messages when the row is 0). Up/Left and Down/Right move (wrapping from the last
// to the first prompt when the wrap setting is on), Home and End jump, Enter, PgUp
// and PgDn choose, Esc leaves with 0, and a key equal to a prompt's first character
// chooses that prompt at once. A hot key calls its procedure with `call`; afterwards
// the menu takes the highlighted prompt from `choice` again, so a procedure that
// sets the menu's variable and pushes Enter chooses a prompt.
#pragma once

#include <string>
#include <vector>

#include "runtime/keys/keyboard.h"

namespace virivu::runtime {

struct MenuPrompt {
  int row = 0;
  int col = 0;
  std::string text;     // code page 437
  std::string message;  // shown on the message row while highlighted
};

// Runs the menu starting on prompt `choice` (1-based; out of range starts on 1).
// Returns the chosen prompt's number, 0 after Esc; `choice` holds the same.
int lightBarMenu(Session& s, const std::vector<MenuPrompt>& prompts, int& choice,
                 const HotKeyCall& call);

}  // namespace virivu::runtime
