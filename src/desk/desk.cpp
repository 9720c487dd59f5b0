/*
 * Chooses the desk for a session: the one attachDesk stored in its state, or the single
 * program-wide desk when that pointer is null.
 */
#include "desk/desk.h"

#include "runtime/session/session.h"

namespace virivu::desk {

namespace {

struct Attached {
  std::shared_ptr<Desk> desk;
};

constexpr const char* kOwner = "desk";

}  // namespace

Desk& programDesk() {
  static Desk d;
  return d;
}

Desk& deskOf(Session& s) {
  Attached& a = runtime::appStateOf<Attached>(s, kOwner);
  return a.desk ? *a.desk : programDesk();
}

void attachDesk(Session& s, std::shared_ptr<Desk> d) {
  // The session's state shares ownership of the attached desk.
  runtime::appStateOf<Attached>(s, kOwner).desk = std::move(d);
}

}  // namespace virivu::desk
