// The open-calls list: the call table (area 3) in the open-calls order (open calls
// in reference order, then calls closed but still there), deleted records hidden,
// with the call under the cursor in a panel over rows 0-9.
//
// OPENPIN runs the list; Enter on an open call ends it, and the main menu makes
// that call current (D_PIN, D_START) and selects its edit. DBOCALLS is the list's
// user function: Enter on a closed call is refused with a message; Alt N the call's
// notes (ENOTE3, by name); F2 the field-by-field edit (the editor starting at the
// seventh field); Del or Ctrl U deletes or recalls the call and moves to the call
// before it (the first of the list when there is none); F5-F9 a key search; a data
// key the key search on the current order. Ctrl N opens a call by hand: the
// operator picks a PIN holder (Alt F fast find), whose support period starts when
// it has not, the call gets a new reference from REFER.CFG (0 when the counter
// cannot be opened) and becomes current, and the list ends into its edit. A PIN
// list left with Esc, or an append that fails, makes no call.
// F_SHOREC draws the panel's values; with `frame` the legend, box and labels too.
#pragma once

namespace virivu::runtime {
class Session;
}

namespace virivu::calls {

void OPENPIN(runtime::Session& s);
int DBOCALLS(runtime::Session& s, int mode, int column);
void F_SHOREC(runtime::Session& s, bool frame);

}  // namespace virivu::calls
