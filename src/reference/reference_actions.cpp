/*
 * Enters the reference screens in the desk's action table, where they can be run by name. An
 * action receives the session alone, so DISPPIN's second argument is fixed by one lambda for each
 * form.
 */
#include "reference/reference_actions.h"

#include "desk/desk.h"
#include "reference/customer.h"
#include "reference/disppin.h"
#include "reference/fastfind.h"
#include "reference/pinapps.h"
#include "reference/pinbrow.h"

namespace virivu::reference {

void addActions(desk::Desk& d) {
  // DISPPIN with its labels, and DISPPIN_V for the values alone.
  d.actions.add("DISPPIN", [](runtime::Session& s) { DISPPIN(s, true); });
  d.actions.add("DISPPIN_V", [](runtime::Session& s) { DISPPIN(s, false); });
  d.actions.add("PINBROW", PINBROW);
  d.actions.add("CUSTOMER", CUSTOMER);
  d.actions.add("FSHOAPPS", FSHOAPPS);
  d.actions.add("FASTFIND", FASTFIND);
}

}  // namespace virivu::reference
