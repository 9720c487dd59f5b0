#include "shell/help.h"

#include "data/areas.h"
#include "data/cindex.h"
#include "data/locks.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "desk/line24.h"
#include "desk/screen_text.h"
#include "desk/window.h"
#include "runtime/clock/clock.h"
#include "runtime/files/files.h"
#include "runtime/keys/key_codes.h"
#include "runtime/screen/screen.h"
#include "runtime/table/db_api.h"
#include "runtime/ui/memo_edit.h"
#include "runtime/value/date.h"
#include "shell/manual_viewer.h"
#include "syslib/clock24.h"

namespace virivu::shell {
using namespace desk;

using namespace runtime;

namespace {

// Opens the help table of one place ("\mora\" or "") in the current area with its
// index, building the index when it is missing.
bool openHelpTable(Session& s, const std::string& prefix) {
  if (!data::USE_NET(s, prefix + "MORAHELP", false, 5)) return false;
  std::string ntx = prefix + "MORAHELP.NTX";
  if (!s.files().isFile(ntx)) {
    data::CINDEX(s, prefix + "MORAHELP", ntx, "MODULE+CALLPRG+HELPVAR");
    if (!data::areaUsed(s)) return false;
  }
  data::clearIndexes(s);
  return data::setIndex(s, ntx);
}

void drawNoteFrame(Session& s, std::string_view prog, std::string_view var) {
  Screen& sc = s.screen();
  sc.setCursorShape(CursorShape::None);
  useColor(s, "BLUE");
  sc.clear(1, 0, 23, 79);
  sc.box(1, 0, 23, 79, kFrameSingle, sc.attr());
  sc.say(21, 0, "\xC3" + std::string(78, '\xC4') + "\xB4");
  useColor(s, "INVERSE");
  CENTER1(s,
          "[ MORA HELP    Called by Program: " + std::string(prog) + "   Variable: " + std::string(var) +
              " ]",
          1);
  useColor(s, "INVERSE2");
  sc.clear(22, 1, 22, 78);
  sc.say(22, 5, "Esc  (Exit)   Ctrl W (Save Changes)   F1 (Read Manual)");
}

// Returns true when the operator asked for the manual from it (F1).
bool noNoteYet(Session& s) {
  Screen& sc = s.screen();
  useColor(s, "INVERSE1");
  sc.clear(10, 12, 18, 69);
  sc.box(10, 12, 18, 69, kFrameDouble, sc.attr());
  sc.say(11, 17, "No Online Help Messages Exist for this prompt...");
  sc.say(13, 17, "You can type in any help message you wish, or");
  sc.say(14, 17, "press  F1  to view the document for " + trimmed(strVar(s, "D_MODULE")) + ".");
  useColor(s, "BINVERSE");
  sc.say(17, 17, "          " + PRESSKEY());
  int k = inkey(s, 10);
  if (k != key::kF1) return false;
  s.keyboard().push(std::vector<int>{key::kF1});
  return true;
}

// The help screen's frame with the module, the program and the variable; the key
// summary of the widget that was waiting, when it has one.
void drawHelpFrame(Session& s, std::string_view prog, std::string_view var) {
  Screen& sc = s.screen();
  useColor(s, "BLUE");
  sc.clear(24, 0, 24, 79);
  sc.clear(1, 0, 23, 79);
  sc.box(1, 0, 23, 79, kFrameSingle, sc.attr());
  useColor(s, "INVERSE");
  const std::string module = trimmed(strVar(s, "D_MODULE"));
  CENTER1(s,
          "[ MORA " + module + " HELP     Program:" + std::string(prog) +
              "   Variable: " + std::string(var) + " ]",
          1);

  // The key summary of the widget that was waiting.
  if (helpKeySummary(s, prog)) {
    useColor(s, "RBLINK");
    sc.say(24, 1, PRESSKEY());
    inkey(s, 90);
  }
}

// Stands the help table on the context's record (added empty the first time) and
// reads its note; `unreadable` when the note is there but could not be read.
void readContext(Session& s, std::string_view prog, std::string_view var, std::string& note,
                 bool& unreadable) {
  std::string key = PAD(strVar(s, "D_MODULE"), 10) + PAD(prog, 10) + PAD(var, 10);
  if (!data::seek(s, Value::str(key))) {
    if (data::appendBlank(s)) {
      data::RecordLock lock(s);
      if (lock.held()) {
        data::putField(s, "MODULE", Value::str(PAD(strVar(s, "D_MODULE"), 10)));
        data::putField(s, "CALLPRG", Value::str(PAD(prog, 10)));
        data::putField(s, "HELPVAR", Value::str(PAD(var, 10)));
      }
    }
  } else if (int pos = data::fieldPos(s, "HELP_NOTE"); pos > 0) {
    if (auto v = data::fieldValue(s, "HELP_NOTE")) {
      note = v->asStr();
    } else {
      // A note that cannot be read is damage, reported through the error handler
      // (Retry reads it again), not passed off as a context without a note.
      unreadable = true;
      Value again = runtime::FIELDGET(s, pos);
      if (again.isStr()) note = again.asStr();
    }
  }
}

// The note written under the record's lock, with the date and the operator.
void saveNote(Session& s, const std::string& text) {
  data::RecordLock lock(s);
  if (!lock.held()) return;
  data::putField(s, "HELP_NOTE", Value::str(text, true));
  data::putField(s, "LASTDATE", Value::date(s.clock().today()));
  data::putField(s, "LASTUSER", Value::str(strVar(s, "THEUSER")));
  lock.release();
  data::commit(s);
}

}  // namespace

std::string HELP_UDF(Session& s, int, long line, long col) {
  ColorScope color(s, "INVERSE2");
  Screen& sc = s.screen();
  int r = sc.row(), c = sc.col();
  sc.say(22, 68, PAD(std::to_string(line) + "/" + std::to_string(col), 10));
  sc.setCursor(r, c);
  return "";
}

void moraHelpKey(Session& s, const HotKeyCall& call) { MORAHELP(s, call.proc, call.line, call.var); }

void MORAHELP(Session& s, std::string_view prog, int, std::string_view var) {
  runtime::ProcGuard chain(s, "MORAHELP");
  Screen& sc = s.screen();
  Keyboard& kb = s.keyboard();
  // 1. The clock stops; F1 is off while help runs; the caller's screen is kept.
  syslib::UNCLOCK24(s);
  HotKeyProc escKey = kb.hotKey(key::kEsc);
  HotKeyProc f1Key = kb.hotKey(key::kF1);
  kb.clearKey(key::kF1);
  kb.clearKey(key::kEsc);
  const int curRow = sc.row(), curCol = sc.col();
  const CursorShape curShape = sc.cursorShape();
  const std::string screen = sc.save(1, 0, 24, 79);
  ColorScope color(s);  // the caller's colour comes back when help ends
  const int area = data::currentArea(s);
  auto finish = [&] {
    sc.restore(1, 0, 24, 79, screen);
    // The caller's F1 comes back as it was (the main menu's restarts the clock).
    kb.setKey(key::kF1, f1Key ? f1Key : HotKeyProc(moraHelpKey));
    // The caller's Esc key (the main menu's) keeps working after help.
    if (escKey) kb.setKey(key::kEsc, escKey);
    sc.setCursor(curRow, curCol);
    sc.setCursorShape(curShape);
  };

  // 2, 3. The frame, and the key summary of the widget that was waiting.
  drawHelpFrame(s, prog, var);

  // 4. The help table: "\mora\" of a shared installation, else the start directory.
  if (!s.files().isFile("\\mora\\MORAHELP.DBF") && !s.files().isFile("MORAHELP.DBF")) {
    finish();
    return;
  }
  data::selectArea(s, data::kAreaHelp);
  if (!openHelpTable(s, "\\mora\\") && !openHelpTable(s, "")) {
    data::closeArea(s);
    data::selectArea(s, area);
    finish();
    return;
  }

  // 5. The context's record, added empty the first time.
  std::string note;
  bool unreadable = false;
  readContext(s, prog, var, note, unreadable);
  HelpCallState& st = helpCallState(s);
  st = HelpCallState{};

  // 6, 7. The note editor's frame; a word for a context without a note.
  drawNoteFrame(s, prog, var);
  if (note.empty() && !unreadable) {
    {
      ColorScope noteColor(s);
      // Straight to the manual: the empty note editor closes by itself afterwards.
      st.closeEmptyNote = noNoteYet(s);
    }
    drawNoteFrame(s, prog, var);
  }

  // 8. The note, with the manual on F1.
  useColor(s, "WHITE");
  sc.setCursorShape(CursorShape::Underline);
  kb.setKey(key::kF1, SHOWDOC);
  MemoEdit ed;
  ed.top = 2;
  ed.left = 1;
  ed.bottom = 20;
  ed.right = 78;
  ed.userFunc = [&s](int mode, int line, int col) {
    HELP_UDF(s, mode, line, col);
    return 0;
  };
  MemoResult r = memoEdit(s, note, ed);
  kb.clearKey(key::kF1);

  // 9. Saved under the record lock unless left with Esc.
  if (r.saved) saveNote(s, r.text);

  // 10. Back to the caller.
  data::closeArea(s);
  data::selectArea(s, area);
  finish();
}

}  // namespace virivu::shell
