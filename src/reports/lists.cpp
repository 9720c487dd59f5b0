// The lists of the pick tables, the phone log and the customers, the address labels
// and the configuration report.
#include <string>
#include <vector>

#include "data/areas.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "desk/config.h"
#include "desk/line24.h"
#include "desk/screen_text.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "records/key_search.h"
#include "records/table_browse.h"
#include "reports/output.h"
#include "reports/table_reports.h"
#include "runtime/clock/clock.h"
#include "runtime/files/files.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/table/db_api.h"
#include "runtime/ui/browse.h"
#include "runtime/value/date.h"
#include "runtime/value/text.h"

namespace virivu::reports {

using runtime::Value;
namespace key = runtime::key;

namespace {

// A list over a small table: the box at rows 12-15, the destination, the form.
// `area` is the table's own work area (0: the work area kAreaWork, closed afterwards).
void smallList(Session& s, const char* proc, const char* title, const char* table, const char* index,
               const char* indexKey, int area, const char* form, const char* file) {
  // Nothing is drawn until the table is open and has a record to list, so the early returns leave
  // the screen as it was.
  runtime::ProcGuard pg(s, proc);
  std::string dbloc = desk::strVar(s, "D_DBLOC");
  data::AreaGuard guard(s);
  bool scratch = area == 0;
  runtime::DBSELECTAR(s, scratch ? int(data::kAreaWork) : area);
  // Declared after the AreaGuard, so it is destroyed before it: the work area is closed first,
  // then the caller's area is selected again. As a destructor it covers the early returns too. It
  // selects kAreaWork itself and does not rely on which area is current by then.
  struct Close {
    Session& s;
    bool scratch;
    ~Close() {
      if (!scratch) return;
      runtime::DBSELECTAR(s, data::kAreaWork);
      runtime::DBCLOSEAREA(s);
    }
  } close{s, scratch};
  if (scratch) {
    if (!data::USE_NET(s, dbloc + table, false, 3)) return;
    if (index) {
      // A missing index file is built from indexKey on the spot; an existing one is just attached.
      // If either fails there is no list.
      if (!s.files().isFile(dbloc + index + ".NTX")) {
        if (!runtime::DBCREATEIN(s, dbloc + index, indexKey)) return;
      } else if (!runtime::DBSETINDEX(s, dbloc + index)) {
        return;
      }
    }
  } else if (!data::areaUsed(s)) {
    return;
  }
  // Two tests are needed, because the record count includes deleted records. With five records,
  // all deleted, the count of 5 passes, but once they are hidden the top is already the end of the
  // file.
  if (data::recordCount(s) == 0) return;
  HideDeleted hidden(s);
  runtime::DBGOTOP(s);
  if (data::eof(s)) return;
  desk::Window w(s, 12, 10, 15, 70);
  runtime::Screen& scr = s.screen();
  scr.clear(12, 10, 15, 70);
  scr.box(12, 10, 15, 70, runtime::kFrameDouble, scr.attr());
  // Centred on column 40, the middle of the box: a title of 20 characters starts at column 30.
  scr.say(12, 40 - static_cast<int>(std::string_view(title).size()) / 2, title);
  std::optional<Target> t;
  {
    // The destination prompts sit inside the box (rows 13 and 14).
    t = askDestination(s, 13, file, 30, 12);
  }
  // No destination was given; the destructors put back the screen, the deleted setting and the
  // area.
  if (!t) return;
  runForm(s, form, *t, {}, 3);
}

// The six lines of one label, each cut to 30 characters.
std::vector<std::string> labelLines(const std::string& name, const std::string& a1,
                                    const std::string& a2, const std::string& city,
                                    const std::string& state, const std::string& zip) {
  std::vector<std::string> out;
  // Cut before trimming, so blanks that the cut leaves at the end are removed as well.
  auto cut = [](std::string t) {
    if (t.size() > 30) t.resize(30);
    return runtime::rtrimmed(t);
  };
  // The name line is kept even when blank, so the result has a first line for printLabel to show.
  out.push_back(cut(name));
  // Blank address lines are left out and the rest moves up. Without a second address the label is
  // name, address, city and ZIP, then two empty lines. The fill to six keeps labels equally high:
  // six lines at 6 LPI are one inch, so the next label starts at the right place.
  if (!runtime::trimmed(a1).empty()) out.push_back(cut(runtime::trimmed(a1)));
  if (!runtime::trimmed(a2).empty()) out.push_back(cut(runtime::trimmed(a2)));
  std::string c = runtime::trimmed(city), st = runtime::trimmed(state);
  if (!c.empty() || !st.empty()) out.push_back(cut(c + ", " + st));
  out.push_back(cut(runtime::trimmed(zip)));
  while (out.size() < 6) out.push_back("");
  return out;
}

// A missing field or one of another type reads as an empty string, so a label can still be made
// from it.
std::string str(Session& s, const char* field) {
  Value v = runtime::fieldGet(s, field);
  return v.isStr() ? v.asStr() : std::string();
}

// The two tables name their fields differently: the PIN table has first and last name apart and
// ADDRESS1, the customer table one NAME and ADDR1.
std::vector<std::string> currentLabel(Session& s, bool pin) {
  if (pin)
    return labelLines(runtime::trimmed(str(s, "FNAME")) + " " + runtime::trimmed(str(s, "LNAME")),
                      str(s, "ADDRESS1"), str(s, "ADDRESS2"), str(s, "CITY"), str(s, "STATE"),
                      str(s, "ZIP"));
  return labelLines(runtime::trimmed(str(s, "NAME")), str(s, "ADDR1"), str(s, "ADDR2"), str(s, "CITY"),
                    str(s, "STATE"), str(s, "ZIP"));
}

bool printLabel(Session& s, bool pin) {
  std::vector<std::string> l = currentLabel(s, pin);
  // The name on the message row shows how far a run over the whole table has come.
  desk::say24(s, l[0]);
  std::string out;
  for (const std::string& line : l) out += line + "\r\n";
  // The label goes out as one string, and the result lets the F3 loop stop at the first failed
  // write.
  return printerWrite(s, out);
}

// The label as the preview shows it, on fixed rows whatever is empty: the name, the
// two address lines, the trimmed city + ", " + the state, and the ZIP, each cut to
// 30 characters.
std::vector<std::string> previewLines(Session& s, bool pin) {
  auto cut = [](const std::string& t) { return t.size() > 30 ? t.substr(0, 30) : t; };
  const std::string name =
      pin ? runtime::trimmed(str(s, "FNAME")) + " " + runtime::trimmed(str(s, "LNAME"))
          : runtime::trimmed(str(s, "NAME"));
  return {cut(name), cut(str(s, pin ? "ADDRESS1" : "ADDR1")), cut(str(s, pin ? "ADDRESS2" : "ADDR2")),
          cut(runtime::trimmed(str(s, "CITY")) + ", " + str(s, "STATE")), cut(str(s, "ZIP"))};
}

void labels(Session& s, bool pin) {
  runtime::ProcGuard pg(s, pin ? "PINLAB" : "CUSLAB");
  desk::Window w(s);
  runtime::Screen& scr = s.screen();
  data::AreaGuard guard(s);
  // Labels are made from the table already open in its area; if it is not open the procedure ends
  // without a message.
  runtime::DBSELECTAR(s, pin ? data::kAreaPin : data::kAreaCustomer);
  if (!data::areaUsed(s)) return;
  HideDeleted hidden(s);  // neither listed to choose from nor printed with F3
  scr.clear(1, 0, 23, 79);
  scr.box(2, 1, 23, 57, runtime::kFrameDouble, scr.attr());
  scr.say(3, 3,
          pin ? "Use this option to print the PIN address labels."
              : "Use this option to print the customer address labels.");
  scr.say(4, 3, "The Address Label is the standard size of:");
  scr.say(5, 3, " 3.5x15/16, 6LPI, and contains the following fields:");
  scr.say(6, 3, pin ? "FNAME + LNAME   ADDRESS1   ADDRESS2" : "NAME   ADDR1   ADDR2");
  scr.say(7, 3, pin ? "CITY    STATE   ZIP" : "CITY   STATE    ZIP");
  scr.box(9, 11, 15, 44, runtime::kFrameSingle, scr.attr());
  auto showLabel = [&] {
    desk::ColorScope c(s, "INVERSE");
    std::vector<std::string> l = previewLines(s, pin);
    // previewLines gives exactly five lines, which this loop relies on. Padding to 30 wipes the
    // label shown before.
    for (int i = 0; i < 5; ++i) scr.say(10 + i, 13, desk::PAD(l[static_cast<std::size_t>(i)], 30));
  };
  scr.say(16, 3, pin ? "Select PIN ->" : "Select Customer ->");
  desk::say24(s, "Esc (Exit)   Enter (Print)  F3(ALL)  F5/F6/F7/F8(Find) ");
  // The printer is set up before the browse starts, so a refusal ends here. From this point on the
  // way out goes through closePrinter.
  if (!SETPRNT(s, std::to_string(reportPort(s)))) return;
  std::vector<std::string> names;
  runtime::Browse b;
  b.top = 16;
  b.left = 16;
  b.bottom = 21;
  b.right = 56;
  for (const char* f : pin ? std::vector<const char*>{"PIN", "LNAME", "FNAME"}
                           : std::vector<const char*>{"CUSTOMER", "NAME"}) {
    names.emplace_back(f);
    // Column widths: 30 for NAME, 15 for LNAME and 11 for the others, FNAME included.
    b.columns.push_back({f, std::string_view(f) == "NAME"    ? 30
                            : std::string_view(f) == "LNAME" ? 15
                                                             : 11});
  }
  // The int casts give the returns one type, which a lambda without a declared return type needs.
  b.userFunc = [&](int mode, int) {
    // The preview is drawn when the browser is idle, so it follows the highlighted record without
    // a redraw during the key handling.
    if (mode == runtime::kBrowseIdle) {
      showLabel();
      return int(runtime::kBrowseGoOn);
    }
    if (mode != runtime::kBrowseKey) return int(runtime::kBrowseGoOn);
    int k = s.keyboard().lastKey();
    if (k == key::kEsc) return int(runtime::kBrowseEnd);
    // Past the end of the file there is no record to print, so Enter does nothing there.
    if (k == key::kEnter && !data::eof(s)) {
      printLabel(s, pin);
      return int(runtime::kBrowseGoOn);
    }
    if (k == key::kF3) {
      // The run moves the table through its records, so the place is noted first and restored
      // afterwards. It ends at the end of the file, at a failed write or at a failed skip.
      std::uint32_t at = data::recno(s);
      for (runtime::DBGOTOP(s); !data::eof(s);)
        if (!printLabel(s, pin) || !data::skip(s, 1)) break;
      runtime::DBGOTO(s, at);
      // The rows are asked for again because the table was moved under the browser.
      return int(runtime::kBrowseRepaint);
    }
    return int(runtime::kBrowseGoOn);
  };
  records::browseFields(s, b, names);
  closePrinter(s);
}

}  // namespace

void OPENLIST(Session& s) {
  // With an area given, smallList works on the log already open there; the table name and the
  // empty index arguments play no part.
  smallList(s, "OPENLIST", "[ OPEN INCOMING PHONE LOG LISTING ]", "LOG", nullptr, nullptr,
            data::kAreaLog, "LOGLIST.FRM", "LOGLIST.TXT");
}
void CAT1LIST(Session& s) {
  // Area 0 makes smallList open the table in the work area, indexed on CATEGORY, and close it
  // afterwards.
  smallList(s, "CAT1LIST", "[ CATEGORY #1 PROBLEM LISTING ]", "CAT1", "CAT1", "CATEGORY", 0,
            "CAT1LIST.FRM", "CAT1LIST.TXT");
}
void CAT2LIST(Session& s) {
  smallList(s, "CAT2LIST", "[ CATEGORY #2 PROBLEM LISTING ]", "CAT2", "CAT2", "CATEGORY", 0,
            "CAT2LIST.FRM", "CAT2LIST.TXT");
}
void RESOLIST(Session& s) {
  smallList(s, "RESOLIST", "[ RESOLUTION LISTING ]", "RESOLUTE", "RESOLUTE", "RESOLUTION", 0,
            "RESOLIST.FRM", "RESOLIST.TXT");
}
void CUSTLIST(Session& s) {
  // Like the phone log, this uses the customer table where it is open and leaves it open.
  smallList(s, "CUSTLIST", "[ CUSTOMER LISTING ]", "CUSTOMER", nullptr, nullptr, data::kAreaCustomer,
            "CUSTLIST.FRM", "CUSTLIST.TXT");
}
void PINLAB(Session& s) { labels(s, true); }
void CUSLAB(Session& s) { labels(s, false); }

void CFRPT(Session& s) {
  runtime::ProcGuard pg(s, "CFRPT");
  // The configuration file is loaded again and its problems are reported before the box is drawn.
  desk::reportProblems(s, desk::loadConfig(s, desk::kConfigFile));
  desk::Window w(s, 12, 10, 16, 70);
  runtime::Screen& scr = s.screen();
  scr.clear(12, 10, 16, 70);
  scr.box(12, 10, 16, 70, runtime::kFrameDouble, scr.attr());
  scr.say(12, 30, "This is Not a Report Form.");
  // A program's or a table's name is refused and entered again in place.
  auto reportName = [&s](const std::string& name) {
    // An empty name stands for CONFIG.TXT. The last three characters then decide: NOTES.DBF ends
    // in DBF, which is in the list, and is refused, while NOTES.TXT passes.
    std::string up = runtime::upper(name.empty() ? std::string("CONFIG.TXT") : name);
    std::string ext = up.size() >= 3 ? up.substr(up.size() - 3) : up;
    if (std::string("EXE,COM,BAT,DBF,DBT,OVL,CFG,OBJ,LIB,CLP,PRG,LNK").find(ext) == std::string::npos)
      return true;
    desk::LINE24(s, " Not a report file name: " + name);
    return false;
  };
  std::optional<Target> t = askDestination(s, 13, "CONFIG.TXT", 23, 12, reportName);
  if (!t) return;
  // Printer and file share one output: SETPRNT gets the port number as text or the file name, and
  // printerWrite then serves both.
  if (!SETPRNT(s, t->printer ? std::to_string(reportPort(s)) : t->file)) return;
  desk::say24(s, "Standby, While I print this report...   Press  Esc  to Abort...");
  // The report is collected in full before the first line is written, so the codes table is closed
  // again before the output starts.
  std::vector<std::string> l;
  // 43 characters is the length of the title line, so the frame closes flush with it.
  l.push_back(std::string(43, '+'));
  l.push_back("+ MORA SUPPORT CALLS CONFIGURATION REPORT +");
  l.push_back(std::string(43, '+'));
  l.push_back("");
  l.push_back(runtime::dateToText(s.clock().today(), s.set().century) + "  " + s.clock().time());
  l.push_back("");
  auto yn = [&](const char* v) { return desk::logVar(s, v) ? std::string("Yes") : std::string("No"); };
  // Inside this function the name hides the field reader above: here it reads a desk variable, not
  // a table field.
  auto str = [&](const char* v) { return desk::strVar(s, v); };
  auto num = [&](const char* v) { return desk::numText(desk::numVar(s, v)); };
  // If the current directory cannot be had, its line is printed with no value.
  std::string dir = s.files().curdirWithDrive().ok() ? *s.files().curdirWithDrive() : std::string();
  l.push_back("                 Company Name: " + str("D_NAME"));
  l.push_back("               Address Line 1: " + str("D_ADDR1"));
  l.push_back("               Address Line 2: " + str("D_ADDR2"));
  l.push_back("              City, State Zip: " + str("D_CITY"));
  l.push_back("                    Telephone: " + str("D_TELE"));
  l.push_back("         Last Customer Number: " + num("D_CUSNUM"));
  l.push_back("     Allow Adding of Customer: " + yn("D_ADDCUST"));
  l.push_back("   Customer Database Location: " + str("D_CUSLOC"));
  l.push_back("  Phone Log Database Location: " + str("D_LOGLOC"));
  l.push_back("            Current Directory: " + dir);
  l.push_back("                Use Passwords: " + yn("D_PASSWORD"));
  l.push_back("             Note Screen Size: " + num("D_SMODE"));
  l.push_back("                Screen Font #: " + num("D_FONT"));
  l.push_back("Default Excluded Menu Options: " + str("D_EXCLUDE"));
  l.push_back("          Report Printer Port: LPT" + std::to_string(reportPort(s)));
  l.push_back("  Automatically Reindex Daily: " + yn("D_AINDEX"));
  l.push_back("                        Color: " + yn("D_COLOR"));
  l.push_back("               High Intensity: " + yn("D_INTEN"));
  l.push_back("");
  l.push_back("Serial Number Conversion Codes");
  {
    data::AreaGuard guard(s);
    // The codes table is opened in the work area for this block, and the guard then returns to the
    // caller's area.
    runtime::DBSELECTAR(s, data::kAreaWork);
    bool open = data::USE_NET(s, desk::strVar(s, "D_DBLOC") + "CODES.CFG", false, 3);
    for (int i = 0; i <= 9; ++i) {
      std::string code;
      // Digit 3 is read from the field CODE_3. When the table did not open, the ten lines are
      // still written, with nothing after the word with.
      if (open) {
        Value v = runtime::fieldGet(s, "CODE_" + std::to_string(i));
        code = v.isStr() ? v.asStr() : "";
      }
      l.push_back("Replace  " + std::to_string(i) + "  with " + code);
    }
    // Closed only when it was opened here.
    if (open) runtime::DBCLOSEAREA(s);
  }
  for (const std::string& line : l) {
    // The poll does not wait for a key, so printing runs on by itself and Esc takes effect between
    // two lines.
    if (s.keyboard().poll() == key::kEsc) break;
    if (!printerWrite(s, runtime::rtrimmed(line) + "\r\n")) break;
  }
  // Reached after a break as well, so an aborted or failed report also closes its output.
  closePrinter(s);
}

}  // namespace virivu::reports
