// The tools that change or export the records of a table the supervisor names:
// append from, copy to, delete and recall by condition, index, pack, zap and sort.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/areas.h"
#include "data/locks.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "dbtools/dbtools.h"
#include "dbtools/pin_text.h"
#include "dbtools/tool_common.h"
#include "desk/line24.h"
#include "desk/screen_text.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "runtime/files/files.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/table/db_api.h"
#include "runtime/ui/form_reader.h"
#include "runtime/ui/menu.h"
#include "runtime/value/text.h"

namespace virivu::dbtools {

using runtime::trimmed;
using runtime::upper;
namespace key = runtime::key;

namespace {

// The nested BLUE boxes round the "hold those horses" line (the caller sets its colour).
void waitBoxes(Session& s, bool withOuter) {
  boxAt(s, 16, 19, 18, 61, "BLUE");
  runtime::Screen& sc = s.screen();
  // Read after boxAt, so the outer frames take the attribute that is current once the inner box is
  // drawn.
  const std::uint8_t a = sc.attr();
  // Each frame lies one row and one column outside the one before: 16,19 to 18,61, then 15,18 to
  // 19,62, and so on.
  sc.box(15, 18, 19, 62, runtime::kFrameSingle, a);
  sc.box(14, 17, 20, 63, runtime::kFrameSingle, a);
  sc.box(13, 16, 21, 64, runtime::kFrameSingle, a);
  // This outermost rectangle, 12,15 to 22,65, is the one FAPPEND clears after its append; the two
  // must change together.
  if (withOuter) sc.box(12, 15, 22, 65, runtime::kFrameSingle, a);
}

// The whole-screen frame of append and copy; the colours it sets stay for the tool,
// whose own scope gives them back.
void fullFrame(Session& s, const char* title) {
  runtime::Screen& sc = s.screen();
  desk::useColor(s, "BLUE");
  sc.clearAll();
  runtime::killRead(s);
  // The flag is put down again straight after killRead, so the entries this tool asks for next do
  // not start with it set.
  runtime::formReader(s).killed = false;
  sc.box(1, 0, 23, 79, runtime::kFrameSingle, sc.attr());
  // INVERSE is still the colour on return, so a caller sets its own before it writes anything.
  desk::useColor(s, "INVERSE");
  desk::CENTER1(s, title, 1);
}

// The key expression of an index or a sort at row `row`, checked by `check`; nullopt
// (and the table closed) after Esc or an empty key.
std::optional<std::string> askKeyExpression(Session& s, int row,
                                            const std::function<bool(Value&)>& check) {
  Value keyv = blanks(254);
  s.screen().say(row, 12, "Enter the Key Expression: ");
  // The entry is looked at only when readOne succeeded. Both ways out close the current area here,
  // so a caller that gets nullopt just returns and must not close the table again.
  if (!readOne(s, row, 38, keyv, "@!S30 ", check) || trimmedText(keyv).empty()) {
    runtime::DBCLOSEAREA(s);
    return std::nullopt;
  }
  // On success the table stays open, since the caller builds its index or sorted file from it.
  return trimmedText(keyv);
}

// Gives the number of the chosen prompt, counted from 1 in the order of the list; the callers take
// 0 as no choice and leave. formatOf and formatWord depend on that order: 1 standard, 2 SDF, 3
// delimited.
int chooseFormat(Session& s, const std::vector<runtime::MenuPrompt>& prompts) {
  int choice = 1;
  return runtime::lightBarMenu(s, prompts, choice, runtime::HotKeyCall{"FAPPEND", 0, "TYPE"});
}

// Every number other than 2 and 3 gives a table. FCOPY2's fourth choice, the structure, never gets
// here, because it is copied by a call that takes no format.
runtime::TextFormat formatOf(int n) {
  return n == 2   ? runtime::TextFormat::Sdf
         : n == 3 ? runtime::TextFormat::Delimited
                  : runtime::TextFormat::Table;
}

const char* formatWord(int n) { return n == 2 ? "SDF File" : n == 3 ? "DELIMITED File" : "Database"; }

// The record counter of delete and recall: the label, and the count after it.
void deleteOrRecall(Session& s, bool recall) {
  desk::ColorScope colour(s);
  runtime::Screen& sc = s.screen();
  nameBox(s, 16, 1, 23, 78,
          recall ? "[ RECALL SELECTED RECORDS (Marked as Deleted) ]"
                 : "[ DELETE SELECTED RECORDS (Not Already Deleted) ]");
  auto name = openNamedTable(s, true, {17, 5});
  if (!name) return;
  colour.set("YELLOW");
  sc.say(17, 26, desk::PAD(*name, 33));
  showFields(s);
  colour.set("GREEN");
  sc.say(19, 5, "Sample condition:   COST > 100 ");
  colour.set("WHITE");
  Value filter = blanks(80);
  const std::string prompt =
      recall ? "Recall Records For Condition: " : "Delete Records For Condition: ";
  sc.say(18, 5, prompt);
  // The entry starts right behind the prompt. Both prompts are 30 characters long, so it starts at
  // column 35.
  if (!readOne(s, 18, 5 + static_cast<int>(prompt.size()), filter, "@S32",
               [&s](Value& v) { return FILT(s, v); }))
    return;
  const std::string cond = trimmedText(filter);
  // An empty condition ends the tool; it does not stand for all records.
  if (cond.empty()) return;
  colour.set("YELLOW");
  sc.say(20, 5, "CONDITION: " + cond.substr(0, 60));
  colour.set("WHITE");
  const std::string label = recall ? "Number of Records Recalled: " : "Number of Records Deleted: ";
  sc.say(21, 5, label);
  long count = 0;
  // The loop itself tests only the deleted mark, and cond is used only for the display and the
  // check for empty. Any narrowing to the condition must therefore come from the state of the open
  // table after FILT has run on it.
  runtime::DBGOTOP(s);
  while (!data::eof(s)) {
    // Recall (true) takes the records that are marked, delete (false) those that are not. A record
    // already in the wanted state is neither locked nor counted.
    if (data::deleted(s) == recall) {
      data::RecordLock lock(s);
      // A lock or a mark that failed went to the error handler: the count stops there.
      if (!lock.held() || !data::setDeleted(s, !recall)) break;
      // The lock goes back before the count is redrawn, so each record is held only while its mark
      // is changed.
      lock.release();
      ++count;
      colour.set("CYAN");
      sc.say(21, 5 + static_cast<int>(label.size()), desk::numText(double(count)));
    }
    if (!data::skip(s, 1)) break;
  }
  runtime::DBCLOSEAREA(s);
  colour.set("RBLINK");
  desk::CENTER1(s, desk::PRESSKEY(), 22);
  desk::inkey(s, 99);
  colour.set("WHITE");
}

// Asks for the table and a confirmation, and selects the tool area only after a Y. Every earlier
// way out leaves the records untouched.
void packOrZap(Session& s, bool zap) {
  desk::ColorScope colour(s);
  runtime::Screen& sc = s.screen();
  boxAt(s, 1, 20, 3, zap ? 25 : 26, zap ? "RED" : "BLUE");
  colour.set("RBLINK");
  sc.say(2, 21, zap ? "ZAP!" : "PACK!");
  nameBox(s, 16, 10, 18, 74);
  auto thedb = askDatabaseName(s);
  if (!thedb) return;
  auto name = existingTable(s, *thedb, false);
  if (!name) return;
  boxAt(s, 12, 2, 16, 77, "WHITE");
  colour.set("RBLINK");
  sc.say(13, 30, std::string(zap ? "ZAP " : "PACK ") + *name);
  colour.set("CYAN");
  const std::string ask = zap ? " Are you sure you want to ZAP (remove all records permanantly) ?  "
                              : " Are you sure you want to PACK (remove deleted records) ?  ";
  sc.say(14, 3, ask);
  // The answer starts as N, so Enter alone declines; only y or Y goes on.
  Value yes = Value::str("N");
  if (!readOne(s, 14, 3 + static_cast<int>(ask.size()), yes, "Y")) return;
  if (upper(trimmedText(yes)) != "Y") return;
  runtime::DBSELECTAR(s, data::kAreaToolTable);
  // A false answer ends the tool before any record is removed.
  if (!data::F_CK_FIL(s, *name)) return;
  if (zap) runtime::__DBZAP(s);
  else runtime::__DBPACK(s);
  rebuildPinText(s);  // the PIN holders' records were renumbered
  runtime::DBCLOSEAREA(s);
}

}  // namespace

// Settles the target, the kind of source and the source name in turn, and leaves at the first one
// not given. The target is opened only after all three are known.
void FAPPEND(Session& s) {
  runtime::ProcGuard chain(s, "FAPPEND");
  desk::ColorScope colour(s);
  runtime::Screen& sc = s.screen();
  fullFrame(s, "[ APPEND FROM ]");
  colour.set("WHITE");
  sc.say(4, 5, "Enter Nothing For Listing Of Current Directory...");
  auto thedb = askDatabaseName(s, {3, 5, "Enter Database Name To Append Data Into: ", "@S19"});
  if (!thedb) return;
  std::string target = upper(trimmedText(*thedb));
  // Cut at the first dot, so PARTS.DBF becomes PARTS; a name without a dot stays whole. This comes
  // before D_DBLOC is put in front, so a dot in that prefix is not cut.
  target = target.substr(0, target.find('.'));
  target = desk::strVar(s, "D_DBLOC") + target;
  if (!tableExists(s, target)) return;
  colour.set("YELLOW");
  sc.say(6, 5, "Append Data Into ");
  colour.set("CYAN");
  sc.say(6, 22, target);
  colour.set("WHITE");
  sc.say(8, 5, "Type of Append: ");
  const int kind =
      chooseFormat(s, {{8, 25, "Standard", "Append From A Normal Database (.DBF)           "},
                       {8, 38, "SDF", "Append From A System Data Format ASCII File    "},
                       {8, 46, "DELIMITED", "Append From An ASCII File With Comma Delimiters"}});
  if (kind == 0) return;
  colour.set("WHITE");
  const std::string prompt = std::string("Enter ") + formatWord(kind) + " Name To Append Data FROM: ";
  sc.say(10, 5, prompt);
  Value from = blanks(50);
  // The column follows the length of the prompt: 46 for "Database" or "SDF File", 52 for
  // "DELIMITED File".
  if (!readOne(s, 10, 5 + static_cast<int>(prompt.size()), from, "@S24",
               [&s](Value& v) { return OKFILE(s, v); }))
    return;
  const std::string source = upper(trimmedText(from));
  if (source.empty()) return;
  // "Append Data Into " fills columns 5 to 21, so the target starts at 22 and one blank follows
  // it. With a target of 8 characters, "From " stands at 31 and the source at 36.
  const int fromCol = 22 + static_cast<int>(target.size()) + 1;
  colour.set("YELLOW");
  sc.say(6, fromCol, "From ");
  colour.set("CYAN");
  sc.say(6, fromCol + 5, source);
  waitBoxes(s, true);
  colour.set("WBLINK");
  sc.say(17, 20, "Hold those horses while I do this APPEND!");

  runtime::DBSELECTAR(s, data::kAreaToolTable);
  if (!data::USE_NET(s, target, false, 3)) {
    someoneInFile(s, "Someone in the file: " + target + ".DBF !!!");
    return;
  }
  // Taken before the append so that the difference gives the new records: 120 before and 135 after
  // are reported as 15.
  const std::uint32_t before = data::recordCount(s);
  // The index has to be attached before the append, because an index receives the keys of new
  // records only while it is open.
  attachSameIndex(s, target);
  runtime::__DBAPP(s, source, formatOf(kind));
  const std::uint32_t added = data::recordCount(s) - before;
  // The last record's signature catches up every record appended before it. After a
  // move that failed (shown by the error handler) the new records get theirs with the
  // next record kept or the next re-index.
  if (added > 0 && data::goTo(s, data::recordCount(s))) keepPinText(s);

  colour.set("BLUE");
  // Takes away the waiting boxes, outermost frame included, before the result is written over
  // their place.
  sc.clear(12, 15, 22, 65);
  sc.clear(24, 0, 24, 79);
  colour.set("WHITE");
  sc.say(15, 5, "There Were ");
  colour.set("RBLINK");
  const std::string n = desk::numText(double(added));
  sc.say(15, 16, n);
  colour.set("WHITE");
  // Placed by the width of the number: with 15 appended, the text starts at column 18.
  sc.say(15, 16 + static_cast<int>(n.size()), " Records Appended Into " + target.substr(0, 30));
  runtime::DBCLOSEAREA(s);
  colour.set("RBLINK");
  sc.say(19, 5, desk::PRESSKEY());
  desk::TTONE(s, 123, 1);
  desk::TTONE(s, 1233, 1);
  desk::inkey(s, 99);
}

// Gathers source, kind, target and, except for a structure, a condition before it writes anything.
// Only a standard copy ends with a record count; the other kinds return once the copy is done.
void FCOPY2(Session& s) {
  runtime::ProcGuard chain(s, "FCOPY2");
  desk::ColorScope colour(s);
  runtime::Screen& sc = s.screen();
  fullFrame(s, "[ COPY (.DBF) TO ]");
  colour.set("YELLOW");
  sc.say(4, 5, "Enter Nothing For Listing Of Current Directory...");
  colour.set("WHITE");
  auto thedb = askDatabaseName(s, {3, 5, "Enter Database Name To COPY FROM: ", "@S17"});
  if (!thedb) return;
  auto source = existingTable(s, *thedb, true);
  if (!source) return;
  colour.set("YELLOW");
  sc.say(22, 5, "Copy Records From ");
  colour.set("WHITE");
  const std::string shown = trimmed(*source).substr(0, 33);
  sc.say(22, 23, shown);
  sc.say(8, 5, "Type of Copy To: ");
  int kind = chooseFormat(s, {{8, 25, "Standard", "Create A Normal Database (.DBF)           "},
                              {8, 38, "SDF", "Create A System Data Format ASCII File    "},
                              {8, 46, "DELIMITED", "Create An ASCII File With Comma Delimiters"},
                              {8, 60, "STRUCTURE", "Create An Empty & Normal Database (.DBF)  "}});
  if (kind == 0) return;
  // The fourth prompt makes an empty table, so the condition is skipped and the prompt below uses
  // the word for a standard copy.
  const bool structure = kind == 4;
  colour.set("WHITE");
  const std::string prompt =
      std::string("Enter ") + formatWord(structure ? 1 : kind) + " Name To Copy Data TO: ";
  sc.say(10, 5, prompt);
  Value to = blanks(50);
  if (!readOne(s, 10, 5 + static_cast<int>(prompt.size()), to, "@S24")) return;
  const std::string target = upper(trimmedText(to));
  if (target.empty()) return;
  runtime::Files& fs = s.files();
  // Tried as typed and with .DBF added, whatever the kind: an SDF target PARTS also brings up the
  // question when PARTS.DBF exists.
  if (fs.isFile(target) || fs.isFile(target + ".DBF")) {
    desk::Window ask(s, 14, 9, 20, 56);
    boxAt(s, 16, 11, 18, 54, "BLUE");
    sc.box(15, 10, 19, 55, runtime::kFrameSingle, sc.attr());
    sc.box(14, 9, 20, 56, runtime::kFrameSingle, sc.attr());
    desk::TTONE(s, 2323, 2);
    colour.set("WHITE");
    sc.say(17, 17, " FILE ALREADY EXISTS!   ERASE? (Y/N) ");
    int choice = 1;
    const int yes = runtime::lightBarMenu(s, {{17, 49, "Y", ""}, {17, 51, "N", ""}}, choice,
                                          runtime::HotKeyCall{"FCOPY2", 0, "ERASE"});
    // Only Y (1) goes on. N (2) or no choice leaves the existing file as it is; nothing is removed
    // at this point even after Y.
    if (yes != 1) return;
  }
  std::string cond;
  if (!structure) {
    colour.set("YELLOW");
    sc.say(13, 5, "Sample condition:   COST > 100 ");
    runtime::DBSELECTAR(s, data::kAreaToolTable);
    // Opened already here because the field list and the check of the condition need the table.
    if (!openShared(s, *source)) return;
    showFields(s);
    colour.set("WHITE");
    sc.say(12, 5, "Enter Condition: ");
    Value filter = blanks(80);
    if (!readOne(s, 12, 22, filter, "@S32", [&s](Value& v) { return FILT(s, v); })) return;
    cond = trimmedText(filter);
    colour.set("YELLOW");
    sc.say(15, 5, "CONDITION: " + cond.substr(0, 50));
  }
  const int toCol = 23 + static_cast<int>(shown.size());
  colour.set("YELLOW");
  sc.say(22, toCol, " To ");
  colour.set("WHITE");
  sc.say(22, toCol + 4, target.substr(0, 33));
  waitBoxes(s, false);
  colour.set("RBLINK");
  sc.say(17, 20, "Hold those camels while I do this COPY TO");

  runtime::DBSELECTAR(s, data::kAreaToolTable);
  // A structure copy opens its source here for the first time; the other kinds open it again after
  // the dialogue. The filter has to be set after this, on the newly opened table.
  if (!openShared(s, *source)) return;
  // The condition is also the table's filter while the records go out.
  if (!cond.empty()) runtime::DBSETFILTER(s, cond);
  // __DBCOPY fails with a negative number, so a copy of zero records still counts as done.
  const bool copied = structure ? runtime::__DBCOPYSTRUCT(s, target)
                                : runtime::__DBCOPY(s, target, formatOf(kind), cond) >= 0;
  runtime::DBCLOSEAREA(s);
  // A copy that failed has been shown by the error handler: no count of a table it
  // did not write whole.
  if (kind != 1 || !copied) return;
  if (!data::USE_NET(s, target, false, 3)) {
    someoneInFile(s, "Someone in the file: " + target + ".DBF !!!");
    return;
  }
  runtime::DBGOBOTTOM(s);
  colour.set("GREEN");
  sc.clear(19, 1, 21, 78);
  colour.set("WHITE");
  sc.say(20, 22, "Number of records copied: ");
  colour.set("CYAN");
  // The count comes from the new table itself, opened again for this, and not from the result of
  // the copy.
  sc.say(20, 48, desk::numText(double(data::recordCount(s))));
  colour.set("RBLINK");
  sc.say(21, 24, desk::PRESSKEY());
  desk::inkey(s, 99);
  runtime::DBCLOSEAREA(s);
}

void FDELETE(Session& s) {
  runtime::ProcGuard chain(s, "FDELETE");
  deleteOrRecall(s, false);
}

void FRECALL(Session& s) {
  runtime::ProcGuard chain(s, "FRECALL");
  deleteOrRecall(s, true);
}

void FINDEX(Session& s) {
  runtime::ProcGuard chain(s, "FINDEX");
  desk::ColorScope colour(s);
  runtime::Screen& sc = s.screen();
  // Drawn a second time after showFields, so the index prompts start in a fresh box.
  auto frame = [&] { nameBox(s, 16, 10, 19, 74, "[ INDEX A DATABASE ]"); };
  frame();
  auto name = openNamedTable(s, true);
  if (!name) return;
  Value ndx = Value::str(desk::PAD(withoutExtension(*name) + ".NTX", 70));
  showFields(s);
  frame();
  sc.say(17, 12, "Enter Name of Index File: ");
  // Accepts a name that contains .NTX or has no dot: PARTS and PARTS.NTX pass, PARTS.IDX does not.
  // An empty name passes too and is dealt with below.
  if (!readOne(s, 17, 38, ndx, "@S30", [](Value& v) {
        const std::string t = upper(trimmedText(v));
        return t.find(".NTX") != std::string::npos || t.find('.') == std::string::npos;
      })) {
    runtime::DBCLOSEAREA(s);
    return;
  }
  const std::string file = trimmedText(ndx);
  if (file.empty()) {
    runtime::DBCLOSEAREA(s);
    return;
  }
  auto keyText = askKeyExpression(s, 18, [&s](Value& v) { return FUNCKEY(s, v); });
  // No close is needed here: askKeyExpression has already closed the table.
  if (!keyText) return;
  runtime::DBCREATEIN(s, file, *keyText);
}

void PACKIT(Session& s) {
  runtime::ProcGuard chain(s, "PACKIT");
  packOrZap(s, false);
}

void FZAP(Session& s) {
  runtime::ProcGuard chain(s, "FZAP");
  packOrZap(s, true);
}

void FSORT(Session& s) {
  runtime::ProcGuard chain(s, "FSORT");
  desk::ColorScope colour(s);
  runtime::Screen& sc = s.screen();
  nameBox(s, 16, 10, 20, 74, "[ SORT A DATABASE ]");
  auto name = openNamedTable(s, true);
  if (!name) return;
  colour.set("YELLOW");
  sc.say(17, 33, desk::PAD(*name, 33));
  // Filled in with the table's own name, which the check below turns down, so the user must type
  // another or empty the field to leave.
  Value ndx = Value::str(desk::PAD(withoutExtension(*name), 70));
  showFields(s);
  colour.set("WHITE");
  sc.say(18, 12, "Enter Name of Sorted File: ");
  const std::string tableUpper = upper(*name);
  if (!readOne(s, 18, 39, ndx, "@S30", [&s, &tableUpper](Value& v) {
        const std::string t = upper(trimmedText(v));
        // Empty is let through so that the user can get out of the entry; the test after it closes
        // the table.
        if (t.empty()) return true;
        runtime::Files& fs = s.files();
        // An existing file is refused outright, without the erase question FCOPY2 asks.
        if (fs.isFile(t) || fs.isFile(t + ".DBF")) return false;
        // Compared without extensions as well, so PARTS.TXT is refused as the target when
        // PARTS.DBF is sorted.
        return t != tableUpper && withoutExtension(t) != withoutExtension(tableUpper);
      })) {
    runtime::DBCLOSEAREA(s);
    return;
  }
  const std::string target = upper(trimmedText(ndx));
  if (target.empty()) {
    runtime::DBCLOSEAREA(s);
    return;
  }
  colour.set("YELLOW");
  sc.say(18, 39, desk::PAD(target, 33));
  colour.set("WHITE");
  auto keyText = askKeyExpression(s, 19, [&s](Value& v) { return FUNCKEY1(s, v); });
  if (!keyText) return;
  runtime::__DBSORT(s, target, *keyText);
}

}  // namespace virivu::dbtools
