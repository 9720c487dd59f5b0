// The database tool menu (MISC) and its dispatch (BKDOOR).
#include <vector>

#include "data/areas.h"
#include "dbtools/dbtools.h"
#include "desk/desk.h"
#include "desk/screen_text.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/table/db_api.h"
#include "runtime/ui/form_reader.h"
#include "runtime/ui/pick_list.h"

namespace virivu::dbtools {

namespace {

// Runs the database tool menu as a loop and starts the tool picked. MISC shows the labels of
// kEntries in a pick list and passes the 1-based choice to BKDOOR, which handles leaving and
// returning itself and calls the other entries through their function pointers. After each choice
// MISC closes the open tables and redraws, so a tool begins with area 1 selected and nothing open.
// The position in kEntries is the menu number, so reordering it also means changing the 7 and 13
// tested in BKDOOR.
struct Entry {
  const char* label;
  void (*tool)(Session&);
};

// The menu's entries in their order; entries 7 (exit) and 13 (return) have no tool.
const Entry kEntries[18] = {
    {"APPEND FROM", FAPPEND},     {"BROWSE DATABASES", BROWSEIT}, {"COPY (.DBF) TO", FCOPY2},
    {"CREATE DATABASE", FMAKEDB}, {"DELETE RECORDS", FDELETE},    {"ERASE FILE", F_ERASE},
    {"EXIT TO DOS", nullptr},     {"INDEX A DATABASE", FINDEX},   {"LIST FIELDS", PROCLIST},
    {"PACK DATABASE", PACKIT},    {"MODIFY DATABASE", FMODYDB},   {"RECALL RECORDS", FRECALL},
    {"RETURN TO MENU", nullptr},  {"RUN (DOS COMMAND)", FRUN},    {"SIMPLE EDITOR", EDITOR},
    {"SORT DATABASE", FSORT},     {"TYPE (PRINT) FILE", FTYPEIT}, {"ZAP DATABASE", FZAP},
};

// Each pair is a screen row, kept as text and converted with atoi, and the line shown there;
// skipped numbers such as 7 leave blank rows between paragraphs.
const char* const kWarning[][2] = {
    {"4", "This menu option provides you with a multitude of"},
    {"5", "database management tools and functions, but also"},
    {"6", "can be a source of significant problems!        "},
    {"8", "Miscellaneous Routines was provided to give you a"},
    {"9", "'back door' to MORA, but if used incorrectly, it"},
    {"10", "can damage or destroy your data!    "},
    {"12", "Adding records to databases, packing, appending,"},
    {"13", "editing records and modify databases can"},
    {"14", "corrupt the indexes related to the database(s)!"},
    {"15", "You must know to reindex (Alt F9) if you do any"},
    {"16", "of these operations...                        "},
    {"18", "When modifying a database, the rule is to NEVER "},
    {"19", "change an existing field; only to add new fields..."},
    {"21", "Remember that 'ZAP' means to remove (permanently)"},
    {"22", "all records in the selected database!"},
};

// The menu's frame and warning text, in the colours of MISC's own scope.
void drawMenu(Session& s) {
  runtime::Screen& sc = s.screen();
  desk::useColor(s, "BLUE");
  sc.clear(1, 0, 24, 21);
  sc.box(1, 0, 24, 21, runtime::kFrameDouble, sc.attr());
  // One joint, 20 rules and one joint make 22 characters, exactly columns 0 to 21 of the menu box.
  const std::string join = "\xC7" + std::string(20, '\xC4') + "\xB6";
  sc.say(3, 0, join);
  sc.say(22, 0, join);
  sc.clear(3, 22, 23, 78);
  sc.box(3, 22, 23, 78, runtime::kFrameDouble, sc.attr());
  desk::useColor(s, "MAGENTA");
  for (const auto& w : kWarning) sc.say(std::atoi(w[0]), 25, w[1]);
  desk::useColor(s, "INVERSE2");
  sc.say(2, 1, "   MISC ROUTINES    ");
  desk::useColor(s, "INVERSE1");
  sc.say(23, 1, "   Select Option    ");
}

}  // namespace

void MISC(Session& s) {
  runtime::ProcGuard chain(s, "MISC");
  desk::ColorScope colour(s);
  runtime::Keyboard& kb = s.keyboard();
  drawMenu(s);
  int last = 2;
  for (;;) {
    colour.set("WHITE");
    if (desk::deskOf(s).hooks.help) kb.setKey(runtime::key::kF1, desk::deskOf(s).hooks.help);
    runtime::PickList list;
    list.top = 4;
    list.left = 3;
    list.bottom = 21;
    list.right = 19;
    for (const Entry& e : kEntries) list.items.push_back(desk::PAD(e.label, 17));
    list.initial = last;
    list.initialRow = last - 1;
    const int chosen = runtime::pickList(s, list);
    if (chosen <= 0 || kb.lastKey() == runtime::key::kEsc) {
      colour.set("WHITE");
      return;
    }
    last = chosen;
    BKDOOR(s, chosen);
    runtime::DBCLOSEALL(s);
    runtime::DBSELECTAR(s, data::kAreaToolTable);
    drawMenu(s);
  }
}

void BKDOOR(Session& s, int n) {
  runtime::ProcGuard chain(s, "BKDOOR");
  runtime::Screen& sc = s.screen();
  // This check also keeps the index below in range: 18 reads kEntries[17], while 0 or 19 returns
  // here.
  if (n <= 0 || n > 18 || s.keyboard().lastKey() == runtime::key::kEsc) return;
  s.set().cursor = false;
  desk::Window whole(s);
  if (n == 7) {
    s.set().cursor = true;
    runtime::DBCLOSEALL(s);
    desk::useColor(s, "W/N");
    sc.restoreAll(desk::strVar(s, "FIRSTSCRN"));
    sc.setCursor(24, 0);
    sc.say(24, 0, "EXITING BKDOOR");
    // The throw destroys this window on its way out, so it is told first to leave the exit screen
    // standing.
    whole.keep();
    throw runtime::QuitException{0};
  }
  if (n == 13) return;
  // Every tool gives the screen back as it found it.
  desk::Window tool(s);
  // A form the tool's validations ended must not end the next one.
  runtime::formReader(s).killed = false;
  kEntries[n - 1].tool(s);
}

// A tool run by its name goes straight to its function, without BKDOOR's windows, the reset of the
// killed flag or the closing of tables that MISC does afterwards.
void addActions(desk::Desk& d) {
  d.actions.add("MISC", MISC);
  d.actions.add("FAPPEND", FAPPEND);
  d.actions.add("BROWSEIT", BROWSEIT);
  d.actions.add("FCOPY2", FCOPY2);
  d.actions.add("FMAKEDB", FMAKEDB);
  d.actions.add("FDELETE", FDELETE);
  d.actions.add("F_ERASE", F_ERASE);
  d.actions.add("FINDEX", FINDEX);
  d.actions.add("PROCLIST", PROCLIST);
  d.actions.add("PACKIT", PACKIT);
  d.actions.add("FMODYDB", FMODYDB);
  d.actions.add("FRECALL", FRECALL);
  d.actions.add("FRUN", FRUN);
  d.actions.add("EDITOR", EDITOR);
  d.actions.add("FSORT", FSORT);
  d.actions.add("FTYPEIT", FTYPEIT);
  d.actions.add("FZAP", FZAP);
  // BKDOOR by name takes its entry from the public OPT-like variable BKDOOR_N.
  d.actions.add("BKDOOR", [](Session& s) { BKDOOR(s, static_cast<int>(desk::numVar(s, "BKDOOR_N"))); });
}

}  // namespace virivu::dbtools
