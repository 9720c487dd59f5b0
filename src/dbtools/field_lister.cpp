// The field lister (PROCLIST): chosen fields of the records that pass a condition,
// listed to the screen or to a text file. FACHOICE is the key handler of its list of
// fields.
#include <memory>
#include <string>
#include <vector>

#include "data/areas.h"
#include "data/workarea_ops.h"
#include "dbtools/dbtools.h"
#include "dbtools/tool_common.h"
#include "desk/line24.h"
#include "desk/screen_text.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "runtime/files/file.h"
#include "runtime/files/files.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/table/db_api.h"
#include "runtime/ui/form_reader.h"
#include "runtime/ui/menu.h"
#include "runtime/ui/pick_list.h"
#include "runtime/value/date.h"
#include "runtime/value/format.h"
#include "runtime/value/text.h"

namespace virivu::dbtools {

using runtime::trimmed;
using runtime::upper;
namespace key = runtime::key;

namespace {

// The list's first entry, standing for every column. It is matched by text, in the handler and
// again in listing(), so it has to differ from any field name.
const std::string kAll = "\xFE\xFE ALL \xFE\xFE";
// Counts all screen lines, heading and blank line included: the first page holds 2 + 20 records,
// later pages 22 records.
constexpr int kScreenPage = 22;

// Where the listing goes: the screen, line by line with a pause every 22 lines, or a
// text file.
class ListOutput {
 public:
  // Without toFile() or toPrinter() the lines go to the screen.
  explicit ListOutput(Session& s) : s_(s) {}
  bool toFile(const std::string& name) {
    auto f = s_.files().create(name, runtime::Share::None);
    if (!f) return false;
    file_.emplace(std::move(*f));
    return true;
  }
  // Takes ownership. A printer, once set, is used ahead of a file.
  void toPrinter(std::unique_ptr<printer::Destination> d) { printer_ = std::move(d); }
  bool onScreen() const { return !file_.has_value() && !printer_; }
  // The colour matters only on the screen. A failed write does not stop the listing: it is
  // remembered in failed_ and close() reports it.
  void line(const std::string& text, const char* colour = nullptr) {
    if (printer_) {
      if (!printer_->write(text + "\r\n")) failed_ = true;
      return;
    }
    if (file_) {
      const std::string l = text + "\r\n";
      if (!file_->writeAt(off_, l)) failed_ = true;
      off_ += l.size();
      return;
    }
    if (colour) desk::useColor(s_, colour);
    if (row_ > 23) row_ = 23;
    // Only the screen cuts a line at 80 characters; file and printer get it whole.
    s_.screen().say(row_, 0, text.substr(0, 80));
    ++row_;
    if (++lines_ % kScreenPage == 0) {
      pause();
      s_.screen().clearAll();
      row_ = 0;
    }
  }
  void pause() {
    desk::clearRow24(s_);
    desk::CENTER1(s_, desk::PRESSKEY(), 24);
    desk::inkey(s_, 60);
  }
  // False when a line could not be written to the file.
  bool close() {
    if (printer_) {
      if (!printer_->close()) failed_ = true;
      printer_.reset();
    }
    if (file_) {
      // Synced before the file is let go, so that an error which shows only then still counts as a
      // failed listing.
      if (!file_->sync()) failed_ = true;
      file_.reset();
    }
    return !failed_;
  }

 private:
  Session& s_;
  std::optional<runtime::File> file_;
  std::unique_ptr<printer::Destination> printer_;
  std::uint64_t off_ = 0;
  int row_ = 0, lines_ = 0;
  bool failed_ = false;
};

// The text of an item's value on the current record, as the listing prints it.
std::string itemText(Session& s, const std::string& item) {
  Value v;
  if (item == "RECNO()") {
    // The record number is no field, so it is made here, 7 wide like its heading "RECNO()".
    v = Value::num(double(data::recno(s)), 7, 0);
  } else {
    v = runtime::fieldGet(s, item);
  }
  if (v.isStr()) return v.asStr();
  if (v.isLogical()) return v.asLogical() ? ".T." : ".F.";
  if (v.isDate()) return runtime::dateToText(v.asDate(), s.set().century);
  std::string out;
  runtime::displayText(out, v, s.set());
  return out;
}

// The column width comes from the current record, so the area must stand on a record before the
// heading is made. The 1 given for RECNO() only says "a number"; the width is the size of
// itemText().
int itemWidth(Session& s, const std::string& item) {
  Value v = item == "RECNO()" ? Value::num(1) : runtime::fieldGet(s, item);
  if (v.isLogical()) return 3;
  if (v.isDate()) return 8;
  if (v.isStr() || v.isNum()) return static_cast<int>(itemText(s, item).size());
  return 0;
}

// Runs inside the pick list's key handler, which ends the list afterwards whatever happened here;
// each early return therefore leaves the lister with nothing listed.
void listing(Session& s, const std::vector<std::string>& picked) {
  desk::ColorScope colour(s);
  runtime::Screen& sc = s.screen();
  colour.set("GREEN");
  sc.clear(9, 8, 12, 75);
  sc.box(9, 8, 12, 75, runtime::kFrameSingle, sc.attr());
  colour.set("WHITE");
  const std::string ask = "Do you want to print the list to the SCREEN or PAPER or FILE ?";
  sc.say(10, 10, ask);
  int choice = 1;
  // The choices lie over the same words of the question: it starts at column 10 and "SCREEN" is 37
  // characters in, hence 47; "PAPER" follows at 57 and "FILE" at 66.
  const int where =
      runtime::lightBarMenu(s, {{10, 47, "SCREEN", ""}, {10, 57, "PAPER", ""}, {10, 66, "FILE", ""}},
                            choice, runtime::HotKeyCall{"PROCLIST", 0, "WHERE"});
  if (where == 0) return;
  ListOutput out(s);
  if (where == 2) {
    auto d = openReportPrinter(s);
    if (!d) return;
    out.toPrinter(std::move(d));
  }
  if (where == 3) {
    sc.say(11, 10, "Enter File Name: ");
    Value name = blanks(50);
    if (!readOne(s, 11, 27, name, "@S30", [](Value& v) { return !trimmedText(v).empty(); })) return;
    std::string file = trimmedText(name);
    if (file.empty()) return;
    // "LIST" becomes "LIST.TXT"; a name with a dot is kept as typed.
    if (file.find('.') == std::string::npos) file += ".TXT";
    sc.say(11, 10, "Enter File Name: " + desk::PAD(file, 40));
    if (!out.toFile(file)) {
      desk::LINE24(s, "Cannot write " + file, "RBLINK", 3);
      return;
    }
  } else {
    sc.clearAll();
  }
  // The condition is not tested in this function: the loop relies on the filter of this area,
  // which PROCLIST clears only after the pick list has ended.
  runtime::DBSELECTAR(s, data::kAreaToolTable);
  runtime::DBGOTOP(s);
  std::vector<std::string> cols;
  // Looking at the first pick is enough, since the first pick of any kind makes this entry
  // unselectable.
  if (!picked.empty() && picked.front() == kAll) {
    cols.push_back("RECNO()");
    for (const std::string& f : data::fieldNames(s)) cols.push_back(f);
  } else {
    cols = picked;
  }
  std::vector<int> widths;
  for (const auto& c : cols) widths.push_back(itemWidth(s, c));
  std::string heading;
  for (std::size_t i = 0; i < cols.size(); ++i) heading += desk::PAD(cols[i], widths[i]) + "  ";
  if (heading.size() >= 2) heading.resize(heading.size() - 2);
  out.line(heading, "YELLOW");
  out.line("", "WHITE");
  while (!data::eof(s)) {
    std::string l;
    for (const auto& c : cols) l += itemText(s, c) + "  ";
    out.line(l);
    // A failed move would leave eof() false and list the same record for ever.
    if (!data::skip(s, 1)) break;
  }
  // The last page may be shorter than 22 lines and would otherwise vanish without a wait.
  if (out.onScreen()) out.pause();
  if (!out.close()) desk::LINE24(s, "The list could not be written whole", "RBLINK", 3);
}

}  // namespace

void PROCLIST(Session& s) {
  runtime::ProcGuard chain(s, "PROCLIST");
  desk::ColorScope colour(s);
  runtime::Screen& sc = s.screen();
  nameBox(s, 16, 10, 19, 74);
  if (!openNamedTable(s, false)) return;
  showFields(s);
  colour.set("WHITE");
  sc.clear(12, 24, 15, 78);
  sc.box(12, 24, 15, 78, runtime::kFrameSingle, sc.attr());
  colour.set("GREEN");
  sc.say(14, 25, " EG:  ID = \"SAM0909\" .AND. RETAIL > 10000");
  colour.set("CYAN");
  sc.say(13, 25, " Enter Filter: ");
  Value filter = blanks(80);
  // Leaving here keeps the table open; the tool menu closes all tables after a tool.
  if (!readOne(s, 13, 40, filter, "@S22", [&s](Value& v) { return FILT(s, v); })) return;

  std::vector<std::string> items{kAll, "RECNO()"};
  for (const std::string& f : data::fieldNames(s)) items.push_back(f);
  std::vector<bool> selectable(items.size(), true);
  const int n = std::min<int>(static_cast<int>(items.size()), 15);
  colour.set("BLUE");
  sc.clear(1, 3, 7 + n, 21);
  sc.box(1, 3, 7 + n, 21, runtime::kFrameSingle, sc.attr());
  const std::string tee = "\xC3" + std::string(17, '\xC4') + "\xB4";
  sc.say(4, 3, tee);
  sc.say(5 + n, 3, tee);
  colour.set("WHITE");
  sc.say(2, 4, " PICK THE FIELDS ");
  sc.say(3, 4, " YOU WANT LISTED ");
  colour.set("YELLOW");
  sc.say(6 + n, 4, "PRESS Esc TO EXIT");
  colour.set("CYAN");

  std::vector<std::string> picked;
  runtime::PickList list;
  list.top = 5;
  list.left = 4;
  list.bottom = 4 + n;
  list.right = 20;
  list.items = items;
  // The list holds a pointer to this vector, so the handler's changes reach it while it runs; the
  // vector must outlive pickList().
  list.selectable = &selectable;
  // FACHOICE.
  list.userFunc = [&](int mode, int item, int /*row*/) {
    if (mode < runtime::kPickKey) return int(runtime::kPickContinue);
    const int k = s.keyboard().lastKey();
    if (k == key::kEsc) {
      if (picked.empty()) return int(runtime::kPickAbort);
      listing(s, picked);
      return int(runtime::kPickAbort);
    }
    // Items count from 1, the vectors from 0.
    if (k != key::kEnter || item < 1) return int(runtime::kPickContinue);
    const std::size_t i = static_cast<std::size_t>(item - 1);
    if (!selectable[i]) {
      sc.tone(212, 0.1);
      sc.tone(722, 0.1);
      sc.tone(1212, 0.1);
      return int(runtime::kPickGoto);
    }
    // The order of picking is the order of the columns.
    picked.push_back(items[i]);
    selectable[i] = false;
    selectable[0] = false;
    // With all columns chosen nothing is left to pick: the pushed Esc brings the handler back at
    // once, now with a pick, and starts the listing.
    if (items[i] == kAll) pushKeys(s, {key::kEsc});
    const int count = static_cast<int>(picked.size());
    desk::ColorScope colour(s, "RED");
    if (count == 1) {
      sc.clear(3, 29, 5, 50);
      sc.box(3, 29, 5, 50, runtime::kFrameSingle, sc.attr());
    } else if (count <= 18) {
      // Clearing starts on the old bottom border: for the second pick rows 5-6 are cleared, the
      // frame becomes 3-6 and the name goes on row 5.
      sc.clear(4 + count - 1, 29, 4 + count, 50);
      sc.box(3, 29, 4 + count, 50, runtime::kFrameSingle, sc.attr());
    }
    colour.set("WHITE");
    if (count <= 18) {
      sc.say(3 + count, 30, desk::PAD(items[i], 20));
    } else {
      // The box is full at 18 names (rows 4-21); from the 19th on the names move up one row and
      // the new one takes row 21.
      sc.scroll(4, 30, 21, 49, 1);
      sc.say(21, 30, desk::PAD(items[i], 20));
    }
    return int(runtime::kPickGoto);
  };
  runtime::pickList(s, list);
  // Reached after a listing and after Esc with nothing picked alike.
  runtime::DBCLEARFIL(s);
  runtime::DBCLOSEAREA(s);
}

}  // namespace virivu::dbtools
