/*
 * Clears the whole of row 24 before each text, so a short message leaves no tail of a longer one.
 */
#include "desk/line24.h"

#include "desk/vars.h"
#include "desk/window.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"

namespace virivu::desk {

void TTONE(Session& s, double hz, double ticks) { s.screen().tone(hz, ticks); }

int inkey(Session& s, double seconds) {
  // Negative seconds wait without limit too, not just 0.
  if (seconds <= 0) return s.keyboard().wait();
  return s.keyboard().wait(seconds);
}

void clearRow24(Session& s) {
  runtime::Screen& scr = s.screen();
  scr.clear(24, 0, 24, scr.maxCol());
}

void say24(Session& s, std::string_view text) {
  clearRow24(s);
  s.screen().say(24, 0, text);
}

bool LINE24(Session& s, std::string_view message, std::string_view color, double seconds) {
  // An empty colour must become RBLINK here, because ColorScope leaves the colour alone when given
  // an empty text.
  ColorScope scope(s, color.empty() ? "RBLINK" : color);
  runtime::Screen& scr = s.screen();
  scr.clear(24, 0, 24, scr.maxCol());
  scr.say(24, 0, message.substr(0, 79));
  TTONE(s, 3434, 2);
  inkey(s, seconds);
  scope.set("WHITE");
  scr.clear(24, 0, 24, scr.maxCol());
  return false;
}

}  // namespace virivu::desk
