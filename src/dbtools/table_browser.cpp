// The table browser of the database tools (BROWSEIT) and its key handler DBFUNCT:
// every field of every record, records added, marked or recalled, edited in place
// or in the generic record editor, and searched.
#include <string>
#include <vector>

#include "data/areas.h"
#include "data/locks.h"
#include "data/workarea_ops.h"
#include "dbtools/dbtools.h"
#include "dbtools/pin_text.h"
#include "dbtools/tool_common.h"
#include "desk/desk.h"
#include "desk/line24.h"
#include "desk/screen_text.h"
#include "desk/statline.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "records/fempedit.h"
#include "records/key_search.h"
#include "records/table_browse.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/table/db_api.h"
#include "runtime/ui/browse.h"
#include "runtime/ui/form_reader.h"
#include "runtime/ui/memo_edit.h"
#include "runtime/value/text.h"

namespace virivu::dbtools {

using runtime::trimmed;
using runtime::upper;
namespace key = runtime::key;

namespace {

// Lets the user walk a table and change it cell by cell. BROWSEIT opens the table, builds one
// column per field and hands control to the browse, which calls DBFUNCT for its events and keys.
// DBFUNCT answers 0 to leave, 1 to go on, and 2 where records or their order may have changed.
// Cell edits go to editInPlace, which borrows hot keys for the length of the edit, locks only
// around the write and then pushes keys so that the browse itself makes the next move.
void clearGets(Session& s, const runtime::HotKeyCall&) { runtime::killRead(s); }

// The full-screen edit of F2 and Ctrl N.
void fullScreenEdit(Session& s, const char* title, const char* titleColour) {
  desk::Window whole(s);
  records::editFrame(s, title, titleColour, 23);
  records::FEMPEDIT(s);
  keepPinText(s);  // a PIN holder's names, phone or ZIP may have changed
}

// The key value of the current record under the remembered order (empty: none).
std::string currentKey(Session& s, int order) { return data::recordKey(s, order); }

// The edited value written under the record's lock; the lock goes back (and the
// record is written) before the fast-find index follows it.
void writeCell(Session& s, const std::string& field, const Value& v) {
  data::RecordLock lock(s);
  if (!lock.held()) return;
  const bool put = runtime::fieldPut(s, field, v);
  lock.release();
  if (put) keepPinText(s);
}

// The in-place edit of the current cell; the browse answer.
int editInPlace(Session& s, runtime::Browse& b, int column, int k) {
  runtime::Screen& sc = s.screen();
  runtime::Keyboard& kb = s.keyboard();
  const int order = data::order(s);
  const std::string keyBefore = currentKey(s, order);
  const std::vector<runtime::FieldDef> fields = data::fieldDefs(s);
  if (column < 1 || column > static_cast<int>(fields.size())) return 1;
  const std::string e = fields[static_cast<std::size_t>(column - 1)].name;
  const std::size_t arrow = e.find("->");
  const std::string t = arrow == std::string::npos ? e : e.substr(arrow + 2);
  if (k != key::kEnter) pushKeys(s, {k});
  s.set().cursor = true;
  Value var = runtime::fieldGet(s, t);
  kb.setKey(key::kUp, clearGets);
  kb.setKey(key::kDown, clearGets);
  XKEY_CLEAR(s);
  int last = k;
  if (fields[static_cast<std::size_t>(column - 1)].type == 'M') {
    desk::Window w(s, 10, 0, 22, 79);
    w.color("BLUE");
    sc.clear(11, 0, 21, 79);
    sc.box(11, 0, 21, 79, runtime::kFrameSingle, sc.attr());
    w.color("YELLOW");
    desk::CENTER1(s, "[ Esc (ABORT)    Ctrl W (SAVE)    F1 (HELP)    F2 (IMPORT) ]", 21);
    desk::CENTER1(s, "[ Edit Field: " + e + " ]", 11);
    XKEY_NORM(s);
    kb.clearKey(key::kUp);
    kb.clearKey(key::kDown);
    w.color("WHITE");
    desk::clearRow24(s);
    kb.setKey(key::kF2, [](Session& ss, const runtime::HotKeyCall&) { desk::runAction(ss, "FIMPORT"); });
    runtime::MemoEdit m;
    m.top = 12;
    m.left = 1;
    m.bottom = 20;
    m.right = 78;
    m.lineLength = 254;
    m.tabSize = 3;
    m.userFunc = [&s](int mode, int line, int col) { return FILE_UDF(s, mode, line, col); };
    runtime::MemoResult r = runtime::memoEdit(s, var.isStr() ? var.asStr() : std::string(), m);
    kb.clearKey(key::kF2);
    desk::clearRow24(s);
    if (r.saved) {
      writeCell(s, t, Value::str(r.text, true));
      pushKeys(s, {key::kRight});
    }
    last = 0;
  } else if (arrow == std::string::npos) {
    std::vector<runtime::EntryField> f;
    f.push_back(runtime::EntryField::over(t, b.cellRow, b.cellCol, var, records::GET_PIC1(s, t)));
    const bool changed = runtime::readModal(s, f);
    last = kb.lastKey();
    XKEY_NORM(s);
    kb.clearKey(key::kUp);
    kb.clearKey(key::kDown);
    if (last != key::kEsc && MENU_KEY(last) == 0 && changed) {
      writeCell(s, t, var);
      pushKeys(s, {key::kRight});
    }
  } else {
    XKEY_NORM(s);
    kb.clearKey(key::kUp);
    kb.clearKey(key::kDown);
  }
  s.set().cursor = false;
  if (order > 0 && currentKey(s, order) != keyBefore) return 2;
  if (last == key::kUp || last == key::kPgUp) pushKeys(s, {key::kUp});
  else if (last == key::kDown || last == key::kPgDn) pushKeys(s, {key::kDown});
  else if (last == key::kEnter || records::ISDATA(last)) pushKeys(s, {key::kRight});
  else if (MENU_KEY(last) != 0) pushKeys(s, {last});
  return 1;
}

int DBFUNCT(Session& s, runtime::Browse& b, int mode, int column) {
  runtime::Keyboard& kb = s.keyboard();
  const int k = kb.lastKey();
  switch (mode) {
    case runtime::kBrowseIdle:
      if (k == key::kDown || k == key::kUp || k == key::kPgDn || k == key::kPgUp ||
          k == key::kCtrlPgUp || k == key::kCtrlPgDn) {
        desk::STATLINE2(s);
        s.set().cursor = false;
      }
      return 1;
    case runtime::kBrowseTop:
      if (!data::eof(s))
        s.screen().say(24, 58,
                       desk::PAD(desk::numText(double(data::recno(s))) + "/" +
                                     desk::numText(double(data::recordCount(s))),
                                 15) +
                           " <bof>");
      desk::STATLINE2(s);
      return 1;
    case runtime::kBrowseBottom:
    case runtime::kBrowseEmpty: desk::STATLINE2(s); return 1;
    default: break;
  }
  if (k == key::kF2) {
    fullScreenEdit(s, "[ FULL SCREEN EDIT ]", "INVERSE");
    desk::STATLINE2(s);
    return 2;
  }
  if (key::fKeyIn(k, 5, 9)) {
    records::FINDER(s, 3);
    desk::STATLINE2(s);
    return 2;
  }
  if (k == key::kCtrlN) {
    if (!runtime::DBAPPEND(s)) return runtime::kBrowseRepaint;
    // The new record's lock, taken by the append, goes back before the edit (which
    // takes it again to save).
    data::HeldLock(s).release();
    fullScreenEdit(s, "[ ADD A NEW RECORD - FULL SCREEN EDIT ]", "INVERSE2");
    desk::STATLINE2(s);
    return runtime::kBrowseRepaintFilled;
  }
  if (k == key::kEsc) return 0;
  if (k == key::kCtrlU && !data::eof(s)) {
    data::RecordLock lock(s);
    // A mark that fails goes to the error handler, which shows it; the record stays
    // as it was and nothing else is written.
    if (lock.held()) data::setDeleted(s, !data::deleted(s));
    lock.release();
    desk::STATLINE2(s);
    return 1;
  }
  if ((k == key::kEnter || records::ISDATA(k)) && !data::eof(s) && data::recordCount(s) > 0)
    return editInPlace(s, b, column, k);
  return 1;
}

}  // namespace

int MENU_KEY(int keystroke) {
  if (key::fKeyIn(keystroke, 1, 8)) return key::fNumber(keystroke);
  if (keystroke >= 249 && keystroke <= 255) return 257 - keystroke;
  return 0;
}

// F2 to F8 end an entry while a cell is edited (the browser then acts on the key).
constexpr int kEntryEndKeys[] = {key::kF2, key::kF3, key::kF4, key::kF5, key::kF6, key::kF7, key::kF8};

void XKEY_CLEAR(Session& s) {
  for (int k : kEntryEndKeys) s.keyboard().setKey(k, clearGets);
}

void XKEY_NORM(Session& s) {
  for (int k : kEntryEndKeys) s.keyboard().clearKey(k);
}

int FILE_UDF(Session& s, int /*mode*/, int line, int col) {
  s.screen().say(24, 65, desk::PAD(std::to_string(line) + "/" + std::to_string(col), 11));
  return 0;
}

void BROWSEIT(Session& s) {
  runtime::ProcGuard chain(s, "BROWSEIT");
  desk::ColorScope colour(s);
  runtime::Screen& sc = s.screen();
  nameBox(s, 16, 10, 19, 74);
  auto name = openNamedTable(s, true);
  if (!name) return;
  const std::string shown = withoutExtension(*name);
  const bool indexed = data::order(s) > 0;

  colour.set("BLUE");
  sc.clear(1, 0, 23, 79);
  sc.box(1, 0, 23, 79, runtime::kFrameSingle, sc.attr());
  sc.say(21, 0, "\xC3");
  sc.say(21, 79, "\xB4");
  colour.set("INVERSE");
  desk::CENTER1(s, "[ BROWSE " + shown + " ]", 1);
  desk::clearRow24(s);
  colour.set("GREEN");
  sc.say(22, 1,
         std::string(" Esc(EXIT)   Ctrl N(ADD)   Ctrl U(DELETE)   F2(EDIT)") +
             (indexed ? "   F5(FIND)" : ""));
  colour.set("YELLOW");
  sc.say(22, 2, "Esc");
  sc.say(22, 14, "Ctrl N");
  sc.say(22, 28, "Ctrl U");
  sc.say(22, 45, "F2");
  if (indexed) sc.say(22, 56, "F5");
  colour.set("WHITE");

  runtime::Browse b;
  b.top = 2;
  b.left = 1;
  b.bottom = 21;
  b.right = 78;
  b.headSep = "\xC4\xD2\xC4";
  b.colSep = " \xBA ";
  b.footSep = "\xC4\xD0\xC4";
  std::vector<std::string> names;
  for (const auto& f : data::fieldDefs(s)) {
    int w = f.type == 'M' ? 6 : f.type == 'D' ? 8 : f.len;
    w = std::max<int>(w, static_cast<int>(f.name.size()));
    b.columns.push_back({f.name, std::min(w, 78)});
    names.push_back(f.name);
  }
  b.userFunc = [&s, &b](int mode, int column) { return DBFUNCT(s, b, mode, column); };
  records::browseFields(s, b, names);
}

}  // namespace virivu::dbtools
