/*
 * Asks for a table name, checks it, offers a list to pick from and opens the table, with the boxes
 * and checks such dialogues need. The full path is openNamedTable: askDatabaseName runs readOne
 * with FDBF1 as the field's validation, FDBF1 may call pickFileRow, then existingTable adds the
 * data directory and openShared opens the file. Esc in the picker comes back as a killed form,
 * which readOne turns into false and askDatabaseName into nullopt. Colour, cursor setting and
 * current area are session state shared by these steps, so the order of drawing and selecting
 * matters.
 */
#include "dbtools/tool_common.h"

#include <algorithm>
#include <cstdio>

#include "data/areas.h"
#include "data/file_funcs.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "desk/line24.h"
#include "desk/screen_text.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "runtime/expr/expr.h"
#include "runtime/files/dos_path.h"
#include "runtime/files/files.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/table/db_api.h"
#include "runtime/table/dbf_file.h"
#include "runtime/ui/area_browse.h"
#include "runtime/ui/form_reader.h"
#include "runtime/ui/pick_list.h"
#include "runtime/value/date.h"
#include "runtime/value/text.h"

namespace virivu::dbtools {

using runtime::trimmed;
using runtime::upper;

namespace {

constexpr const char* kBar = "\xB3";  // │

// A drive colon counts as well as either slash, so "A:CUST" is looked up as written.
bool hasDirectory(std::string_view name) { return name.find_first_of("\\/:") != std::string_view::npos; }

// The name as the tools look it up: D_DBLOC in front unless it names its own place.
std::string inDataDir(Session& s, const std::string& name) {
  return hasDirectory(name) ? name : desk::strVar(s, "D_DBLOC") + name;
}

std::vector<runtime::FileInfo> listFiles(Session& s, const std::string& pattern) {
  auto r = s.files().list(pattern);
  // A listing that fails looks the same to callers as one with no matches.
  if (!r) return {};
  std::vector<runtime::FileInfo> out;
  for (auto& f : *r)
    if (!f.isDir()) out.push_back(f);
  return out;
}

}  // namespace

std::string trimmedText(const Value& v) { return v.isStr() ? trimmed(v.asStr()) : std::string(); }
Value blanks(int n) { return Value::str(std::string(static_cast<std::size_t>(n), ' ')); }

std::unique_ptr<printer::Destination> openReportPrinter(Session& s) {
  std::string t = trimmed(desk::strVar(s, "D_PORT"));
  // A one-character D_PORT is taken as a digit, so "2" gives 2 and "A" gives 17, which the range
  // check turns into port 1. Any other length is read through numVar.
  int port = t.size() == 1 ? t[0] - '0' : static_cast<int>(desk::numVar(s, "D_PORT", 1));
  if (port < 1 || port > 3) port = 1;
  const std::string lpt = "LPT" + std::to_string(port);
  auto target = printer::portTarget(port, desk::strVar(s, "D_" + lpt), printer::lpAvailable());
  if (!target) {
    desk::LINE24(s, " " + lpt + ": " + target.failure().message);
    return nullptr;
  }
  auto d = printer::openTarget(s, *target, lpt);
  if (!d) {
    desk::LINE24(s, " Printer: " + d.failure().message);
    return nullptr;
  }
  return std::move(*d);
}

void pushKeys(Session& s, const std::vector<int>& keys) { s.keyboard().push(keys); }

std::string withoutExtension(const std::string& name) {
  std::size_t dot = name.find_last_of('.');
  std::size_t sep = name.find_last_of("\\/:");
  // A dot before the last separator belongs to a directory: in "C:\DATA.OLD\CUST" the dot is at 7
  // and the separator at 11, so the name comes back whole.
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return name;
  return name.substr(0, dot);
}

std::string tableName(Session& s, const Value& thedb, bool upperCase) {
  std::string t = trimmedText(thedb);
  if (upperCase) t = upper(t);
  return desk::strVar(s, "D_DBLOC") + t;
}

bool tableExists(Session& s, const std::string& name) {
  if (trimmed(name).empty()) return false;
  runtime::Files& fs = s.files();
  // The name as written wins: when that file exists but fails ISDBF, the ".DBF" form is not tried.
  if (fs.isFile(name)) return data::ISDBF(s, name);
  if (fs.isFile(name + ".DBF")) return data::ISDBF(s, name + ".DBF");
  return false;
}

std::string tableFile(Session& s, const std::string& name) {
  // ".DBF" is also added when neither file exists, so the result is not proof of a file.
  return s.files().isFile(name) ? name : name + ".DBF";
}

void someoneInFile(Session& s, const std::string& text) {
  desk::clearRow24(s);
  s.screen().say(24, 0, text);
  desk::TTONE(s, 2323, 3);
  desk::inkey(s, 6);
}

bool attachSameIndex(Session& s, const std::string& name) {
  const std::string ntx = withoutExtension(name) + ".NTX";
  if (!s.files().isFile(ntx)) return false;
  return runtime::DBSETINDEX(s, ntx);
}

bool openShared(Session& s, const std::string& name) {
  if (!data::USE_NET(s, name, false, 3)) {
    someoneInFile(s, "Someone in the file: " + name + ".DBF !!!");
    return false;
  }
  // The result is ignored on purpose of the contract: a table without an index still counts as
  // opened. The index goes on after the open because it attaches to the table in the current area.
  attachSameIndex(s, name);
  return true;
}

bool readOne(Session& s, int row, int col, Value& var, const std::string& picture,
             const std::function<bool(Value&)>& valid) {
  std::vector<runtime::EntryField> fields;
  fields.push_back(runtime::EntryField::over("FIELD", row, col, var, picture));
  // The rule is run on the caller's variable, not on the field it is handed, so what a validation
  // such as FDBF1 writes lands directly in var. The variable may therefore have changed even when
  // readOne returns false.
  if (valid) fields.back().valid = [&var, valid](runtime::EntryField&) { return valid(var); };
  runtime::readModal(s, fields);
  // This has to be tested apart from the last key: FDBF1 accepts the field after killing the form,
  // so acceptance alone does not mean a name was given.
  if (runtime::formReader(s).killed) return false;
  return s.keyboard().lastKey() != runtime::key::kEsc;
}

void boxAt(Session& s, int top, int left, int bottom, int right, const char* colour,
           std::string_view frame) {
  runtime::Screen& sc = s.screen();
  desk::useColor(s, colour);
  sc.clear(top, left, bottom, right);
  sc.box(top, left, bottom, right, frame, sc.attr());
}

void nameBox(Session& s, int top, int left, int bottom, int right, const char* title) {
  boxAt(s, top, left, bottom, right, "BLUE");
  if (title) {
    desk::useColor(s, "INVERSE");
    desk::CENTER1(s, title, top);
  }
  desk::useColor(s, "WHITE");
}

std::optional<Value> askDatabaseName(Session& s, const NameEntry& at) {
  s.screen().say(at.row, at.col, at.prompt);
  Value thedb = blanks(50);
  // The field starts right after the prompt: with the defaults, column 12 plus 21 characters gives
  // column 33.
  if (!readOne(s, at.row, at.col + static_cast<int>(at.prompt.size()), thedb, at.picture,
               [&s](Value& v) { return FDBF1(s, v); }))
    return std::nullopt;
  return thedb;
}

std::optional<std::string> existingTable(Session& s, const Value& thedb, bool upperCase) {
  std::string name = tableName(s, thedb, upperCase);
  if (!tableExists(s, name)) return std::nullopt;
  return name;
}

std::optional<std::string> openNamedTable(Session& s, bool upperCase, const NameEntry& at) {
  auto thedb = askDatabaseName(s, at);
  if (!thedb) return std::nullopt;
  auto name = existingTable(s, *thedb, upperCase);
  if (!name) return std::nullopt;
  // The area is selected only once the table is known to exist, so Esc or an unknown name leaves
  // the caller's area current. When the open itself fails, the tools' area stays selected.
  runtime::DBSELECTAR(s, data::kAreaToolTable);
  if (!openShared(s, *name)) return std::nullopt;
  return name;
}

// The bars fall at offsets 14 and 27 of the row: 12 for the name, two blanks, a bar, a blank, 10
// for the size, a blank, a bar. pickFileRow draws its lines to match and FDBF1 cuts the name from
// the first 12 characters, so a change of widths must be made in all three.
std::string dirRow(Session& s, const std::string& name, std::uint64_t size, std::int32_t date) {
  char num[32];
  std::snprintf(num, sizeof num, "%10llu", static_cast<unsigned long long>(size));
  return desk::PAD(name, 12) + "  " + kBar + " " + num + " " + kBar + " " +
         runtime::dateToText(date, s.set().century);
}

std::optional<std::string> pickFileRow(Session& s, const std::string& pattern, PickKind kind) {
  runtime::Screen& sc = s.screen();
  std::vector<runtime::FileInfo> files = listFiles(s, pattern);
  std::vector<std::string> rows;
  for (auto& f : files) rows.push_back(dirRow(s, f.name, f.size, f.date));
  // The rows are sorted as finished text, which orders them by file name because the name comes
  // first.
  std::sort(rows.begin(), rows.end());
  // No files gives the same answer as Esc; FDBF1 checks for an empty list beforehand so that it
  // can tell the two apart. Leaving here also comes before the cursor is switched off.
  if (rows.empty()) return std::nullopt;

  desk::Window all(s);
  const bool cursor = s.set().cursor;
  s.set().cursor = false;
  // The list runs from row 7 to x - 1, one row per file: 5 files give x = 12 and rows 7 to 11.
  // With 16 files x would be 23, so it is held at 22, 15 rows show and the "More" mark appears.
  int x = 7 + static_cast<int>(rows.size());
  bool longer = false;
  if (x > 22) {
    x = 22;
    longer = true;
  }
  all.color("CYAN");
  sc.clear(4, 10, x, 49);
  sc.box(4, 10, x, 49, runtime::kFrameSingle, sc.attr());
  const bool db = kind == PickKind::Database;
  switch (kind) {
    case PickKind::Database:
      // The title is written twice so that only the brackets keep the frame's colour; the words
      // start two columns further on and are overwritten in WHITE.
      sc.say(4, 19, "[ PICK A DATABASE ]");
      all.color("WHITE");
      sc.say(4, 21, "PICK A DATABASE");
      break;
    case PickKind::Erase:
      all.color("INVERSE");
      sc.say(4, 19, "[ ERASE THE FILE ]");
      break;
    case PickKind::Edit:
      all.color("INVERSE");
      sc.say(4, 21, "[ EDIT THE FILE ]");
      break;
    case PickKind::Type:
      all.color("INVERSE");
      sc.say(4, 19, "[ EDIT ASCII/TEXT FILE ]");
      all.color("WHITE");
      sc.say(4, 21, "EDIT ASCII/TEXT FILE");
      break;
  }
  all.color("YELLOW");
  sc.say(5, 12, "FILE NAME      SIZE         DATE USED");
  all.color("CYAN");
  const int helpTop = db ? 13 : 3;
  sc.clear(helpTop, 53, helpTop + 5, 78);
  sc.box(helpTop, 53, helpTop + 5, 78, runtime::kFrameSingle, sc.attr());
  sc.say(helpTop + 1, 55, db ? "Highlight a database" : "Highlight a file");
  sc.say(helpTop + 2, 55, "using the \x18 or \x19");
  sc.say(helpTop + 3, 55, "arrow keys, then press");
  sc.say(helpTop + 4, 55, "Enter/Return.");
  // The tee line under the heading and the bottom line, marked where the rows' bars fall.
  std::string tee = "\xC3" + std::string(38, '\xC4') + "\xB4";
  // The string starts at screen column 10, hence the subtraction. The list starts at column 11, so
  // the bars at row offsets 14 and 27 land on columns 25 and 38.
  tee[25 - 10] = '\xC5';
  tee[38 - 10] = '\xC5';
  sc.say(6, 10, tee);
  std::string bottom = "\xC0" + std::string(38, '\xC4') + "\xD9";
  bottom[25 - 10] = '\xC1';
  bottom[38 - 10] = '\xC1';
  sc.say(x, 10, bottom);
  all.color("GREEN");
  desk::CENTER1(s, "               PRESS  Esc  TO ABORT...               ", 24);
  if (longer) {
    all.color("RBLINK");
    sc.say(x, 51, " More \x19 ");
  }
  all.color("CYAN");
  runtime::PickList list;
  list.top = 7;
  list.left = 11;
  list.bottom = x - 1;
  list.right = 48;
  list.items = rows;
  const int chosen = runtime::pickList(s, list);
  s.set().cursor = cursor;
  // The choice counts from 1, and zero or less means nothing was chosen.
  if (chosen <= 0) return std::nullopt;
  return rows[static_cast<std::size_t>(chosen - 1)];
}

bool FDBF1(Session& s, Value& thedb) {
  runtime::ProcGuard chain(s, "FDBF1");
  runtime::Screen& sc = s.screen();
  const std::string entry = upper(trimmedText(thedb));
  thedb = Value::str(entry);
  const std::string looked = inDataDir(s, entry);
  // An existing file is accepted at once, leaving the trimmed, upper-cased entry in thedb.
  if (!entry.empty() && (s.files().isFile(looked) || s.files().isFile(looked + ".DBF"))) return true;
  const bool matches = !entry.empty() && runtime::hasWildcards(looked) && !listFiles(s, looked).empty();
  // Neither a file nor a pattern with matches: the field is refused, with the padding that
  // trimming removed put back.
  if (!entry.empty() && !matches) {
    thedb = Value::str(desk::PAD(entry, 70));
    return false;
  }
  // Only an empty entry or a matching pattern gets this far; the empty one lists the tables of the
  // data directory.
  const std::string pattern = matches ? looked : desk::strVar(s, "D_DBLOC") + "*.DBF";
  if (listFiles(s, pattern).empty()) {
    desk::Window w(s, 14, 15, 16, 54);
    w.color("BLUE");
    sc.clear(14, 15, 16, 54);
    sc.box(14, 15, 16, 54, runtime::kFrameSingle, sc.attr());
    w.color("WBLINK");
    sc.say(15, 17, "No Databases in Current Directory...");
    thedb = blanks(70);
    desk::TTONE(s, 2323, 1);
    desk::inkey(s, 3);
    // Nothing to pick: the field stays, and Esc leaves the tool.
    return false;
  }
  std::optional<std::string> row = pickFileRow(s, pattern, PickKind::Database);
  if (!row) {
    // Returning true lets the field finish, while the kill makes readOne report that no name was
    // entered.
    runtime::killRead(s);
    return true;
  }
  // The row starts with the 12-wide name; its extension is dropped, so "CUST.DBF" leaves "CUST"
  // and tableExists finds it again by adding ".DBF".
  std::string name = trimmed(row->substr(0, 12));
  std::size_t dot = name.find('.');
  thedb = Value::str(desk::PAD(dot == std::string::npos ? name : name.substr(0, dot), 70));
  return true;
}

// Looks the name up without putting D_DBLOC in front, and leaves the entry unchanged.
bool OKFILE(Session& s, Value& thedb) {
  const std::string name = upper(trimmedText(thedb));
  return !name.empty() && (s.files().isFile(name) || s.files().isFile(name + ".DBF"));
}

bool FILT(Session& s, Value& filter) {
  const std::string cond = trimmedText(filter);
  filter = Value::str(cond);
  if (cond.empty()) {
    runtime::DBCLEARFIL(s);
    return true;
  }
  if (runtime::typeOfText(s, cond) == "L") {
    runtime::DBSETFILTER(s, cond);
    return true;
  }
  desk::TTONE(s, 121, 0.1);
  // A refused condition stays in the field, padded to 80, so it can be corrected; FUNCKEY and
  // FUNCKEY1 blank theirs instead.
  filter = Value::str(desk::PAD(cond, 80));
  return false;
}

bool FUNCKEY(Session& s, Value& key) {
  const std::string k = trimmedText(key);
  const std::string t = runtime::typeOfText(s, k);
  if (!k.empty() && (t == "L" || t == "C" || t == "D" || t == "N")) return true;
  key = blanks(80);
  desk::TTONE(s, 2323, 1);
  return false;
}

bool FUNCKEY1(Session& s, Value& key) {
  const std::string k = trimmedText(key);
  // Trimming comes first, so only inner blanks count: "NAME  " passes and "LAST NAME" is refused.
  // An empty key passes too.
  if (k.find_first_of(", -+<>.") != std::string::npos) {
    key = blanks(252);
    desk::TTONE(s, 2323, 1);
    return false;
  }
  return true;
}

void FSCROLL1(Session& s, const std::vector<std::string>& names, const std::vector<char>& types,
              int count) {
  runtime::Screen& sc = s.screen();
  desk::ColorScope colour(s, "GREEN");
  sc.clear(1, 1, 5, 78);
  sc.box(1, 1, 5, 78, runtime::kFrameDouble, sc.attr());
  colour.set("INVERSE");
  desk::CENTER1(s, "[ FIELD NAMES & TYPE ]", 1);
  colour.set("MAGENTA");
  // Held to the shorter of the two lists, so the loop cannot index past either.
  count = std::min<int>(count, static_cast<int>(std::min(names.size(), types.size())));
  std::vector<std::string> lines;
  std::string line;
  // Goes from the last field to the first, so the first fields come in the last line written and
  // are still in view at the end.
  for (int i = count - 1; i >= 0; --i) {
    line += trimmed(names[static_cast<std::size_t>(i)]) + "{" + types[static_cast<std::size_t>(i)] +
            "} \xFE ";
    // Six fields with four-letter names take 10 characters each and close a line at 60. With names
    // of up to ten characters a piece is at most 16, so a line ends at 75 or less and fits the 76
    // columns.
    if (line.size() >= 60) {
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The box shows three lines, so there is a tone and a pause before the fourth pushes the first
    // one out, and again before every fourth line after it.
    if ((i + 1) % 4 == 0) {
      desk::TTONE(s, 232, 1);
      desk::inkey(s, 4);
    }
    sc.scroll(2, 2, 4, 77, 1);
    sc.say(4, 2, lines[i].substr(0, 76));
  }
}

void showFields(Session& s) {
  std::vector<std::string> names;
  std::vector<char> types;
  for (const auto& f : data::fieldDefs(s)) {
    names.push_back(f.name);
    types.push_back(f.type);
  }
  FSCROLL1(s, names, types, static_cast<int>(names.size()));
}

}  // namespace virivu::dbtools
