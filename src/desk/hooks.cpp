/*
 * Gives callers one shared set of hooks, created on first use.
 */
#include "desk/hooks.h"

namespace virivu::desk {

DeskHooks& deskHooks() {
  static DeskHooks hooks;
  return hooks;
}

}  // namespace virivu::desk
