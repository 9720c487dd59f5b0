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

// None keeps the inner loop reading keys; the other values say why the field was left and so
// decide the next position. Escape and Kill end the whole form from wherever it stands.
enum class Exit { None, Up, Down, Enter, Write, Top, Escape, Kill };

// What a read changes of the reader and the screen, given back on every way out of
// it (a hot key's procedure that breaks out included): the caller's active field,
// variable name and cursor shape, the kill flag cleared, the cursor on the
// next-to-last row.
class ReadScope {
 public:
  ReadScope(FormReader& st, Screen& sc)
      : st_(st), sc_(sc), active_(st.active), var_(st.readVar), shape_(sc.cursorShape()) {}
  ReadScope(const ReadScope&) = delete;
  ReadScope& operator=(const ReadScope&) = delete;
  ~ReadScope() {
    if (sc_.cursorVisible() && shape_ != CursorShape::None) sc_.setCursorShape(shape_);
    st_.killed = false;
    st_.active = active_;
    st_.readVar = var_;
    sc_.setCursor(sc_.maxRow() - 1, 0);
  }

 private:
  FormReader& st_;
  Screen& sc_;
  EntryField* active_;
  std::string var_;
  CursorShape shape_;
};

// One read of a list of fields: the field in focus, the direction of travel, and
// the steps of giving a field focus, editing it and leaving it.
class FormRead {
 public:
  FormRead(Session& s, std::vector<EntryField>& fields)
      : s_(s),
        fields_(fields),
        st_(formReader(s)),
        sc_(s.screen()),
        kb_(s.keyboard()),
        set_(s.set()),
        n_(static_cast<int>(fields.size())) {
    if (!s.callStack().empty()) {
      call_.proc = std::string(s.callStack().back().proc);
      call_.line = s.callStack().back().line;
    }
  }

  void run() {
    for (auto& f : fields_) f.display(sc_, set_);
    while (pos_ >= 0 && pos_ < n_ && !st_.killed) {
      EntryField& f = fields_[pos_];
      st_.active = &f;
      st_.readVar = upper(f.name());
      if (f.when && !f.when()) {
        if (!skip()) break;
        continue;
      }
      skipped_ = 0;
      Exit exit = readField(f);
      if (exit == Exit::Escape || exit == Exit::Kill) break;
      move(exit);
    }
  }

 private:
  // Passes over a field whose pre-condition is false, in the direction of travel;
  // false when the form ends there (a whole sweep both ways, or off an end that
  // leaves the form).
  bool skip() {
    if (++skipped_ > 2 * n_) return false;
    pos_ += dir_;
    if (pos_ >= n_) {
      if (set_.readExit || byEnter_) return false;
      pos_ = n_ - 1;
      dir_ = -1;
    } else if (pos_ < 0) {
      if (set_.readExit) return false;
      pos_ = 0;
      dir_ = 1;
    }
    return true;
  }

  // Gives f focus and edits it until it is left: how it was left.
  Exit readField(EntryField& f) {
    showInsert(s_);
    f.setFocus(set_, twoDigitYears(s_));
    f.display(sc_, set_);
    Exit exit = f.typeOut() ? Exit::Enter : Exit::None;
    const bool before = st_.updated;
    while (exit == Exit::None || exit == Exit::Kill) {
      if (exit == Exit::None) {
        exit = editUntilExit(f);
        if (exit == Exit::None) continue;
      }
      if (exit == Exit::Escape || exit == Exit::Kill) break;
      if (!mayLeave(f, before)) exit = Exit::None;
    }
    f.killFocus();
    f.display(sc_, set_);
    return exit;
  }

  // One key for the field in focus: a hot key's procedure, a key that leaves the
  // field, or an editing key. Exit::None while the field stays in focus.
  Exit editUntilExit(EntryField& f) {
    int k = kb_.wait();
    if (kb_.hotKey(k)) return hotKey(f, k);
    Exit exit = Exit::None;
    switch (k) {
      case key::kUp: exit = Exit::Up; break;
      case key::kDown: exit = Exit::Down; break;
      case key::kEnter: exit = Exit::Enter; break;
      case key::kPgUp:
      case key::kPgDn:
      case key::kCtrlW: exit = Exit::Write; break;
      case key::kCtrlHome: exit = Exit::Top; break;
      case key::kEsc:
        if (set_.escape) {
          f.undo();
          exit = Exit::Escape;
        }
        break;
      default: exit = editKey(f, k); break;
    }
    f.display(sc_, set_);
    return exit;
  }

  // A hot key: the field's changes are assigned first, so the procedure sees them.
  Exit hotKey(EntryField& f, int k) {
    if (f.changed()) {
      f.assign();
      st_.updated = true;
    }
    call_.var = st_.readVar;
    kb_.callHotKey(s_, k, call_);
    f.reset();
    showInsert(s_);
    f.display(sc_, set_);
    return st_.killed ? Exit::Kill : Exit::None;
  }

  Exit editKey(EntryField& f, int k) {
    switch (k) {
      case key::kCtrlU: f.undo(); break;
      case key::kIns:
        set_.insert = !set_.insert;
        showInsert(s_);
        break;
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
        if (k < 32 || k >= 256) break;
        if (f.type() == 'N' && (k == '.' || k == ',')) {
          f.toDecPos();
          break;
        }
        f.input(static_cast<char>(k), set_.insert);
        if (f.typeOut() && !set_.confirm) {
          if (set_.bell) sc_.tone(1200, 1);
          return Exit::Enter;
        }
        break;
    }
    return Exit::None;
  }

  // Leaving the field: a date must be a date and the validation must pass, else the
  // field keeps focus (and a refused value takes back the updated flag it set).
  bool mayLeave(EntryField& f, bool updatedBefore) {
    if (f.badDate()) {
      f.home();
      f.display(sc_, set_);
      message(s_, kScoreCol, "Invalid Date");
      return false;
    }
    if (f.changed()) {
      f.assign();
      st_.updated = true;
    }
    // The validation sees the changed flag, so the buffer is reset only after it.
    bool ok = !f.valid || f.valid(f);
    f.reset();
    if (ok) return true;
    st_.updated = updatedBefore;
    f.setFocus(set_, twoDigitYears(s_));
    f.display(sc_, set_);
    return false;
  }

  // The next field after one left by exit (pos_ off the list ends the form).
  void move(Exit exit) {
    byEnter_ = exit == Exit::Enter;
    switch (exit) {
      case Exit::Up:
        dir_ = -1;
        if (pos_ == 0) {
          if (set_.readExit) pos_ = -1;
          else dir_ = 1;
        } else {
          --pos_;
        }
        break;
      case Exit::Down:
        dir_ = 1;
        if (pos_ == n_ - 1) {
          if (set_.readExit) pos_ = n_;
        } else {
          ++pos_;
        }
        break;
      case Exit::Enter:
        dir_ = 1;
        ++pos_;
        break;
      case Exit::Top:
        dir_ = 1;
        pos_ = 0;
        break;
      default: pos_ = n_; break;  // Write
    }
  }

  Session& s_;
  std::vector<EntryField>& fields_;
  FormReader& st_;
  Screen& sc_;
  Keyboard& kb_;
  Settings& set_;
  const int n_;
  HotKeyCall call_;
  int pos_ = 0;
  int dir_ = 1;
  int skipped_ = 0;       // fields skipped in a row; a whole sweep both ways ends the form
  bool byEnter_ = false;  // the move came from Enter: skipping past the last field ends
};

}  // namespace

bool readModal(Session& s, std::vector<EntryField>& fields) {
  FormReader& st = formReader(s);
  if (st.format) st.format();
  ReadScope restore(st, s.screen());
  st.killed = false;
  st.updated = false;
  if (!fields.empty()) FormRead(s, fields).run();
  return st.updated;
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

// Both limits are included, so 1 and 100 pass for the range 1 to 100. Values of mixed types match
// no branch and count as out of range.
bool rangeCheck(Session& s, const Value& v, const Value& low, const Value& high) {
  bool ok = false;
  if (v.isNum() && low.isNum() && high.isNum())
    ok = low.asNum() <= v.asNum() && v.asNum() <= high.asNum();
  else if (v.isDate() && low.isDate() && high.isDate())
    ok = low.asDate() <= v.asDate() && v.asDate() <= high.asDate();
  else if (v.isStr() && low.isStr() && high.isStr())
    ok = low.asStr() <= v.asStr() && v.asStr() <= high.asStr();
  if (ok) return true;
  // Leading blanks are dropped, since display text may be padded and would spread the message out.
  auto text = [&](const Value& x) {
    std::string t;
    displayText(t, x, s.set());
    while (!t.empty() && t.front() == ' ') t.erase(t.begin());
    return t;
  };
  std::string msg = "Range: " + text(low) + " - " + text(high);
  Screen& sc = s.screen();
  if (static_cast<int>(msg.size()) > sc.cols()) msg.resize(sc.cols());
  // The message moves left when it would not fit at column 60. With a last column of 79, "Range: 1
  // - 100" has 14 characters and stays at 60, while one of 30 starts at 49; one as wide as the
  // screen gives -1, which becomes 0 below.
  int col = std::min(kScoreCol, sc.maxCol() - static_cast<int>(msg.size()));
  message(s, std::max(0, col), msg);
  return false;
}

}  // namespace virivu::runtime
