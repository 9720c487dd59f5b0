/*
 * Sets the desk's getPass hook and adds six supervisor procedures to its action table, each under
 * its own name, so that they can be called by name.
 */
#include "supervisor/supervisor_actions.h"

#include "desk/desk.h"
#include "supervisor/config_menu.h"
#include "supervisor/login.h"
#include "supervisor/options.h"
#include "supervisor/passwords.h"

namespace virivu::supervisor {

void addActions(desk::Desk& d) {
  d.hooks.getPass = GETPASS;
  d.actions.add("CONFIG", CONFIG);
  d.actions.add("PASSWORDS", PASSWORDS);
  d.actions.add("CAT1BROW", CAT1BROW);
  d.actions.add("CAT2BROW", CAT2BROW);
  d.actions.add("RESBROW", RESBROW);
  d.actions.add("LOGBROW", LOGBROW);
}

}  // namespace virivu::supervisor
