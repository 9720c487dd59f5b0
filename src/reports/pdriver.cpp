/*
 * Sets up the current printer and sends its control strings. PDRIVER shows the option list and can
 * open modelBrowse, whose keys are handled in F_PDRIVER; Enter there calls makeDefault, which
 * copies the model record into the PD_ variables and saves them. FPDRIVER loads the same variables
 * and offers the entries before a report. Both lists send through sendPrinterEntry to the
 * destination opened with SETPRNT: PDRIVER opens and closes it itself, while FPDRIVER relies on
 * its caller for that.
 */
#include "reports/pdriver.h"

#include <vector>

#include "data/areas.h"
#include "data/locks.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "desk/config.h"
#include "desk/line24.h"
#include "desk/screen_text.h"
#include "desk/statline.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "records/fempedit.h"
#include "records/table_browse.h"
#include "reports/big_text.h"
#include "reports/output.h"
#include "runtime/files/files.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/memvar/memvar.h"
#include "runtime/memvar/varfile.h"
#include "runtime/screen/screen.h"
#include "runtime/table/db_api.h"
#include "runtime/ui/browse.h"
#include "runtime/ui/pick_list.h"

namespace virivu::reports {

using runtime::Value;
namespace key = runtime::key;

// Key code of the hot key that PDRIVER takes off when it starts and sets again at its end.
constexpr int kAltP = 281;

// The position here is the entry number in both lists. The PD_ number is one less, except for the
// landscape and portrait pair: entry 9 sends PD_9 and entry 10 sends PD_8, following the order of
// kModelFields. PD_16 has no entry.
const PrinterEntry kPrinterEntries[16] = {
    {"Eject", 0},
    {"Line feed", 1},
    {"Normal Size", 2},
    {"Small/Condensed", 3},
    {"Bold On", 4},
    {"Bold Off", 5},
    {"6 Lines per Inch", 6},
    {"8 Lines per Inch", 7},
    {"Print Landscape (Laser Only)", 9},
    {"Print Portrait  (Laser Only)", 8},
    {"Reset Printer", 10},
    {"Print Special String 1", 11},
    {"Print Special String 2", 12},
    {"Print Special String 3", 13},
    {"Print Special String 4", 14},
    {"Print Special String 5", 15},
};

// The model fields copied into PD_1 .. PD_16.
static const char* const kModelFields[16] = {
    "LINEFEED",  "NORMAL", "SMALL",     "BOLDON",    "BOLDOFF",   "_6LPI",     "_8LPI",     "PORTRAIT",
    "LANDSCAPE", "RESET",  "SPEC_STR1", "SPEC_STR2", "SPEC_STR3", "SPEC_STR4", "SPEC_STR5", "RUN_CMD"};

bool loadPrinterConfig(Session& s) {
  // A missing file is an ordinary case and gives false without a load being tried.
  if (!s.files().isFile(desk::kPrinterConfigFile)) return false;
  auto r = runtime::loadVariables(s, desk::kPrinterConfigFile);
  return r.ok();
}

void sendPrinterEntry(Session& s, int n) {
  if (n < 1 || n > 16) return;
  // Entry 4, for example, has pd 3 and evaluates PD_3, which came from the SMALL field. Entry 1
  // has pd 0 and needs no loaded printer.
  int pd = kPrinterEntries[n - 1].pd;
  if (pd == 0) {
    printerWrite(s, "\f");
    return;
  }
  sendControl(s, desk::strVar(s, "PD_" + std::to_string(pd)));
}

namespace {

void showCurrent(Session& s, int row, int col, int width) {
  desk::ColorScope c(s, "WBLINK");
  // Padding to the full width wipes what is left of a longer name shown before.
  s.screen().say(row, col, desk::PAD(desk::strVar(s, "PD_NAME"), width));
}

// Makes the highlighted model the current printer and saves pdriver.cfg.
void makeDefault(Session& s) {
  runtime::Memvars& m = s.memvars();
  // Reads a field of the current record without its outer blanks; a value that is not text becomes
  // an empty string.
  auto fv = [&](const char* f) {
    Value v = runtime::fieldGet(s, f);
    return Value::str(v.isStr() ? desk::trimmed(v.asStr()) : "");
  };
  m.declarePublic("PD_NAME");
  m.assign("PD_NAME", fv("NAME"));
  for (int i = 0; i < 16; ++i) {
    // Index 0 goes to PD_1, so LINEFEED lands in PD_1 and RUN_CMD in PD_16. The order of
    // kModelFields must stay in step with the pd numbers of kPrinterEntries, or entries send the
    // wrong string.
    std::string n = "PD_" + std::to_string(i + 1);
    m.declarePublic(n);
    m.assign(n, fv(kModelFields[i]));
  }
  if (auto st = runtime::saveVariables(s, desk::kPrinterConfigFile, "pd_*"); !st)
    desk::LINE24(s, " Cannot write pdriver.cfg: " + st.failure().message);
}

void editModel(Session& s) {
  desk::Window w(s);
  runtime::Screen& scr = s.screen();
  scr.clearAll();
  scr.box(1, 0, 23, 79, runtime::kFrameDouble, scr.attr());
  desk::CENTER1(s, "[ EDIT PRINTER DRIVER SETUP CODES - FULL SCREEN EDIT ]", 1);
  desk::say24(s, " Press   Esc  to Abort,  PgUp/PgDn  to Save and Exit");
  records::FEMPEDIT5(s);
}

// The model browse; false when the table could not be opened.
bool modelBrowse(Session& s) {
  data::AreaGuard guard(s);
  runtime::DBSELECTAR(s, data::kAreaWork);
  if (!data::USE_NET(s, "PDRIVER", false, 3)) {
    desk::TTONE(s, 2323, 1);
    return false;
  }
  desk::Window w(s);
  runtime::Screen& scr = s.screen();
  scr.box(1, 0, 22, 79, runtime::kFrameDouble, scr.attr());
  scr.say(8, 1, std::string(78, '\xC4'));
  scr.say(10, 1, std::string(78, '\xC4'));
  {
    desk::ColorScope c(s, "INVERSE1");
    scr.say(23, 0,
            desk::PAD(" Esc (Exit)   Enter/Return (Make Default)   F2 (Edit)   Ctrl N (Add)", 80));
  }
  // The label is 35 characters long from column 2, so the name starts at column 37. F_PDRIVER
  // redraws it at the same place after a change; both must move together.
  scr.say(9, 2, "Current Default Printer is set to: ");
  showCurrent(s, 9, 37, 30);
  std::vector<std::string> names;
  runtime::Browse b;
  b.top = 11;
  b.left = 2;
  b.bottom = 21;
  b.right = 77;
  // Columns follow the table's own structure. The width is the field length, at most 30, but never
  // less than the name: for LANDSCAPE a length of 60 gives 30, and a length of 4 gives 9.
  for (const runtime::FieldDef& fd : data::fieldDefs(s)) {
    names.push_back(fd.name);
    b.columns.push_back(
        {fd.name, std::max<int>(static_cast<int>(fd.name.size()), std::min<int>(fd.len, 30))});
  }
  b.userFunc = [&s](int mode, int column) { return F_PDRIVER(s, mode, column); };
  records::browseFields(s, b, names);
  runtime::DBCLOSEAREA(s);
  // The guard is dropped on this path so that the area selected next stays selected; on the early
  // return above it is still in force.
  guard.dismiss();
  // The browse leaves the first area selected, the customer table's.
  runtime::DBSELECTAR(s, data::kAreaCustomer);
  return true;
}

}  // namespace

// Modes that need no key are answered in the switch; what breaks out of it goes on to the key
// handling below.
int F_PDRIVER(Session& s, int mode, int /*column*/) {
  switch (mode) {
    case runtime::kBrowseIdle: desk::STATLINE2(s); return runtime::kBrowseGoOn;
    case runtime::kBrowseBottom: runtime::DBGOBOTTOM(s); return runtime::kBrowseGoOn;
    case runtime::kBrowseTop:
    case runtime::kBrowseEmpty:
      // Ctrl N has to get through here, or a model could not be added to an empty table. Esc ends
      // the browse, and other keys just let it go on.
      if (s.keyboard().lastKey() == key::kCtrlN) break;
      if (s.keyboard().lastKey() == key::kEsc) return runtime::kBrowseEnd;
      return runtime::kBrowseGoOn;
    default: break;
  }
  int k = s.keyboard().lastKey();
  if (k == key::kEsc) return runtime::kBrowseEnd;
  // At end of file there is no record to work on, so F2, Ctrl U and Enter do nothing there.
  if (k == key::kF2 && !data::eof(s)) {
    editModel(s);
    return runtime::kBrowseRepaint;
  }
  if (k == key::kCtrlN) {
    if (data::F_APPEND(s)) {
      // The new record's lock, taken by the append, goes back before the edit (which
      // takes it again to save).
      data::HeldLock(s).release();
      editModel(s);
    }
    return runtime::kBrowseRepaint;
  }
  if (k == key::kCtrlU && !data::eof(s)) {
    // The mark is toggled, so a second Ctrl U takes it off again. Without the lock the record is
    // left alone, though the browse is still repainted.
    data::RecordLock lock(s);
    // A mark that fails goes to the error handler, which shows it; the record stays
    // as it was and nothing else is written.
    if (lock.held()) data::setDeleted(s, !data::deleted(s));
    return runtime::kBrowseRepaint;
  }
  if (k == key::kEnter && !data::eof(s)) {
    makeDefault(s);
    showCurrent(s, 9, 37, 30);
    return runtime::kBrowseGoOn;
  }
  return runtime::kBrowseGoOn;
}

void PDRIVER(Session& s) {
  runtime::ProcGuard pg(s, "PDRIVER");
  desk::Window w(s);
  // Off while the set-up is open, so the key cannot start a second PDRIVER on top of this one.
  s.keyboard().clearKey(kAltP);
  runtime::Screen& scr = s.screen();
  {
    desk::ColorScope c(s, "INVERSE1");
    scr.say(24, 0, desk::PAD(" Esc (Exit)", 80));
    c.set("BLUE");
    scr.clear(1, 0, 23, 79);
    scr.box(1, 0, 23, 79, runtime::kFrameDouble, scr.attr());
    c.set("MAGENTA");
    bigText(s, 2, 2, "PRINTER DRIVER");
    c.set("CYAN");
    const char* lines[] = {"Use this routine to set your",
                           "printer up with one or more",
                           "of the setup strings and",
                           "commands listed to the right.",
                           "Select the 'Change Printer",
                           "Default' option to change",
                           "printer types."};
    for (int i = 0; i < 7; ++i) scr.say(12 + i, 3, lines[i]);
  }
  // A failed load does not stop the set-up: the list still opens, so a printer can be chosen.
  loadPrinterConfig(s);
  scr.say(20, 3, "Current printer is set to:");
  showCurrent(s, 21, 3, 30);
  scr.say(9, 23, "Select Option");
  scr.say(9, 37, "->");
  // The queued keys work the list below as if typed: C goes to "Change Default Printer", the one
  // item starting with that letter, and Enter selects it. A new item starting with C would upset
  // this.
  if (desk::strVar(s, "PD_NAME").find("NO Printer") != std::string::npos) s.keyboard().push("C\r");
  // Opened once for the whole stay in the list. If that fails the list still works, but entries 1
  // to 16 just sound the tone.
  bool printerOpen = SETPRNT(s, std::to_string(reportPort(s)));
  runtime::PickList list;
  list.top = 9;
  list.left = 40;
  list.bottom = 22;
  list.right = 74;
  for (const PrinterEntry& e : kPrinterEntries) list.items.push_back(e.text);
  list.items.push_back("Run DOS Command/Program");
  list.items.push_back("Change Default Printer");
  list.items.push_back("Exit");
  for (;;) {
    int c = runtime::pickList(s, list);
    // Zero means the list was left without a choice. Numbers follow the order in which the items
    // were added: 1 to 16 are the printer entries, 17 the DOS command, 18 the change of printer
    // and 19 Exit.
    if (c == 0 || c == 19) break;
    list.initial = c;
    if (c <= 16) {
      if (printerOpen) sendPrinterEntry(s, c);
      desk::TTONE(s, 500, 1);
    } else if (c == 17) {
      // Running a command line is the supervisor's own setting; the desk has no DOS
      // shell to hand it to, so an empty one sounds and any other is refused plainly.
      if (desk::trimmed(desk::strVar(s, "PD_16")).empty()) desk::TTONE(s, 1000, 1);
      else desk::LINE24(s, " Running a DOS command is not available on this system");
    } else if (c == 18) {
      // A model table that cannot be opened ends the whole set-up, not just the browse.
      if (!modelBrowse(s)) break;
    }
    showCurrent(s, 21, 3, 30);
  }
  if (printerOpen) closePrinter(s);
  s.keyboard().push(std::vector<int>{key::kDown, key::kUp});
  s.keyboard().setKey(kAltP, [](Session& st, const runtime::HotKeyCall&) { PDRIVER(st); });
}

void FPDRIVER(Session& s, int n) {
  if (n < 1 || n > 15) return;
  if (!loadPrinterConfig(s)) return;
  desk::Window w(s, 1, 15, 21, 51);
  runtime::Screen& scr = s.screen();
  scr.box(1, 15, 21, 51, runtime::kFrameDouble, scr.attr());
  {
    desk::ColorScope c(s, "INVERSE");
    scr.say(2, 16, "     Select Printer Option(s)      ");
    scr.say(20, 16, "        Press Esc to Exit          ");
    c.set("INVERSE1");
    scr.say(3, 16, desk::PAD(" Printer: " + desk::strVar(s, "PD_NAME"), 35));
  }
  desk::ColorScope listColour(s, "W/N,N/W,,,R/N");
  // True marks an entry not used yet. The list looks at this same vector through `selectable`, so
  // clearing a flag closes the entry there too, and the vector must live as long as the list is in
  // use.
  std::vector<bool> open(16, true);
  runtime::PickList list;
  list.top = 4;
  list.left = 17;
  list.bottom = 19;
  list.right = 50;
  for (const PrinterEntry& e : kPrinterEntries) list.items.push_back(e.text);
  list.initial = n;
  list.selectable = &open;
  int choices = 0;
  for (;;) {
    int c = runtime::pickList(s, list);
    if (c == 0) break;
    if (!open[static_cast<std::size_t>(c - 1)]) {
      desk::TTONE(s, 333, 1);
      continue;
    }
    sendPrinterEntry(s, c);
    open[static_cast<std::size_t>(c - 1)] = false;
    // Ending at 14 choices also keeps the search below finite: when it runs, at most 13 of the 16
    // entries are used, so an open one is there to be found.
    if (++choices >= 14) break;
    // Moves the highlight to the next open entry, wrapping at the end: after 3 comes 3 % 16 + 1 =
    // 4, or 5 if 4 is used already; after 16 comes 1.
    list.initial = c % 16 + 1;
    while (!open[static_cast<std::size_t>(list.initial - 1)]) list.initial = list.initial % 16 + 1;
  }
}

}  // namespace virivu::reports
