// Pick list: a scrolling list of items in a window, one chosen with Enter.
//
// Items show in the standard colour, the highlighted one in the enhanced colour and
// items that cannot be chosen in the unselected colour; moving skips them, but the
// highlight stays on an item that becomes unselectable under it. Up, Down, PgUp,
// PgDn, Home/Ctrl-PgUp (first), End/Ctrl-PgDn (last), Ctrl-Home/Ctrl-End (first or
// last in the window) move.
//
// Without a user function Enter chooses, Esc, Left and Right leave with 0 and a
// letter moves to the next item beginning with it. With one, the function is called
// with a mode (kPickIdle when no key waits, kPickTop/kPickBottom on a move past the
// ends, kPickKey for any key the list does not move on, Enter and Esc among them,
// kPickNoItem when nothing can be chosen), the item and its window row; it answers
// kPickAbort (leave with 0), kPickSelect (choose the item), kPickContinue or kPickGoto
// (move to the next item beginning with the last key). Hot keys call their
// procedure as "ACHOICE".
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace virivu::runtime {

class Session;

enum PickMode : int { kPickIdle = 0, kPickTop = 1, kPickBottom = 2, kPickKey = 3, kPickNoItem = 4 };
enum PickAnswer : int { kPickAbort = 0, kPickSelect = 1, kPickContinue = 2, kPickGoto = 3 };

// mode, item (1-based), row in the window (0-based) -> answer
using PickUserFunc = std::function<int(int mode, int item, int row)>;

struct PickList {
  int top = 0, left = 0, bottom = 0, right = 0;
  std::vector<std::string> items;
  // Which items can be chosen; empty means all. The user function may change it.
  std::vector<bool>* selectable = nullptr;
  PickUserFunc userFunc;
  int initial = 1;     // item highlighted first
  int initialRow = 0;  // its window row
};

// Returns the chosen item's number, 0 when none was chosen.
int pickList(Session& s, PickList& list);

}  // namespace virivu::runtime
