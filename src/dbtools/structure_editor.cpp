// The structure editor: creating a table (FMAKEDB) and changing a table's structure
// (FMODYDB), both by editing the rows of a structure table in the table browser
// under the key handler DBFUNCT6, with the cell checks FNEW and the new name check
// FUNIQUE.
//
// A modification builds the new table beside the old one under a work name, carries
// every record over and only then puts it in the old one's place: until that last
// step nothing of the old table has changed, and a failure on the way leaves it as
// it was.
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/areas.h"
#include "data/carry_records.h"
#include "data/table_swap.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "dbtools/dbtools.h"
#include "dbtools/tool_common.h"
#include "desk/line24.h"
#include "desk/screen_text.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "records/table_browse.h"
#include "runtime/files/files.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/table/db_api.h"
#include "runtime/ui/area_browse.h"
#include "runtime/ui/browse.h"
#include "runtime/ui/form_reader.h"
#include "runtime/value/format.h"
#include "runtime/value/text.h"

namespace virivu::dbtools {

using runtime::trimmed;
using runtime::upper;
namespace key = runtime::key;

namespace {

constexpr const char* kCreateWork = "txxx";
constexpr const char* kStructWork = "xxx";
constexpr const char* kRebuildWork = "XXXX";
constexpr const char* kAsideWork = "XXXO";

std::string text(Session& s, const char* field) { return trimmedText(runtime::fieldGet(s, field)); }
double number(Session& s, const char* field) {
  Value v = runtime::fieldGet(s, field);
  return v.isNum() ? v.asNum() : 0;
}

void blankRow(Session& s) {
  runtime::fieldPut(s, "FIELD_NAME", Value::str(""));
  runtime::fieldPut(s, "FIELD_TYPE", Value::str(" "));
  runtime::fieldPut(s, "FIELD_LEN", Value::num(0));
  runtime::fieldPut(s, "FIELD_DEC", Value::num(0));
}

// A blank row appended to the structure table and written; false when the append
// failed (the error handler has shown it) and nothing was added.
bool appendBlankRow(Session& s) {
  if (!runtime::DBAPPEND(s)) return false;
  blankRow(s);
  runtime::DBCOMMIT(s);
  return true;
}

void deleteAndPack(Session& s) {
  runtime::DBDELETE(s);
  runtime::DBCOMMIT(s);
  runtime::__DBPACK(s);
}

// FNEW for the cell of `column` holding `v`.
bool FNEW(Session& s, int column, Value& v) {
  if (s.keyboard().lastKey() == key::kEsc) return true;
  switch (column) {
    case 2: {
      const std::string t = upper(trimmedText(v));
      if (t.size() != 1 || std::string("CDLMN").find(t[0]) == std::string::npos) {
        desk::TTONE(s, 343, 0.1);
        return false;
      }
      const int width = t == "L" ? 1 : t == "M" ? 10 : t == "D" ? 8 : 0;
      if (width) {
        runtime::fieldPut(s, "FIELD_LEN", Value::num(width));
        pushKeys(s, {key::kLeft, key::kLeft, key::kDown});
      }
      return true;
    }
    case 3:
      if (!v.isNum() || v.asNum() < 1) {
        desk::TTONE(s, 232, 0.1);
        return false;
      }
      return true;
    case 4: {
      const double dec = v.isNum() ? v.asNum() : 0;
      if (dec >= number(s, "FIELD_LEN") - 1 || text(s, "FIELD_TYPE") != "N") {
        desk::TTONE(s, 232, 0.1);
        return false;
      }
      pushKeys(s, {key::kLeft, key::kLeft, key::kLeft, key::kLeft, key::kDown});
      return true;
    }
    default: return true;
  }
}

const char* const kColumns[] = {"FIELD_NAME", "FIELD_TYPE", "FIELD_LEN", "FIELD_DEC"};

// Leaving the editor: the rows without a name are dropped.
void dropUnnamedRows(Session& s) {
  bool any = false;
  runtime::DBGOTOP(s);
  // A mark or a move that fails (shown by the error handler) ends the sweep; the
  // rows marked so far still go.
  while (!data::eof(s)) {
    if (text(s, "FIELD_NAME").empty()) {
      if (!data::setDeleted(s, true)) break;
      any = true;
    }
    if (!data::skip(s, 1)) break;
  }
  runtime::DBCOMMIT(s);
  if (any) runtime::__DBPACK(s);
}

// A blank row before the current one, which is not the last: the rows from here on
// move one down.
void insertRowBefore(Session& s) {
  const std::uint32_t r = data::recno(s), n = data::recordCount(s);
  struct Row {
    Value name, type, len, dec;
  };
  std::vector<Row> rows;
  for (std::uint32_t i = r; i <= n; ++i) {
    runtime::DBGOTO(s, i);
    rows.push_back({runtime::fieldGet(s, "FIELD_NAME"), runtime::fieldGet(s, "FIELD_TYPE"),
                    runtime::fieldGet(s, "FIELD_LEN"), runtime::fieldGet(s, "FIELD_DEC")});
  }
  // The rows from here on are copied to the end, then the originals after this one
  // go: an append that fails stops before anything is deleted.
  for (const Row& row : rows) {
    if (!runtime::DBAPPEND(s)) return;
    runtime::fieldPut(s, "FIELD_NAME", row.name);
    runtime::fieldPut(s, "FIELD_TYPE", row.type);
    runtime::fieldPut(s, "FIELD_LEN", row.len);
    runtime::fieldPut(s, "FIELD_DEC", row.dec);
  }
  runtime::DBCOMMIT(s);
  for (std::uint32_t i = r + 1; i <= n; ++i) {
    runtime::DBGOTO(s, i);
    runtime::DBDELETE(s);
  }
  runtime::DBCOMMIT(s);
  runtime::__DBPACK(s);
  runtime::DBGOTO(s, r);
  blankRow(s);
  runtime::DBCOMMIT(s);
}

// The cell of `column` (1-4) edited in place, and the cursor moved on as the field's
// type asks.
void editCell(Session& s, runtime::Browse& b, int column) {
  const char* field = kColumns[column - 1];
  Value v = runtime::fieldGet(s, field);
  std::vector<runtime::EntryField> f;
  f.push_back(runtime::EntryField::over(field, b.cellRow, b.cellCol, v, "@!"));
  f.back().valid = [&s, column, &v](runtime::EntryField&) { return FNEW(s, column, v); };
  // The cell is left with Enter only, also when it is full (a type is one letter):
  // the Enter typed after the letter ends this cell, not the next one.
  const bool confirm = s.set().confirm;
  s.set().confirm = true;
  runtime::readModal(s, f);
  s.set().confirm = confirm;
  if (s.keyboard().lastKey() != key::kEsc) {
    runtime::fieldPut(s, field, v);
    runtime::DBCOMMIT(s);
  }
  const std::string t = text(s, "FIELD_TYPE");
  if (column == 1 || column == 2 || (column == 3 && t == "N")) pushKeys(s, {key::kRight});
  else if (column == 3 && t == "C") pushKeys(s, {key::kLeft, key::kLeft, key::kLeft, key::kDown});
}

int DBFUNCT6(Session& s, runtime::Browse& b, int mode, int column) {
  runtime::Keyboard& kb = s.keyboard();
  s.set().cursor = true;
  const int k = kb.lastKey();
  const std::string type = text(s, "FIELD_TYPE");
  const bool lastRow = data::recno(s) >= data::recordCount(s);
  // 1. Past the columns a field of that type has: on to the next row's name.
  if (k == key::kRight &&
      ((column == 4 && type != "N") || (column == 3 && (type == "L" || type == "D" || type == "M")))) {
    pushKeys(s, {key::kLeft, key::kLeft, key::kLeft, key::kDown});
    return 1;
  }
  // 2. Down on the last row with a name: a new row, the cursor on it.
  if (k == key::kDown && lastRow && !data::eof(s) && !text(s, "FIELD_NAME").empty()) {
    if (!appendBlankRow(s)) return 2;
    const long n = static_cast<long>(data::recordCount(s));
    runtime::DBGOTOP(s);
    pushKeys(s, std::vector<int>(static_cast<std::size_t>(n - 1), key::kDown));
    return 2;
  }
  // 3. Up on a row without a name: the row goes.
  if (k == key::kUp && !data::eof(s) && text(s, "FIELD_NAME").empty() && data::recordCount(s) > 1) {
    deleteAndPack(s);
    runtime::DBGOBOTTOM(s);
    return 2;
  }
  // 4. Ctrl U: the row goes; an empty structure keeps one blank row.
  if (k == key::kCtrlU) {
    const std::uint32_t r = data::recno(s);
    deleteAndPack(s);
    if (data::recordCount(s) == 0 && !appendBlankRow(s)) return 2;
    if (r <= data::recordCount(s)) runtime::DBGOTO(s, r);
    else runtime::DBGOBOTTOM(s);
    pushKeys(s, {key::kLeft, key::kLeft, key::kLeft, key::kLeft, key::kDown});
    return 2;
  }
  // 5. Leaving: rows without a name are dropped.
  if (k == key::kEsc || k == key::kCtrlW) {
    dropUnnamedRows(s);
    return 0;
  }
  if (mode < runtime::kBrowseKey) return 1;
  // 7. Ctrl N: a blank row before the current one.
  if (k == key::kCtrlN) {
    if (text(s, "FIELD_NAME").empty() || type.empty() || number(s, "FIELD_LEN") <= 0) return 2;
    if (lastRow) {
      if (appendBlankRow(s)) pushKeys(s, {key::kDown});
      return 2;
    }
    insertRowBefore(s);
    return 2;
  }
  // 8. Enter: the cell is edited.
  if (k == key::kEnter && column >= 1 && column <= 4 && !data::eof(s)) {
    editCell(s, b, column);
    return 1;
  }
  return 2;
}

// Browses the structure table open in the current area; true when it was left with
// Ctrl W (to save), false with Esc.
bool editStructure(Session& s, const std::string& title, const std::string& titleLine, bool modify) {
  desk::ColorScope colour(s);
  runtime::Screen& sc = s.screen();
  colour.set("BLUE");
  sc.clear(4, 15, 20, 65);
  sc.box(4, 15, 20, 65, runtime::kFrameSingle, sc.attr());
  colour.set("INVERSE");
  desk::CENTER1(s, title, 4);
  colour.set("GREEN");
  desk::CENTER1(s, "Press Enter to edit any field...", 19);
  colour.set("YELLOW");
  desk::CENTER1(s, titleLine, 20);
  colour.set("WHITE");
  s.set().cursor = true;
  runtime::Browse b;
  b.top = 5;
  b.left = 16;
  b.bottom = 18;
  b.right = 64;
  if (modify) {
    b.headSep = "\xCD\xCB\xCD";
    b.footSep = "\xCD\xCA\xCD";
  } else {
    b.headSep = "\xC4\xD2\xC4";
    b.footSep = "\xC4\xD0\xC4";
  }
  b.colSep = " \xBA ";
  std::vector<std::string> names;
  for (const char* c : kColumns) {
    b.columns.push_back({c, 10});
    names.emplace_back(c);
  }
  b.userFunc = [&s, &b](int mode, int column) { return DBFUNCT6(s, b, mode, column); };
  // Its moves (on to the width, on to the next row) answer every move, also while
  // typed keys wait.
  b.everyRest = true;
  records::browseFields(s, b, names);
  s.set().cursor = false;
  return s.keyboard().lastKey() != key::kEsc;
}

std::string directoryOf(const std::string& name) {
  std::size_t sep = name.find_last_of("\\/:");
  return sep == std::string::npos ? std::string() : name.substr(0, sep + 1);
}

std::string memoOf(const std::string& table) { return withoutExtension(table) + ".DBT"; }

// Removes a work table and its memo file; either may be missing.
void removeTable(Session& s, const std::string& name) {
  (void)s.files().remove(name);
  (void)s.files().remove(memoOf(name));
}

}  // namespace

// Builds the new table from the structure table and carries the records over; the
// old table is replaced only when all of it worked, through a note beside it
// (data::TableSwap) so that a station killed at any point leaves it whole, old or
// new, for the next station to finish.
void rebuildTable(Session& s, const std::string& table) {
  const std::string dir = directoryOf(table);
  const std::string rebuilt = dir + kRebuildWork + ".DBF";
  runtime::DBCLOSEAREA(s);
  // Another station's change left half done here is put right first; while one is
  // still unfinished here (its station at work, or a step that cannot be made now) no
  // other change begins beside it.
  if (!data::finishTableSwaps(s, dir)) {
    desk::LINE24(s, "The structure of " + table + " was not changed", "RBLINK", 3);
    return;
  }
  std::optional<data::TableSwap> swap =
      data::TableSwap::begin(s, table, rebuilt, dir + kAsideWork + ".DBF");
  if (!swap) {
    desk::LINE24(s, "The structure of " + table + " was not changed", "RBLINK", 3);
    return;
  }
  removeTable(s, rebuilt);
  if (!runtime::__DBCREATE(s, rebuilt, kStructWork)) {
    swap->abandon();
    return;
  }
  runtime::DBSELECTAR(s, data::kAreaToolSecond);
  if (!data::USE_NET(s, table, true, 3)) {
    swap->abandon();
    someoneInFile(s, "Someone in the file: " + table + " !!!");
    return;
  }
  runtime::DBSELECTAR(s, data::kAreaToolTable);
  bool ok = runtime::DBUSEAREA(s, false, "", rebuilt, "REBUILT", false);
  ok = ok && data::carryRecords(s, data::kAreaToolSecond, data::kAreaToolTable, "FMODYDB");
  runtime::DBSELECTAR(s, data::kAreaToolTable);
  runtime::DBCLOSEAREA(s);
  runtime::DBSELECTAR(s, data::kAreaToolSecond);
  runtime::DBCLOSEAREA(s);
  runtime::DBSELECTAR(s, data::kAreaToolTable);
  if (!ok) {
    swap->abandon();
    desk::LINE24(s, "The structure of " + table + " was not changed", "RBLINK", 3);
    return;
  }
  if (!swap->swap(s)) {
    desk::LINE24(s, "The structure change of " + table + " is not finished", "RBLINK", 3);
    return;
  }
  removeTable(s, std::string(kStructWork) + ".DBF");
}

bool FUNIQUE(Session& s, Value& nm) {
  std::string name = upper(trimmedText(nm));
  if (name.empty()) {
    desk::TTONE(s, 1212, 1);
    return false;
  }
  if (name.find(".DBF") == std::string::npos) name += ".DBF";
  if (s.files().isFile(name)) {
    desk::TTONE(s, 1212, 1);
    nm = blanks(32);
    return false;
  }
  return true;
}

void FMAKEDB(Session& s) {
  runtime::ProcGuard chain(s, "FMAKEDB");
  desk::ColorScope colour(s);
  runtime::Screen& sc = s.screen();
  colour.set("BLUE");
  sc.clear(11, 1, 16, 78);
  sc.box(11, 1, 16, 78, runtime::kFrameSingle, sc.attr());
  colour.set("YELLOW");
  const std::string prompt = "ENTER THE NAME OF THE DATABASE: ";
  sc.say(13, 7, prompt);
  Value nm = blanks(50);
  if (!readOne(s, 13, 7 + static_cast<int>(prompt.size()), nm, "@!S30 ",
               [&s](Value& v) { return FUNIQUE(s, v); }))
    return;
  const std::string name = trimmedText(nm);
  const std::string work = std::string(kCreateWork) + ".dbf";
  if (!runtime::__DBCREATE(s, work)) return;
  if (!runtime::DBUSEAREA(s, false, "", work, "TXXX", false)) {
    (void)s.files().remove(work);
    return;
  }
  if (!appendBlankRow(s)) {
    runtime::DBCLOSEAREA(s);
    (void)s.files().remove(work);
    return;
  }
  const bool save = editStructure(s, "[ CREATE A NEW DATABASE: " + name + " ]",
                                  "[ PRESS  Ctrl W  TO SAVE AND EXIT ]", false);
  runtime::DBCLOSEAREA(s);
  if (save) runtime::__DBCREATE(s, name, work);
  (void)s.files().remove(work);
  s.set().cursor = false;
}

void FMODYDB(Session& s) {
  runtime::ProcGuard chain(s, "FMODYDB");
  nameBox(s, 16, 10, 18, 74, "[ MODIFY DATABASE STRUCTURE ]");
  auto thedb = askDatabaseName(s);
  if (!thedb) return;
  std::string name = tableName(s, *thedb, false);
  if (trimmedText(*thedb).find('.') == std::string::npos) name += ".DBF";
  if (!s.files().isFile(name) || !tableExists(s, name)) return;
  (void)s.files().remove(std::string(kStructWork) + ".dbf");
  if (!data::USE_NET(s, name, true, 3)) {
    someoneInFile(s, "Someone in the file: " + name + " !!!");
    return;
  }
  const bool copied = runtime::__DBCOPYXSTRUCT(s, kStructWork);
  runtime::DBCLOSEAREA(s);
  if (!copied) return;
  if (!runtime::DBUSEAREA(s, false, "", kStructWork, "XXX", false)) return;
  runtime::DBGOTOP(s);
  const bool save =
      editStructure(s, "[ MODIFY STRUCTURE: " + name + " ]", "[PRESS  Ctrl W  TO SAVE AND EXIT]", true);
  if (!save) {
    runtime::DBCLOSEAREA(s);
    return;
  }
  rebuildTable(s, name);
}

}  // namespace virivu::dbtools
