// The reference screens' procedures by their desk names: the PIN display of the main
// screen (DISPPIN, and DISPPIN_V for its values alone), the PIN holders' browser
// (PINBROW), the customers (CUSTOMER), the current PIN's applications (FSHOAPPS, the
// main screen's Alt Q) and PIN fast find (FASTFIND, for screens of other features
// that choose a PIN holder).
#pragma once

namespace virivu::desk {
struct Desk;
}

namespace virivu::reference {

void addActions(desk::Desk& d);

}  // namespace virivu::reference
