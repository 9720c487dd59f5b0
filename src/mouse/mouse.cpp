/*
 * Turns the terminal's mouse reports into keystrokes and answers questions about the pointer and
 * buttons. onReport converts a report to driver units, updates the session's MouseState and, when
 * the installed mask allows it, calls handler, which queues the trap key. MOUSETRAP records keys
 * and a wanted mask; M_TRAPSET puts that mask in force through install. Functions that need the
 * mouse go through detect, which tests for it once and hooks up the reports.
 */
#include "mouse/mouse.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "runtime/expr/expr.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/value/value.h"

namespace virivu::mouse {

using namespace runtime;

namespace {

// Positions and limits are in driver units: 8 to a row and cellWidth to a column.
struct MouseState {
  // The seven trap keys and the event mask, cleared together.
  int leftKey = 0, rightKey = 0, middleKey = 0;
  int upKey = 0, downKey = 0, leftMoveKey = 0, rightMoveKey = 0;
  // The wanted events. They count only once install has copied them to installedMask.
  int mask = 0;
  int counter = 0;
  int divider = 1;
  bool exitRegistered = false;
  // -1 asks detect for a new test; any other value makes it answer from `present`.
  int detection = -1;
  bool present = false;
  bool cursorVisible = false;
  int cellWidth = 0;  // 0: not determined yet

  // The driver: whether the handler is installed and with which mask, the pointer in
  // driver units, the buttons held, the travel since the last movement key.
  bool listening = false;
  bool installed = false;
  int installedMask = 0;
  int x = 0, y = 0;
  int buttons = 0;
  int travelX = 0, travelY = 0;
  // The limits of an 80 by 25 screen with 8-unit cells: 632 and 192.
  int minX = 0, maxX = 79 * 8, minY = 0, maxY = 24 * 8;
};

MouseState& state(Session& s) { return appStateOf<MouseState>(s, "mouse"); }

// The installed mask is not touched; M_TRAPNEW empties that through install.
void clearTraps(MouseState& m) {
  m.leftKey = m.rightKey = m.middleKey = 0;
  m.upKey = m.downKey = m.leftMoveKey = m.rightMoveKey = 0;
  m.mask = 0;
}

// Queues a key as the handler does: translated, checked against the newest waiting
// keystroke (when `duplicateCheck`), dropped when the queue is full.
void queueKey(Session& s, int key, bool duplicateCheck) {
  // Key 0 stands for no key.
  if (key == 0) return;
  s.keyboard().inject(keyOfKeystroke(keystrokeWord(key)), duplicateCheck);
}

// The event handler, for the conditions the driver reports with the installed mask.
void handler(Session& s, MouseState& m, int conditions) {
  // One report queues at most one key: a press goes before movement, and left before right before
  // middle.
  if (conditions & kLeftPress) return queueKey(s, m.leftKey, true);
  if (conditions & kRightPress) return queueKey(s, m.rightKey, true);
  if (conditions & kMiddlePress) return queueKey(s, m.middleKey, true);
  if (!(conditions & kMoved)) return;
  // With divider 1, the first movement only raises the counter and the second gets through, so
  // every other one can send a key. Travel goes on adding up in between.
  if (m.counter != m.divider) {
    ++m.counter;
    return;
  }
  m.counter = 0;
  int cx = m.travelX, cy = m.travelY;  // read and reset, as the motion counters
  m.travelX = m.travelY = 0;
  // A movement report without net travel, such as a pointer pushed against its limit, sends
  // nothing.
  if (cx == 0 && cy == 0) return;
  // The longer axis decides, and a tie goes to the horizontal: travel -16, 8 gives the left key.
  int key = std::abs(cx) >= std::abs(cy) ? (cx > 0 ? m.rightMoveKey : m.leftMoveKey)
                                         : (cy > 0 ? m.downKey : m.upKey);
  queueKey(s, key, true);
}

// A report from the terminal: the pointer moves (within the limits), buttons change,
// and the handler is called when installed for one of the conditions.
void onReport(Session& s, const MouseEvent& e) {
  MouseState& m = state(s);
  int cw = m.cellWidth ? m.cellWidth : 8;
  // std::clamp needs its upper bound not below the lower; with limits the wrong way round, max
  // pins the pointer to the lower one.
  int nx = std::clamp(e.col * cw, m.minX, std::max(m.minX, m.maxX));
  int ny = std::clamp(e.row * 8, m.minY, std::max(m.minY, m.maxY));
  int conditions = 0;
  if (nx != m.x || ny != m.y || e.moved) conditions |= kMoved;
  m.travelX += nx - m.x;
  m.travelY += ny - m.y;
  m.x = nx;
  m.y = ny;
  // Only buttons that were up before: 3 held now and 1 before leaves 2, the right button.
  int pressed = e.buttons & ~m.buttons;
  if (e.pressed || pressed) {
    if (pressed & 1) conditions |= kLeftPress;
    if (pressed & 2) conditions |= kRightPress;
    if (pressed & 4) conditions |= kMiddlePress;
  }
  m.buttons = e.buttons;
  // Position and buttons are already stored here, so they stay current for the query functions
  // even without an installed handler.
  if (!m.present || !m.installed) return;
  conditions &= m.installedMask;
  if (conditions) handler(s, m, conditions);
}

// The driver test, cached; also starts listening to the terminal's reports.
bool detect(Session& s) {
  MouseState& m = state(s);
  // Set before any return, because callers divide by it once detect succeeds.
  if (!m.cellWidth) m.cellWidth = s.screen().cols() < 80 ? 16 : 8;
  if (m.detection != -1) return m.present;
  // Noted before the test, so that a failed one is not repeated on each call.
  m.detection = 0;
  if (!s.keyboard().mouseReports()) return false;
  m.present = true;
  // The hook outlasts MOUSE(false), so switching on again must not set it a second time.
  if (!m.listening) {
    m.listening = true;
    s.keyboard().setMouseHandler([&s](const MouseEvent& e) { onReport(s, e); });
  }
  return true;
}

// Mask 0 amounts to removal, since no condition passes it. Without a mouse the old mask stays as
// it is.
void install(Session& s, int mask) {
  MouseState& m = state(s);
  if (!detect(s)) return;
  m.installed = true;
  m.installedMask = mask;
}

// Limits count as single bytes: 256 becomes 0 and -1 becomes 255.
int low(int v) { return v & 0xFF; }

}  // namespace

// The key translation table is the keyboard's (runtime/keys/key_codes.h): 100h + a
// scan code for the keys that read as character 0 and that scan code.
int keystrokeWord(int key) {
  // A plain character stays as it is; a table value such as 13Bh becomes the word 3B00h, scan code
  // in the high byte.
  int v = key::keystrokeWord(key) & 0xFFFF;
  return v >= 0x100 ? ((v - 0x100) & 0xFF) << 8 : v;
}

// The way back: 3B00h has no character, so 13Bh is looked up, while 1C0Dh simply gives 0Dh.
int keyOfKeystroke(int word) {
  int ch = word & 0xFF, scan = (word >> 8) & 0xFF;
  return ch != 0 ? ch : key::codeOfKeystroke(0x100 + scan);
}

// Switching off keeps the report hook and the traps; onReport stops short of the handler while
// `present` is false. Switching on forces a new test.
bool MOUSE(Session& s, bool on) {
  MouseState& m = state(s);
  if (!on) {
    m.detection = 0;
    m.present = false;
    return false;
  }
  m.detection = -1;
  bool found = detect(s);
  if (found) m.detection = 1;
  return found;
}

void M_TRAPNEW(Session& s) {
  clearTraps(state(s));
  install(s, 0);
}

// A newly wanted event waits for M_TRAPSET, but a changed key works at once if its event is
// already installed, because handler reads the key fields directly.
void MOUSETRAP(Session& s, int kind, int key, int key3, int key4, int key5) {
  MouseState& m = state(s);
  switch (kind) {
    case 0:
      m.leftKey = key;
      m.mask = key ? m.mask | kLeftPress : m.mask & ~kLeftPress;
      break;
    case 1:
      m.rightKey = key;
      m.mask = key ? m.mask | kRightPress : m.mask & ~kRightPress;
      break;
    case 2:
      m.middleKey = key;
      m.mask = key ? m.mask | kMiddlePress : m.mask & ~kMiddlePress;
      break;
    case 3:
      m.upKey = key;
      m.downKey = key3;
      m.leftMoveKey = key4;
      m.rightMoveKey = key5;
      // A single mask bit covers all four directions; a direction left at 0 just queues nothing.
      m.mask = (key + key3 + key4 + key5) != 0 ? m.mask | kMoved : m.mask & ~kMoved;
      break;
    default: return;
  }
  // The clean-up is registered once per session, and only after a mouse was found.
  if (!m.exitRegistered && detect(s)) {
    m.exitRegistered = true;
    // Removes the handler at the end, whatever MOUSE has switched since.
    s.atTermination([](Session& st) {
      MouseState& ms = state(st);
      ms.installed = false;
      ms.installedMask = 0;
      if (ms.listening) st.keyboard().setMouseHandler({});
      ms.listening = false;
    });
  }
}

void M_TRAPSET(Session& s) { install(s, state(s).mask); }

void M_TRAPFREE(Session& s) { install(s, 0); }

bool M_MAXROW(Session& s, int top, int bottom) {
  MouseState& m = state(s);
  if (!detect(s)) return false;
  m.minY = low(top) * 8;
  m.maxY = low(bottom) * 8;
  // Brings the pointer inside the new limits at once, without waiting for a report.
  m.y = std::clamp(m.y, m.minY, std::max(m.minY, m.maxY));
  return true;
}

bool M_MAXCOL(Session& s, int left, int right) {
  MouseState& m = state(s);
  if (!detect(s)) return false;
  // Needs the cellWidth that detect has just made sure of.
  m.minX = low(left) * m.cellWidth;
  m.maxX = low(right) * m.cellWidth;
  m.x = std::clamp(m.x, m.minX, std::max(m.minX, m.maxX));
  return true;
}

bool M_CSROFF(Session& s) {
  MouseState& m = state(s);
  if (!detect(s)) return false;
  m.cursorVisible = false;
  return true;
}

bool M_CSRON(Session& s) {
  MouseState& m = state(s);
  if (!detect(s)) return false;
  m.cursorVisible = true;
  return true;
}

int M_COL(Session& s) {
  MouseState& m = state(s);
  if (!detect(s)) return -1;
  // Units back to a column: 632 / 8 is 79. No mouse gives -1.
  return m.x / m.cellWidth;
}

bool M_REGION(Session& s, int top, int left, int bottom, int right) {
  MouseState& m = state(s);
  if (!detect(s)) return false;
  int row = m.y / 8, col = m.x / m.cellWidth;
  // Both edges belong to the region.
  return row >= top && row <= bottom && col >= left && col <= right;
}

bool _ISBUTTON(Session& s, int buttons) {
  MouseState& m = state(s);
  if (!detect(s)) return false;
  // An exact match: asking for 1 fails while 1 and 2 are both held, and 0 asks whether none is.
  return m.buttons == buttons;
}

// Returns as soon as the held buttons differ from `buttons`. Pumping the keyboard lets reports
// come in and change them; switching the mouse off meanwhile ends the wait too.
void M_WAIT(Session& s, int buttons) {
  MouseState& m = state(s);
  if (!detect(s)) return;
  while (m.buttons == buttons && m.present) s.keyboard().pump();
}

// Skips the check against the newest waiting keystroke that the handler asks for.
void __NSTUFF(Session& s, int key) { queueKey(s, key, false); }

void deskTrapsOn(Session& s, bool limits) {
  MOUSE(s, true);
  // Must come before the MOUSETRAP calls, whose keys it would clear, just as M_TRAPSET must follow
  // them to install their mask.
  M_TRAPNEW(s);
  MOUSETRAP(s, 3, 5, 24, 19, 4);
  MOUSETRAP(s, 0, 13);
  MOUSETRAP(s, 1, 27);
  M_TRAPSET(s);
  if (limits) {
    M_MAXROW(s, 0, 24);
    M_MAXCOL(s, 0, 79);
    M_CSROFF(s);
  }
}

void deskTrapsOff(Session& s) {
  // Has to precede MOUSE(false): afterwards detect fails, install does nothing, and the old mask
  // would be in force at the next MOUSE(true).
  M_TRAPFREE(s);
  MOUSE(s, false);
}

void addMouseFunctions(FunctionRegistry& r) {
  // Fractions are cut toward zero, 2.7 to 2 and -1.5 to -1; anything but a number counts as 0.
  auto num = [](const Call& c, int i) {
    return c.arg(i).isNum() ? static_cast<int>(std::trunc(c.arg(i).asNum())) : 0;
  };
  r.add("MOUSE", [](Call& c, Value& out) {
    // An argument that is not a logical switches the mouse off.
    out.setLogical(MOUSE(c.session(), c.arg(0).isLogical() && c.arg(0).asLogical()));
    return true;
  });
  r.add("M_TRAPNEW", [](Call& c, Value& out) {
    M_TRAPNEW(c.session());
    out = Value();
    return true;
  });
  r.add("MOUSETRAP", [num](Call& c, Value& out) {
    MOUSETRAP(c.session(), num(c, 0), num(c, 1), num(c, 2), num(c, 3), num(c, 4));
    out = Value();
    return true;
  });
  r.add("M_TRAPSET", [](Call& c, Value& out) {
    M_TRAPSET(c.session());
    out = Value();
    return true;
  });
  r.add("M_TRAPFREE", [](Call& c, Value& out) {
    M_TRAPFREE(c.session());
    out = Value();
    return true;
  });
  r.add("M_MAXROW", [num](Call& c, Value& out) {
    out.setLogical(M_MAXROW(c.session(), num(c, 0), num(c, 1)));
    return true;
  });
  r.add("M_MAXCOL", [num](Call& c, Value& out) {
    out.setLogical(M_MAXCOL(c.session(), num(c, 0), num(c, 1)));
    return true;
  });
  r.add("M_CSROFF", [](Call& c, Value& out) {
    out.setLogical(M_CSROFF(c.session()));
    return true;
  });
  r.add("M_CSRON", [](Call& c, Value& out) {
    out.setLogical(M_CSRON(c.session()));
    return true;
  });
  r.add("M_COL", [](Call& c, Value& out) {
    out.setNum(M_COL(c.session()));
    return true;
  });
  r.add("M_REGION", [num](Call& c, Value& out) {
    out.setLogical(M_REGION(c.session(), num(c, 0), num(c, 1), num(c, 2), num(c, 3)));
    return true;
  });
  r.add("_ISBUTTON", [num](Call& c, Value& out) {
    out.setLogical(_ISBUTTON(c.session(), num(c, 0)));
    return true;
  });
  r.add("M_WAIT", [num](Call& c, Value& out) {
    M_WAIT(c.session(), num(c, 0));
    out = Value();
    return true;
  });
  r.add("__NSTUFF", [num](Call& c, Value& out) {
    __NSTUFF(c.session(), num(c, 0));
    out = Value();
    return true;
  });
}

}  // namespace virivu::mouse
