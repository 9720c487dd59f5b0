#include "supervisor/supervisor_actions.h"

#include "desk/desk.h"
#include "supervisor/login.h"
#include "supervisor/passwords.h"

namespace virivu::supervisor {

void addActions(desk::Desk& d) {
  d.hooks.getPass = GETPASS;
  d.actions.add("PASSWORDS", PASSWORDS);
}

}  // namespace virivu::supervisor
