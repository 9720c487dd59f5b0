#include "runtime/term/backend.h"

#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/term/headless.h"

namespace virivu::runtime {

void installBackend(Session& s, Backend b) {
  s.keyboardSlot.reset();
  s.screenSlot.reset();
  s.screenSlot.reset(new Screen(std::move(b.display)), [](Screen* p) { delete p; });
  s.keyboardSlot.reset(newSessionKeyboard(s, std::move(b.input)), [](Keyboard* p) { delete p; });
}

// Without an installed backend a session gets a headless one: a library or a test
// never touches the terminal by accident.
Screen& Session::screen() {
  return attach(screenSlot, [] { return new Screen(std::make_shared<Headless>()); });
}

}  // namespace virivu::runtime
