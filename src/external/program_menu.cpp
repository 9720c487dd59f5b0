#include "external/program_menu.h"

#include <cctype>

#include "data/areas.h"
#include "data/cindex.h"
#include "data/locks.h"
#include "data/opendbfs.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "desk/line24.h"
#include "desk/screen_text.h"
#include "desk/statline.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "launcher/overlay.h"
#include "records/key_search.h"
#include "records/table_browse.h"
#include "runtime/clock/clock.h"
#include "runtime/files/files.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/table/db_api.h"
#include "runtime/ui/browse.h"
#include "runtime/ui/entry_field.h"
#include "runtime/ui/form_reader.h"
#include "runtime/value/date.h"
#include "syslib/dos_files.h"

namespace virivu::external {

using namespace runtime;
using desk::rtrimmed;
using desk::strVar;
using desk::trimmed;

namespace {

constexpr int kMenuArea = data::kAreaWork;
constexpr const char* kPrompt = "PROMPT=Type EXIT to return to MORA SC...$_$P$G";

std::string dbloc(Session& s) { return strVar(s, "D_DBLOC"); }

std::string textField(Session& s, const char* name) {
  Value v = fieldGet(s, name);
  return v.isStr() ? v.asStr() : std::string();
}

// MENU shared in the lent work area (data::kAreaWork) with Menu.ntx (built on FILENAME when missing), order 1.
bool openMenu(Session& s, int tries) {
  DBSELECTAR(s, kMenuArea);
  std::string loc = dbloc(s);
  if (!data::USE_NET(s, loc + "MENU", false, tries)) return false;
  if (!s.files().isFile(loc + "Menu.ntx")) {
    data::CINDEX(s, loc + "MENU", loc + "Menu", "FILENAME");
    DBSELECTAR(s, kMenuArea);
    if (!data::areaUsed(s) && !data::USE_NET(s, loc + "MENU", false, tries)) return false;
  }
  DBSETINDEX(s, loc + "Menu.ntx");
  DBSETORDER(s, 1);
  return true;
}

// LOCATION without trailing blanks and without one trailing backslash.
std::string locationOf(Session& s) {
  std::string loc = rtrimmed(textField(s, "LOCATION"));
  // Callers add their own backslash: "C:\TOOLS\" becomes "C:\TOOLS", and a blank LOCATION stays
  // empty.
  if (!loc.empty() && loc.back() == '\\') loc.pop_back();
  return loc;
}

// The path Enter tests: LOCATION, a backslash when it has none at its end, FILENAME.
std::string programPath(Session& s) {
  std::string loc = rtrimmed(textField(s, "LOCATION"));
  // A blank LOCATION gets no backslash, which would turn a bare file name into a path from the
  // root.
  if (!loc.empty() && loc.back() != '\\') loc += '\\';
  return loc + rtrimmed(textField(s, "FILENAME"));
}

// The command for the shell: the program file found at its location, by its host
// path (a name in the table is upper case; the file on disk may not be), quoted so
// that the shell takes the path as it stands. A file that is not there: its name.
std::string commandOf(Session& s) {
  std::string name = trimmed(textField(s, "FILENAME"));
  auto hp = s.files().resolve(programPath(s));
  if (name.empty() || !hp || !hp->exists) return name;
  std::string q = "'";
  // A quote inside the path closes the quoted text, adds an escaped quote and opens it again, so
  // O'NEIL becomes 'O'\''NEIL'.
  for (char c : hp->host) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

void cursorOff(Session& s) { s.screen().setCursorShape(CursorShape::None); }

// The edit form of Ctrl-N and F2.
void editForm(Session& s) {
  {
    desk::Window w(s);
    Screen& scr = s.screen();
    w.color("BLUE");
    scr.clear(0, 0, 9, 57);
    scr.box(0, 0, 9, 57, kFrameDouble, scr.attr());
    w.color("INVERSE2");
    scr.say(0, 5, "[ EDIT MENU RECORD ]");
    w.color("GREEN");
    static const char* kLabels[] = {"     File Name", "      Location", "   Description",
                                    "Number of Runs", "     Last Date", "     Last Time",
                                    "    Date Added", "     Last User"};
    for (int i = 0; i < 8; ++i) scr.say(1 + i, 3, kLabels[i]);
    Value added = fieldGet(s, "DATE");
    scr.say(7, 18, dateToText(added.isDate() ? added.asDate() : 0, s.set().century));
    scr.say(8, 18, textField(s, "LASTUSER").substr(0, 30));

    static const struct {
      const char* field;
      const char* picture;
    } kEdited[] = {{"FILENAME", "@!S12"}, {"LOCATION", "@S30"}, {"DESC", "@S30"},
                   {"RUNS", "9999999"},   {"LASTDATE", ""},     {"LASTTIME", "XXXXXXXX"}};
    Value values[6];
    std::vector<EntryField> fields;
    for (int i = 0; i < 6; ++i) {
      values[i] = fieldGet(s, kEdited[i].field);
      fields.push_back(EntryField::over(kEdited[i].field, 1 + i, 18, values[i], kEdited[i].picture));
    }
    for (EntryField& f : fields) f.display(scr, s.set());
    scr.setCursorShape(CursorShape::Underline);
    readModal(s, fields);
    if (s.keyboard().lastKey() != key::kEsc) {
      data::RecordLock lock(s);
      if (lock.held())
        for (int i = 0; i < 6; ++i) fieldPut(s, kEdited[i].field, values[i]);
    }
  }
  desk::STATLINE2(s);
}

// After a run: the PIN table on the current PIN; the current call stays current
// while INCIDENT still holds it open, otherwise it is cleared.
void repositionCall(Session& s) {
  std::string pin = strVar(s, "D_PIN");
  if (trimmed(pin).empty()) return;
  DBSELECTAR(s, data::kAreaPin);
  DBSETORDER(s, 1);
  if (!DBSEEK(s, Value::str(pin))) DBGOTOP(s);
  DBSELECTAR(s, data::kAreaIncident);
  std::uint32_t open = 0;
  DBSETORDER(s, 2);
  if (DBSEEK(s, Value::str(pin))) {
    while (!data::eof(s) && textField(s, "PIN") == pin) {
      Value isOpen = fieldGet(s, "OPEN");
      if (isOpen.isLogical() && isOpen.asLogical()) {
        open = data::recno(s);
        break;
      }
      DBSKIP(s, 1);
    }
  }
  DBSETORDER(s, 3);
  if (open) {
    DBGOTO(s, open);
  } else {
    DBGOTOP(s);
    desk::setVar(s, "D_PIN", Value::str(std::string(11, ' ')));
  }
}

// Runs the current entry (the browser ended on it with Enter).
void runEntry(Session& s) {
  Screen& scr = s.screen();
  scr.setCursorShape(CursorShape::Underline);
  desk::useColor(s, "W+/N,N/W,N/W");
  std::string env = std::string(kPrompt) + '\0' + "OVERLAYED=Y";
  std::string location = locationOf(s);
  std::string swapPath = location.empty() ? std::string(30, ' ') : location;
  if (!location.empty() && syslib::ISDIR(s, location)) syslib::CHDIR(s, location);
  std::string command = commandOf(s);
  long record = static_cast<long>(data::recno(s));

  // The counters are written before the launch: a run that fails still counts.
  if (data::RecordLock lock(s); lock.held()) {
    fieldPut(s, "RUNS", Value::num(fieldGet(s, "RUNS").asNum() + 1));
    fieldPut(s, "LASTTIME", Value::str(s.clock().time()));
    fieldPut(s, "LASTDATE", Value::date(s.clock().today()));
    fieldPut(s, "LASTUSER", Value::str(strVar(s, "THEUSER")));
  }

  scr.clearAll();
  scr.setCursor(0, 0);
  data::closeAll(s);  // (entry fields live only inside a read: none are pending here)

  launcher::OVERLAY(s, command, 0, trimmed(swapPath), env);

  syslib::CHDIR(s, strVar(s, "CURDR"));
  DBSELECTAR(s, kMenuArea);
  KILLFILE(s, record);
  data::OPENDBFS(s);
  repositionCall(s);
}

}  // namespace

bool isLeftSwapFile(const std::string& name) {
  if (name.size() != 8) return false;
  // The cast matters because isdigit is undefined for negative char values. "00012345" passes,
  // while "1234567" and "1234567A" do not.
  for (char c : name)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

void SCMENU(Session& s) {
  ProcGuard g(s, "SCMENU");
  if (!openMenu(s, 6)) {
    DBSELECTAR(s, kMenuArea);
    DBCLOSEAREA(s);
    DBSELECTAR(s, data::kAreaIncident);
    desk::LINE24(s, "Could not open the MENU database!");
    return;
  }
  if (!DBSEEK(s, Value::str(strVar(s, "D_MENU")))) DBGOTOP(s);
  s.set().deleted = true;

  Screen& scr = s.screen();
  desk::useColor(s, "INVERSE1");
  scr.clear(21, 0, 23, 79);
  scr.say(21, 0, " Esc (Exit)   F1 (Exit)   Enter (Select)   F2 (Edit)   Ctrl N (Add)");
  desk::useColor(s, "BLUE");
  scr.clear(10, 0, 20, 79);
  scr.box(10, 0, 20, 79, kFrameDouble, scr.attr());
  desk::useColor(s, "INVERSE");
  desk::CENTER1(s, "[ 'RUN ANOTHER APPLICATION' MENU ]", 10);
  desk::useColor(s, "WHITE");

  // Every field of MENU, standing first on the entry run last.
  records::browseAllFields(
      s, 11, 1, 19, 78, [&s](int mode, int column) { return DBMENU(s, mode, column); },
      /*startHere=*/true);

  if (s.keyboard().lastKey() != key::kEsc && !data::eof(s) && !data::deleted(s)) runEntry(s);
  DBSELECTAR(s, kMenuArea);
  DBCLOSEAREA(s);
  DBSELECTAR(s, data::kAreaPin);
}

int DBMENU(Session& s, int mode, int /*column*/) {
  Keyboard& kb = s.keyboard();
  if (mode < kBrowseKey) {
    kb.clearKey(key::kUp);
    kb.clearKey(key::kDown);
    cursorOff(s);
    desk::STATLINE2(s);
    return kBrowseGoOn;
  }
  int k = kb.lastKey();
  switch (k) {
    case key::kCtrlU:
    case key::kDel:
      if (data::eof(s)) return kBrowseGoOn;
      if (data::RecordLock lock(s); lock.held()) {
        if (data::deleted(s)) DBRECALL(s);
        else DBDELETE(s);
      }
      DBSKIP(s, 1);
      return kBrowseRepaint;
    case key::kCtrlN:
      if (!data::F_APPEND(s)) return kBrowseRepaint;
      if (data::RecordLock lock(s); lock.held()) {
        fieldPut(s, "LASTUSER", Value::str(strVar(s, "THEUSER")));
        fieldPut(s, "RUNS", Value::num(0));
        fieldPut(s, "DATE", Value::date(s.clock().today()));
        fieldPut(s, "LASTDATE", Value::date(s.clock().today()));
        fieldPut(s, "LASTTIME", Value::str(s.clock().time()));
      }
      editForm(s);
      return kBrowseRepaintFilled;
    case key::kF2:
      if (data::eof(s)) return kBrowseGoOn;
      editForm(s);
      return kBrowseRepaint;
    case key::kEnter:
      if (data::eof(s) || !s.files().isFile(programPath(s))) {
        desk::LINE24(s, "File Not Found!", "YBLINK", 5);
        return kBrowseRepaint;
      }
      return kBrowseEnd;
    case key::kEsc: return kBrowseEnd;
    default: break;
  }
  if (key::fKeyIn(k, 5, 9)) {
    records::FINDER(s, 3);
    cursorOff(s);
    desk::STATLINE2(s);
    return kBrowseRepaint;
  }
  if (records::ISDATA(k) && data::recordCount(s) > 0 && !data::eof(s)) {
    records::FINDERX(s);
    cursorOff(s);
    desk::STATLINE2(s);
    return kBrowseRepaint;
  }
  return kBrowseGoOn;
}

std::string KILLFILE(Session& s, long record) {
  ProcGuard g(s, "KILLFILE");
  if (!openMenu(s, 5)) return "";
  if (record > 0) DBGOTO(s, static_cast<std::uint32_t>(record));
  else DBGOTOP(s);
  // Set before the returns below, so the entry is remembered even when it has no location to
  // sweep.
  desk::setVar(s, "D_MENU", Value::str(textField(s, "FILENAME")));

  // Without a location the run's swap files lay in the TMP or the current
  // directory, shared with other programs: those are not swept.
  std::string location = locationOf(s);
  if (location.empty()) return "";
  auto found = s.files().list(location + "\\*.");
  if (!found) return "";
  std::int32_t yesterday = s.clock().today() - 1;
  for (const FileInfo& f : *found) {
    // With today at 2461000, yesterday is 2460999: a file dated 2460998 is erased and one dated
    // 2460999 is kept, as it may belong to a program still running past midnight.
    if (f.isDir() || !isLeftSwapFile(f.name) || f.date >= yesterday) continue;
    std::string path = location + "\\" + f.name;
    // A file that cannot be removed is passed over without a message, and the sweep goes on.
    if (!s.files().remove(path)) continue;
    desk::say24(s, "Erasing " + path);
    desk::TTONE(s, 3434, 4);
    desk::inkey(s, 2);
  }
  desk::clearRow24(s);
  return "";
}

void addActions(desk::Desk& d) { d.actions.add("SCMENU", SCMENU); }

}  // namespace virivu::external
