/*
 * Frames an 80-column screen, then loops on the keyboard and lists each key's code and name until
 * Esc comes twice running. Key lines from the loop and mouse lines from a handler go through one
 * lambda, which shares the next free row between them.
 */
#include "runtime/ui/key_viewer.h"

#include <string>

#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"

namespace virivu::runtime {

void keyViewer(Session& s) {
  Screen& sc = s.screen();
  Keyboard& kb = s.keyboard();
  (void)sc.setColor("W/N,N/W");
  sc.clearAll();
  sc.setCursorShape(CursorShape::None);
  sc.box(0, 0, 23, 79, kFrameDouble, 0x1F);
  sc.put(0, 30, " VIRIVU key codes ", 0x1F);
  sc.put(1, 2, "Press a key to see the code the desk receives. Esc twice ends.", 0x0F);
  const int top = 3, bottom = 22;
  int row = top;
  int count = 0;
  auto line = [&](const std::string& text) {
    // Rows 3 to 22 fill first; after that row stands at 23, so the list scrolls up by one and the
    // text goes on row 22.
    if (row > bottom) {
      sc.scroll(top, 1, bottom, 78, 1, 0x07);
      row = bottom;
    }
    std::string t = text;
    t.resize(78, ' ');
    sc.put(row++, 1, t, 0x07);
  };
  kb.setMouseHandler([&](const MouseEvent& m) {
    line("   mouse: row " + std::to_string(m.row) + ", column " + std::to_string(m.col) + ", buttons " +
         std::to_string(m.buttons) + (m.pressed ? ", pressed" : ""));
  });
  bool escOnce = false;
  for (;;) {
    int k = kb.wait();
    ++count;
    std::string code = std::to_string(k);
    line(" Key " + std::to_string(count) + ": code " + code + "  " + key::name(k));
    sc.clear(24, 0, 24, 79);
    sc.put(24, 0, "Last: " + code + " " + key::name(k), 0x0F);
    if (k == key::kEsc) {
      if (escOnce) break;
      escOnce = true;
      sc.put(24, 40, "Esc once more ends.", 0x0E);
    } else {
      escOnce = false;
    }
  }
  // The handler captures locals of this function by reference, so it is taken off before they go.
  kb.setMouseHandler(nullptr);
  sc.setCursorShape(CursorShape::Underline);
}

}  // namespace virivu::runtime
