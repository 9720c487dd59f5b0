#include "runtime/ui/form_reader.h"

#include <algorithm>
#include <cctype>

#include "runtime/clock/clock.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/value/format.h"
#include "runtime/value/text.h"

namespace virivu::runtime {

FormReader& formReader(Session& s) { return appStateOf<FormReader>(s, "runtime/ui/form"); }

namespace {

constexpr int kScoreCol = 60;

// Writes a scoreboard text at row 0 and puts the cursor back.
void scoreboard(Session& s, int col, const std::string& text) {
  Screen& sc = s.screen();
  int r = sc.row(), c = sc.col();
  sc.put(0, col, text, sc.attr());
  sc.setCursor(r, c);
}

// The insert mode on the scoreboard, and as the cursor's shape while the cursor is on
// (a block for insert, an underline for overwrite).
void showInsert(Session& s) {
  if (s.set().scoreboard) scoreboard(s, kScoreCol, s.set().insert ? "Ins" : "   ");
  Screen& sc = s.screen();
  if (sc.cursorVisible())
    sc.setCursorShape(s.set().insert ? CursorShape::Block : CursorShape::Underline);
}

// Shows a message until a key is pressed (the key stays to be read), then blanks it.
void message(Session& s, int col, const std::string& text) {
  if (!s.set().scoreboard) return;
  scoreboard(s, col, text);
  s.keyboard().waitHeld();
  scoreboard(s, col, std::string(text.size(), ' '));
}

enum class Exit { None, Up, Down, Enter, Write, Top, Escape, Kill };

}  // namespace

bool readModal(Session& s, std::vector<EntryField>& fields) {
  FormReader& st = formReader(s);
  Screen& sc = s.screen();
  Keyboard& kb = s.keyboard();
  Settings& set = s.set();
  if (st.format) st.format();
  EntryField* savedActive = st.active;
  std::string savedVar = st.readVar;
  st.killed = false;
  st.updated = false;
  const CursorShape callerShape = sc.cursorShape();
  auto done = [&] {
    if (sc.cursorVisible() && callerShape != CursorShape::None) sc.setCursorShape(callerShape);
    st.killed = false;
    st.active = savedActive;
    st.readVar = savedVar;
    sc.setCursor(sc.maxRow() - 1, 0);
    return st.updated;
  };
  const int n = static_cast<int>(fields.size());
  if (n == 0) return done();
  HotKeyCall call;
  if (!s.callStack().empty()) {
    call.proc = std::string(s.callStack().back().proc);
    call.line = s.callStack().back().line;
  }
  for (auto& f : fields) f.display(sc, set);

  int pos = 0;
  int dir = 1;
  int skipped = 0;  // fields skipped in a row; a whole sweep both ways ends the form
  bool byEnter = false;  // the move came from Enter: skipping past the last field ends
  while (pos >= 0 && pos < n && !st.killed) {
    EntryField& f = fields[pos];
    st.active = &f;
    st.readVar = upper(f.name());
    if (f.when && !f.when()) {
      if (++skipped > 2 * n) break;
      pos += dir;
      if (pos >= n) {
        if (set.readExit || byEnter) break;
        pos = n - 1;
        dir = -1;
      } else if (pos < 0) {
        if (set.readExit) break;
        pos = 0;
        dir = 1;
      }
      continue;
    }
    skipped = 0;
    showInsert(s);
    f.setFocus(set, twoDigitYears(s));
    f.display(sc, set);
    Exit exit = f.typeOut() ? Exit::Enter : Exit::None;
    bool before = st.updated;
    while (exit == Exit::None || exit == Exit::Kill) {
      if (exit == Exit::None) {
        int k = kb.wait();
        if (kb.hotKey(k)) {
          if (f.changed()) {
            f.assign();
            st.updated = true;
          }
          call.var = st.readVar;
          kb.callHotKey(s, k, call);
          f.reset();
          showInsert(s);
          f.display(sc, set);
          if (st.killed) {
            exit = Exit::Kill;
            break;
          }
          continue;
        }
        switch (k) {
          case key::kUp: exit = Exit::Up; break;
          case key::kDown: exit = Exit::Down; break;
          case key::kEnter: exit = Exit::Enter; break;
          case key::kPgUp: case key::kPgDn: case key::kCtrlW: exit = Exit::Write; break;
          case key::kCtrlHome: exit = Exit::Top; break;
          case key::kEsc:
            if (set.escape) {
              f.undo();
              exit = Exit::Escape;
            }
            break;
          case key::kCtrlU: f.undo(); break;
          case key::kIns: set.insert = !set.insert; showInsert(s); break;
          case key::kHome: f.home(); break;
          case key::kEnd: f.end(); break;
          case key::kRight: f.right(); break;
          case key::kLeft: f.left(); break;
          case key::kCtrlRight: f.wordRight(); break;
          case key::kCtrlLeft: f.wordLeft(); break;
          case key::kBackspace: f.backspace(); break;
          case key::kDel: f.del(); break;
          case key::kCtrlT: f.delWordRight(); break;
          case key::kCtrlY: f.delEnd(); break;
          default:
            if (k >= 32 && k < 256) {
              if (f.type() == 'N' && (k == '.' || k == ',')) {
                f.toDecPos();
              } else {
                f.input(static_cast<char>(k), set.insert);
                if (f.typeOut() && !set.confirm) {
                  if (set.bell) sc.tone(1200, 1);
                  exit = Exit::Enter;
                }
              }
            }
            break;
        }
        f.display(sc, set);
        if (exit == Exit::None) continue;
      }
      if (exit == Exit::Escape || exit == Exit::Kill) break;
      // Leaving the field.
      if (f.badDate()) {
        f.home();
        f.display(sc, set);
        message(s, kScoreCol, "Invalid Date");
        exit = Exit::None;
        continue;
      }
      if (f.changed()) {
        f.assign();
        st.updated = true;
      }
      // The validation sees the changed flag, so the buffer is reset only after it.
      bool ok = !f.valid || f.valid(f);
      f.reset();
      if (!ok) {
        st.updated = before;
        f.setFocus(set, twoDigitYears(s));
        f.display(sc, set);
        exit = Exit::None;
        continue;
      }
    }
    f.killFocus();
    f.display(sc, set);
    if (exit == Exit::Escape || exit == Exit::Kill) break;
    byEnter = exit == Exit::Enter;
    switch (exit) {
      case Exit::Up:
        dir = -1;
        if (pos == 0) {
          if (set.readExit) pos = -1;
          else dir = 1;
        } else {
          --pos;
        }
        break;
      case Exit::Down:
        dir = 1;
        if (pos == n - 1) {
          if (set.readExit) pos = n;
        } else {
          ++pos;
        }
        break;
      case Exit::Enter: dir = 1; ++pos; break;
      case Exit::Top: dir = 1; pos = 0; break;
      default: pos = n; break;  // Write
    }
  }
  return done();
}

bool updated(Session& s) { return formReader(s).updated; }
void killRead(Session& s) { formReader(s).killed = true; }
EntryField* getActive(Session& s) { return formReader(s).active; }
std::string readVar(Session& s) { return formReader(s).readVar; }
std::string readVar(Session& s, const std::string& name) {
  std::string old = formReader(s).readVar;
  formReader(s).readVar = upper(name);
  return old;
}
bool readExit(Session& s) { return s.set().readExit; }
bool readExit(Session& s, bool on) {
  bool old = s.set().readExit;
  s.set().readExit = on;
  return old;
}
bool readInsert(Session& s) { return s.set().insert; }
bool readInsert(Session& s, bool on) {
  bool old = s.set().insert;
  s.set().insert = on;
  return old;
}

bool rangeCheck(Session& s, const Value& v, const Value& low, const Value& high) {
  bool ok = false;
  if (v.isNum() && low.isNum() && high.isNum())
    ok = low.asNum() <= v.asNum() && v.asNum() <= high.asNum();
  else if (v.isDate() && low.isDate() && high.isDate())
    ok = low.asDate() <= v.asDate() && v.asDate() <= high.asDate();
  else if (v.isStr() && low.isStr() && high.isStr())
    ok = low.asStr() <= v.asStr() && v.asStr() <= high.asStr();
  if (ok) return true;
  auto text = [&](const Value& x) {
    std::string t;
    displayText(t, x, s.set());
    while (!t.empty() && t.front() == ' ') t.erase(t.begin());
    return t;
  };
  std::string msg = "Range: " + text(low) + " - " + text(high);
  Screen& sc = s.screen();
  if (static_cast<int>(msg.size()) > sc.cols()) msg.resize(sc.cols());
  int col = std::min(kScoreCol, sc.maxCol() - static_cast<int>(msg.size()));
  message(s, std::max(0, col), msg);
  return false;
}

}  // namespace virivu::runtime
