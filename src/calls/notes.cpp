/*
 * Runs the full-screen edit of a NOTES memo. The entry points select a table and go through
 * drawHeader, which sets the screen size and paints the record's fields, then editNotes, which
 * reads the record, runs the memo editor and saves a changed text. The record must already be
 * current in its area, except in ENOTE5, which finds or adds it by PIN. During the edit, F2 and
 * Esc work by pushing keys that the editor reads as typing. Rows come from noteLayout and the
 * screen's actual size, so the mode must be set before the layout is asked for.
 */
#include "calls/notes.h"

#include <string>

#include "calls/call_records.h"
#include "calls/call_screen.h"
#include "calls/intake.h"
#include "calls/note_import.h"
#include "data/areas.h"
#include "data/catalogue.h"
#include "data/locks.h"
#include "data/places.h"
#include "data/serial_form.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "desk/calendar.h"
#include "desk/line24.h"
#include "desk/screen_text.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "records/record_save.h"
#include "runtime/clock/clock.h"
#include "runtime/files/files.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/ui/entry_field.h"
#include "runtime/ui/form_reader.h"
#include "runtime/ui/memo_edit.h"
#include "runtime/value/format.h"

namespace virivu::calls {

using runtime::Session;
using runtime::Value;
namespace key = runtime::key;

namespace {

constexpr int kCtrlW = 23;

// Chooses the fields drawHeader paints. The first three read a call record in the area passed in;
// PinNote ignores that area and reads the PIN table.
enum class Header { Current, Open, Closed, PinNote };

// The notes screen size, as far as the display can show it.
void notesScreen(Session& s) {
  runtime::Screen& sc = s.screen();
  int want = static_cast<int>(desk::numVar(s, "D_SMODE", 50));
  // Sizes above the wanted one are skipped and the first that the display accepts wins: 50 tries
  // 50, 43, 25, while 25 never tries 43.
  for (int rows : {want, 43, 25})
    if (rows <= want && sc.setMode(rows).ok()) break;
  sc.clearAll();
}

void backTo25(Session& s) {
  (void)s.screen().setMode(25);
  s.screen().clearAll();
}

std::string nameOfHolder(Session& s) {
  data::AreaGuard g(s);
  data::selectArea(s, kAreaPin);
  // At end of file there is no holder, so 30 blanks keep the name's place on the header.
  if (data::eof(s)) return desk::PAD("", 30);
  return desk::PAD(desk::trimmed(textOf(s, "FNAME")) + " " + desk::trimmed(textOf(s, "LNAME")), 30);
}

std::string numText(double n, int width) { return runtime::strOf(n, width, 0); }

void drawHeader(Session& s, Header h, int area) {
  notesScreen(s);
  runtime::Screen& sc = s.screen();
  desk::Window w(s, desk::Window::ColourOnly{});
  w.color("BLUE");
  sc.box(0, 0, 9, 57, runtime::kFrameDouble, sc.attr());
  auto label = [&](int r, int c, std::string_view t) {
    w.color("GREEN");
    sc.say(r, c, t);
  };
  auto value = [&](int r, int c, std::string_view t) {
    w.color("WHITE");
    sc.say(r, c, t);
  };
  label(1, 3, "Name");
  value(1, 8, nameOfHolder(s));
  data::AreaGuard g(s);
  if (h == Header::PinNote) {
    data::selectArea(s, kAreaPin);
    std::string pin = textOf(s, "PIN").substr(0, 11);
    label(2, 3, "PIN");
    value(2, 7, pin + "   " + data::FSHOSER(s, pin));
    label(3, 3, "Last Date");
    value(3, 13, dateText(s, dateOf(s, "LASTDATE")));
    static const char* const kNotes[5] = {
        "\xDB\xDB  \xDB  \xDB\xDB\xDB\xDB  \xDB\xDB\xDB\xDB  \xDB\xDB\xDB\xDB  \xDB\xDB\xDB\xDB",
        "\xDB \xDB \xDB  \xDB  \xDB   \xDB\xDB    \xDB     \xDB   ",
        "\xDB  \xDB\xDB  \xDB  \xDB   \xDB\xDB    \xDB\xDB\xDB   \xDB\xDB\xDB\xDB",
        "\xDB   \xDB  \xDB  \xDB   \xDB\xDB    \xDB        \xDB",
        "\xDB   \xDB  \xDB\xDB\xDB\xDB   \xDB\xDB    \xDB\xDB\xDB\xDB  \xDB\xDB\xDB\xDB"};
    w.color("MAGENTA");
    for (int i = 0; i < 5; ++i) sc.say(4 + i, 16, kNotes[i]);
  } else {
    data::selectArea(s, area);
    if (h == Header::Current) value(1, 48, logicalOf(s, "OPEN") ? "<OPEN>  " : "<CLOSED>");
    std::string tail = h == Header::Current ? "" : std::string(7, ' ');
    label(2, 3, "Reference");
    value(2, 13, numText(numOf(s, "REFERENCE"), 8) + tail);
    std::string pin = textOf(s, "PIN").substr(0, 11);
    label(3, 3, "PIN");
    value(3, 7, pin + "   " + data::FSHOSER(s, pin));
    label(4, 3, "Problem");
    value(4, 11, desk::PAD(textOf(s, "CATEGORY1"), 30));
    value(5, 11, desk::PAD(textOf(s, "CATEGORY2"), 30));
    label(6, 3, "Resolution");
    value(6, 14, desk::PAD(textOf(s, "RESOLUTION"), 30));
    if (h == Header::Closed) {
      label(7, 3, "Started            Ended            Days");
      value(7, 11, dateText(s, dateOf(s, "DATE")));
      value(7, 28, dateText(s, dateOf(s, "ENDDATE")));
      // The dates are day numbers, so a call ended a week after its start shows 7 and one ended
      // the same day shows 0. A zero on either side also gives 0 instead of a huge difference.
      std::int32_t days =
          dateOf(s, "ENDDATE") && dateOf(s, "DATE") ? dateOf(s, "ENDDATE") - dateOf(s, "DATE") : 0;
      value(7, 44, desk::trimmed(numText(days, 6)));
    } else {
      label(7, 3, "Started            Time");
      value(7, 11, dateText(s, dateOf(s, "DATE")));
      value(7, 27, textOf(s, "TIME"));
    }
    label(8, 3, "Technician");
    value(8, 14, desk::PAD(textOf(s, "TECHNICIAN"), 30));
  }
  w.color("INVERSE2");
  sc.box(0, 58, 9, 79, runtime::kFrameSingle, sc.attr());
  desk::drawCalendar(s, s.clock().today());
  w.color("INVERSE1");
  sc.say(noteLayout(sc.rows()).legend, 0, "Esc (Exit)   F1 (Help)   F2 (Import)");
}

void F_ESC(Session& s, const runtime::HotKeyCall&) {
  s.keyboard().push(std::vector<int>{kCtrlW});  // Esc keeps the text
}

// These bindings belong to the keyboard, not to the editor, so editNotes has to clear them on
// every way out once they are set.
void bindKeys(Session& s) {
  s.keyboard().setKey(key::kF2, [](Session& ss, const runtime::HotKeyCall&) { FIMPORT(ss); });
  s.keyboard().setKey(key::kEsc, F_ESC);
}

}  // namespace

void FIMPORT(Session& s) {
  runtime::Screen& sc = s.screen();
  runtime::Keyboard& kb = s.keyboard();
  // The prompt moves the cursor, and the text has to go in where the editor left it.
  int row = sc.row(), col = sc.col();
  // The editor's own F2 and Esc come back as they were, whichever editor runs the
  // import (the notes bind Esc to keep the text, the database tools leave it to abort).
  struct KeysBack {
    runtime::Keyboard& kb;
    // Read when the struct is built, so it must be built before F2 is cleared below; a key that
    // had no binding is cleared again at the end.
    runtime::HotKeyProc f2 = kb.hotKey(key::kF2), esc = kb.hotKey(key::kEsc);
    ~KeysBack() {
      if (f2) kb.setKey(key::kF2, f2);
      else kb.clearKey(key::kF2);
      if (esc) kb.setKey(key::kEsc, esc);
      else kb.clearKey(key::kEsc);
    }
  } back{kb};
  // Without this, F2 pressed in the file name prompt would start a second import inside the first.
  kb.clearKey(key::kF2);
  // Kept outside the window's block: the keys are pushed only after the box is gone and the
  // editor's screen is back.
  std::string fed;
  {
    desk::Window w(s, 12, 0, 15, 79);
    w.color("INVERSE");
    sc.clear(12, 0, 15, 79);
    sc.box(12, 0, 15, 79, runtime::kFrameSingle, sc.attr());
    sc.say(13, 5, "This routine will merge a text file with your current file/memo/mail.");
    sc.say(14, 5, "Enter FILE NAME: ");
    Value name = Value::str(std::string(50, ' '));
    std::vector<runtime::EntryField> fields{runtime::EntryField::over("FNAME", 14, 22, name)};
    // An editor's Esc binding would end the edit: here Esc ends the prompt.
    kb.clearKey(key::kEsc);
    runtime::readModal(s, fields);
    bool escaped = kb.lastKey() == key::kEsc;
    // The field starts as 50 blanks, so the name is trimmed; one left blank ends the import
    // without a message.
    std::string typed = desk::trimmed(name.asStr());
    if (!escaped && !typed.empty()) {
      ImportFile f = readImportFile(s, typed);
      if (f.check == ImportCheck::Ok) {
        fed = importKeys(f.text);
      } else {
        w.color("RBLINK");
        sc.clear(14, 1, 14, 78);
        sc.say(14, 5, importMessage(f.check));
        // The order of the two tones tells an oversized file from the other refusals.
        bool tooBig = f.check == ImportCheck::TooBig;
        desk::TTONE(s, tooBig ? 2323 : 3432, 1);
        desk::TTONE(s, tooBig ? 3432 : 2323, 1);
        desk::inkey(s, 3);
      }
    }
  }
  sc.setCursor(row, col);
  if (!fed.empty()) {
    // With insert off, the pushed keys would overtype the note's text after the cursor instead of
    // merging with it. The mode stays on afterwards.
    s.set().insert = true;
    kb.push(fed);
  }
}

namespace {

int FILEUDF2(Session& s, int line, int col) {
  runtime::Screen& sc = s.screen();
  std::string pos = std::to_string(line) + "/" + std::to_string(col);
  // Writing the position moves the cursor, so it is put back for the editor. The padding to 11
  // wipes a longer earlier text, as when 100/12 becomes 99/1.
  int row = sc.row(), c = sc.col();
  sc.say(noteLayout(sc.rows()).position, 65, desk::PAD(pos, 11));
  sc.setCursor(row, c);
  return runtime::kMemoDefault;
}

// Edits NOTES of the record the current area stands on.
void editNotes(Session& s) {
  runtime::Screen& sc = s.screen();
  // Turned into an index from 0, as read.values is indexed. A negative value means the table has
  // no NOTES field, and then nothing is saved below.
  int notesAt = data::fieldPos(s, "NOTES") - 1;
  if (notesAt >= 0) {
    // A note whose memo is damaged (the memo file cut short inside it) is not shown
    // as though it were whole, nor written over.
    Value probe;
    runtime::Status st = data::readFieldAt(s, notesAt, probe);
    if (!st && st.failure().kind == runtime::FailKind::Corrupt) {
      desk::LINE24(s, " This note is damaged (its memo file is cut short): it cannot be shown", "RBLINK",
                   4);
      return;
    }
  }
  // Taken before the edit starts: saveEdited needs the values as first read to tell this station's
  // change from those saved by others meanwhile.
  records::ReadRecord read = records::readRecord(s);
  std::string before = textOf(s, "NOTES");
  sc.setCursorShape(runtime::CursorShape::Underline);
  bindKeys(s);
  NoteLayout l = noteLayout(sc.rows());
  runtime::MemoEdit m;
  m.top = l.top;
  m.left = 1;
  m.bottom = l.bottom;
  m.right = 78;
  m.lineLength = 78;
  m.tabSize = 3;
  m.userFunc = [&s](int, int line, int col) { return FILEUDF2(s, line, col); };
  runtime::MemoResult r;
  // The bindings are cleared on an exception too; otherwise F2 and Esc would keep their note
  // meanings in whatever screen runs next.
  try {
    r = runtime::memoEdit(s, before, m);
  } catch (...) {
    s.keyboard().clearKey(key::kF2);
    s.keyboard().clearKey(key::kEsc);
    throw;
  }
  s.keyboard().clearKey(key::kF2);
  s.keyboard().clearKey(key::kEsc);
  // Esc also ends as a save, so the comparison with the old text is what keeps a note that was
  // only looked at from being written.
  if (r.saved && r.text != before && notesAt >= 0 && read.recno != 0) {
    // Merged with what other stations saved meanwhile; a call another station closed
    // takes the note in its history record.
    std::vector<Value> edited = read.values;
    edited[static_cast<std::size_t>(notesAt)] = Value::str(r.text, true);
    // NOTES is given as both the first and the last field, so the edit covers that field alone.
    records::SaveResult saved = records::saveEdited(
        s, read, edited, notesAt, notesAt,
        [&s](const std::vector<std::string>& f) { return records::askTakeMine(s, f); },
        /*withMemos=*/true);
    if (saved == records::SaveResult::Gone) {
      // Only a call in the open calls table can have moved to the history; for any other table, or
      // when the history does not take the note, the operator is told the record is gone.
      bool kept = data::currentArea(s) == kAreaIncident && editIntoHistory(s, read, edited);
      if (!kept) records::sayGone(s);
    }
  }
  backTo25(s);
}

void noteOf(Session& s, int area, Header h) {
  data::AreaGuard back(s);
  data::selectArea(s, area);
  // Checked before drawHeader, so an unopened table or a missing record leaves the screen
  // untouched.
  if (!data::areaUsed(s) || data::eof(s)) return;
  drawHeader(s, h, area);
  data::selectArea(s, area);
  editNotes(s);
}

}  // namespace

// The header box fills rows 0 to 9, so the editor starts at 10. With 50 rows this gives 10, 47,
// 48, 49; with 25 rows 10, 22, 23, 24.
NoteLayout noteLayout(int rows) { return {10, rows - 3, rows - 2, rows - 1}; }

// For example, "a", CR, LF, "b", LF, "c" becomes "a", Enter, "b", Enter, "c". The unsigned cast
// keeps bytes from 80h up, which a signed char would make negative and drop.
std::string importKeys(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      out += '\r';
      // The LF of a CR LF pair is skipped, or each line end would give two Enters.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += '\r';
    } else if (c == '\t' || static_cast<unsigned char>(c) >= 0x20) {
      out += c;
    }
  }
  return out;
}

void EDITNOTE(Session& s) {
  // A blank D_PIN means no call is current, so the record the table happens to stand on is not
  // opened.
  if (desk::trimmed(desk::strVar(s, "D_PIN")).empty()) return;
  noteOf(s, kAreaIncident, Header::Current);
}
void ENOTE3(Session& s) { noteOf(s, kAreaIncident, Header::Open); }
void ENOTE2(Session& s) { noteOf(s, kAreaHistory, Header::Closed); }

// Borrows the area of PINAPPS and closes it at the end; pinappsOpen in the import checks the alias
// there and opens its own table again. On return the PIN table is selected, whatever was selected
// before.
bool ENOTE5(Session& s) {
  const data::TableSpec* t = data::findTable("PINMEMO");
  std::string prefix = data::prefixOf(s, t->place);
  data::selectArea(s, data::kAreaPinapps);
  auto fail = [&] {
    desk::LINE24(s, " Could not open the PIN MEMO database and/or index...");
    data::closeArea(s);
    backTo25(s);
    data::selectArea(s, kAreaPin);
    return false;
  };
  // The memo file and the index are checked as well as the table; the tests stop at the first
  // failure, so setIndex is not tried on a missing file.
  if (!data::USE_NET(s, prefix + "PINMEMO.DBF", false, 6) || !s.files().isFile(prefix + "PINMEMO.DBT") ||
      !s.files().isFile(prefix + "PINMEMO.NTX") || !data::setIndex(s, prefix + "PINMEMO.NTX"))
    return fail();
  data::setOrder(s, 1);
  data::goTop(s);
  drawHeader(s, Header::PinNote, kAreaPin);
  data::selectArea(s, kAreaPin);
  // Used untrimmed, both as the search key and as the new record's PIN, so a later search finds
  // the record.
  std::string pin = textOf(s, "PIN");
  data::selectArea(s, data::kAreaPinapps);
  if (!runtime::DBSEEK(s, Value::str(pin), false)) {
    if (!data::F_APPEND(s)) {
      data::closeArea(s);
      data::selectArea(s, kAreaPin);
      backTo25(s);
      return false;
    }
    // Held only while the PIN is written: the lock ends with this block, before the operator
    // starts typing.
    data::RecordLock lock(s);
    // A new note record without its PIN is nobody's: nothing to edit.
    if (!lock.held() || !data::putField(s, "PIN", Value::str(pin)) || !data::flush(s)) {
      data::discardChanges(s);
      // Released by hand because closeArea comes next, and the lock's own destructor would run
      // only after the area was closed.
      lock.release();
      data::closeArea(s);
      data::selectArea(s, kAreaPin);
      backTo25(s);
      return false;
    }
  }
  editNotes(s);
  data::closeArea(s);
  data::selectArea(s, kAreaPin);
  return true;
}

}  // namespace virivu::calls
