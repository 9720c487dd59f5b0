/*
 * Runs the supervisor's options screen. CONFIG shows the list of 27 options and hands the picked
 * number to PCONFIG1, which opens the form, browser or routine for it; the loop ends when the list
 * returns 0. The forms for settings edit local copies, put them into the desk's variables when
 * confirmed, and leave it to settle to save the settings or read them back. The browsers, the
 * reference number and the pack work on tables instead and do not pass through settle here.
 */
#include "supervisor/config_menu.h"
#include "syslib/sysinfo.h"

#include <vector>

#include "data/areas.h"
#include "data/catalogue.h"
#include "data/locks.h"
#include "data/password_hash.h"
#include "data/places.h"
#include "data/reindex.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "desk/actions.h"
#include "desk/config.h"
#include "desk/line24.h"
#include "desk/screen_text.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "runtime/files/files.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/ui/pick_list.h"
#include "runtime/value/text.h"
#include "supervisor/dialogs.h"
#include "supervisor/options.h"
#include "supervisor/passwords.h"
#include "syslib/dos_files.h"
#include "syslib/fonts.h"

namespace virivu::supervisor {

using runtime::EntryField;
using runtime::Screen;
using runtime::Value;
namespace key = runtime::key;

namespace {

// The position in this list, counted from 1, is the option number that PCONFIG1 switches on, so an
// entry moved or inserted here needs its case label changed too. The size is fixed at 27: dropping
// a line without lowering it would leave a null pointer at the end, which CONFIG would pass to
// PAD.
const char* const kOptions[27] = {"Company Name",
                                  "Company Address",
                                  "Company Telephone",
                                  "Last Reference #",
                                  "Allow Customer Add",
                                  "Customer Location",
                                  "Phone Log Location",
                                  "Current Directory",
                                  "Browse Category #1",
                                  "Browse Category #2",
                                  "Browse Resolutions",
                                  "Serial Number Codes",
                                  "Notes Screen Size",
                                  "Assign PIN Blocks",
                                  "Browse Phone Log",
                                  "Excluded Options",
                                  "Use Passwords",
                                  "Passwords",
                                  "Global Pack & Reindex",
                                  "Misc Routines",
                                  "Screen Fonts",
                                  "System Statistics",
                                  "Report Printer Port",
                                  "Auto Daily Indexing",
                                  "Color",
                                  "High Intensity",
                                  "Credits"};

// The position, counted from 1, is the number given to FFONTS and kept in D_FONT: "Bodoni" is 5.
// Reordering the names would make a saved D_FONT stand beside a different name.
const char* const kFonts[18] = {
    "Standard (Normal)", "Old English", "Avante Garde", "Bauhaus",   "Bodoni",  "Broadway",
    "Script I",          "Script II",   "Calligraphy",  "Garamond",  "Legend",  "Percy",
    "Park Avenue",       "Computer",    "Italic I",     "Italic II", "Digital", "Romany"};

// A pick list over the rectangle from (top, left) to (bottom, right).
runtime::PickList listAt(int top, int left, int bottom, int right) {
  runtime::PickList list;
  list.top = top;
  list.left = left;
  list.bottom = bottom;
  list.right = right;
  return list;
}

// Settings are stored trimmed, so the text is filled out with blanks again to give the entry its
// full width for typing.
Value padded(Session& s, const char* var, int width) {
  return Value::str(desk::PAD(desk::strVar(s, var), width));
}

// Ends an option: the settings saved when confirmed, read back when abandoned.
void settle(Session& s, bool confirmed) {
  // Callers put their new values into the variables before this call, because saving takes what
  // the variables hold at that moment.
  if (!confirmed) reloadSettings(s);
  else saveSettings(s);  // a failure is said on row 24, and nothing follows
}

// A prompt in WHITE; the colour comes back.
void prompt(Session& s, int row, int col, std::string_view text) {
  desk::ColorScope color(s, "WHITE");
  s.screen().say(row, col, text);
}

// Options 1 to 3: texts of 30 characters, stored trimmed.
void textSettings(Session& s, int top, int bottom, const char* title,
                  const std::vector<std::pair<const char*, const char*>>& prompts,
                  const char* picture = "") {
  Screen& sc = s.screen();
  optionBox(s, top, bottom, title);
  // The form's fields edit these values in place, and the result is read from here afterwards. The
  // room is therefore reserved before the first field is made: if the vector had to move its
  // contents while growing, the earlier fields would refer to freed memory.
  std::vector<Value> values;
  values.reserve(prompts.size());
  std::vector<EntryField> form;
  {
    desk::ColorScope color(s, "WHITE");
    int row = top + 1;
    for (const auto& [prompt, var] : prompts) {
      sc.say(row, 5, prompt);
      values.push_back(padded(s, var, 30));
      // The entry starts right after its label: "Enter Your Company Name: " has 25 characters, so
      // the entry is at column 30. The three address labels are padded to 18 characters each,
      // which lines their entries up at column 23.
      form.push_back(EntryField::over(var, row, 5 + static_cast<int>(std::string(prompt).size()),
                                      values.back(), picture));
      ++row;
    }
  }
  bool ok = readForm(s, form);
  // Nothing is stored until the form as a whole is accepted, so an abandoned address form changes
  // none of its three lines.
  if (ok)
    for (std::size_t i = 0; i < prompts.size(); ++i)
      desk::setVar(s, prompts[i].second, Value::str(desk::trimmed(values[i].asStr())));
  settle(s, ok);
}

// A Y/N setting.
void logicalSetting(Session& s, int top, int bottom, const char* title,
                    const std::vector<std::string>& lines, int row, const char* prompt, int colY,
                    int colN, const char* var, bool fallback) {
  optionBox(s, top, bottom, title);
  explain(s, top + 1, lines);
  // The answer is 1 for yes and 0 when the question is abandoned; another value counts as no. With
  // 0 the variable stays untouched and settle reads the settings back.
  int a = yesNo(s, row, prompt, colY, colN, desk::logVar(s, var, fallback));
  if (a != 0) desk::setVar(s, var, Value::logical(a == 1));
  settle(s, a != 0);
}

// Options 6 to 8: a directory of 50 characters (30 shown) with its validation.
bool locationSetting(Session& s, int top, int bottom, const char* title,
                     const std::vector<std::string>& lines, int row, const char* var,
                     std::function<bool(const std::string&)> valid) {
  optionBox(s, top, bottom, title);
  explain(s, top + 2, lines);
  prompt(s, row, 5, "Enter Location: ");
  Value v = padded(s, var, 50);
  std::vector<EntryField> form{EntryField::over(var, row, 21, v, "@S30")};
  // The check looks at v, which the entry edits, and trims it exactly as the later store does, so
  // the text that was checked is the text that is kept. Both v and valid are captured by
  // reference, which holds because they outlive readForm.
  form[0].valid = [&](EntryField&) { return valid(desk::trimmed(v.asStr())); };
  bool ok = readForm(s, form);
  if (ok) desk::setVar(s, var, Value::str(desk::trimmed(v.asStr())));
  settle(s, ok);
  return ok;
}

// The directory's name as a prefix: "C:\X\" for "C:\X" (the empty text stays empty).
std::string withSlash(std::string dir) {
  // A text ending in a colon gets no backslash: "C:" means the current directory of that drive,
  // while "C:\" would mean its root.
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/' && dir.back() != ':') dir += '\\';
  return dir;
}

bool holdsFile(Session& s, const std::string& dir, const char* file) {
  return s.files().isFile(withSlash(dir) + file);
}

// The current directory as a path, upper case, without the closing backslash.
std::string currentDirectory(Session& s) {
  // The length test in the loop below protects the root: "C:\" has three characters and keeps its
  // backslash, while "C:\VIRIVU\" loses the last one.
  std::string dir = syslib::CURDRIVE(s) + ":\\" + syslib::CURDIR(s);
  while (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
  // Upper case, because the phone log option compares this text character by character with the
  // directory typed there.
  return runtime::upper(dir);
}

// Edits the last reference number, which is a field of the REFER table and not a setting, so there
// is no settle here. The table is opened in the work area and closed again before the incident
// area is selected.
void referenceNumber(Session& s) {
  optionBox(s, 8, 12, "[ LAST REFERENCE NUMBER ]");
  data::selectArea(s, data::kAreaWork);
  const data::TableSpec* t = data::findTable("REFER");
  if (data::USE_NET(s, data::prefixOf(s, t->place) + t->fileName(), false, 12)) {
    explain(s, 9, {"Note, this option should be maintained by the System Manager!"});
    prompt(s, 11, 5, "Enter Last Reference Number: ");
    data::goTop(s);
    auto cur = data::fieldValue(s, "REFERENCE");
    // A field that is missing or not numeric is offered as 0. The width of 8 without decimals
    // matches the eight digits of the picture.
    Value v = Value::num(cur && cur->isNum() ? cur->asNum() : 0, 8, 0);
    std::vector<EntryField> form{EntryField::over("REFERENCE", 11, 34, v, "99999999")};
    // The end-of-file test keeps an empty table from being written to, as it has no current
    // record. The lock is requested after the typing is done, so the record is not held by this
    // lock while the operator thinks.
    if (readForm(s, form) && !data::eof(s)) {
      data::RecordLock lock(s);
      if (lock.held()) data::putField(s, "REFERENCE", v);
    }
    data::closeArea(s);
  }
  // Stands outside the test above, so the incident area is selected again even when REFER could
  // not be opened.
  data::selectArea(s, data::kAreaIncident);
}

void notesScreenSize(Session& s) {
  Screen& sc = s.screen();
  optionBox(s, 6, 14, "[ EDIT NOTES - SCREEN MODE: 25, 43 (EGA), or 50 (VGA) lines ]");
  int chosen = 0;
  {
    desk::ColorScope color(s, "WHITE");
    sc.say(11, 5, "Select Option ->");
    runtime::PickList list = listAt(11, 22, 13, 45);
    list.items = {"Normal: 25 lines", "EGA:    43 lines", "VGA:    50 lines"};
    int now = static_cast<int>(desk::numVar(s, "D_SMODE", 50));
    list.initial = now == 25 ? 1 : now == 43 ? 2 : 3;
    chosen = runtime::pickList(s, list);
  }
  // In the order of the list's lines, so pick 2 stores kModes[1], which is 43. A pick of 0 stores
  // nothing and makes settle read the settings back.
  static const int kModes[] = {25, 43, 50};
  if (chosen >= 1 && chosen <= 3) desk::setVar(s, "D_SMODE", Value::num(kModes[chosen - 1]));
  settle(s, chosen != 0);
}

// Option 16, with the default password of new users beside the exclusions: hidden,
// empty (an empty entry keeps it), and kept as a hash.
void newUserDefaults(Session& s) {
  optionBox(s, 10, 15, "[ DEFAULT EXCLUDED MAIN MENU OPTIONS (USED WITH PASSWORDS) ]");
  explain(s, 11, {"New users get these excluded options and this password."});
  prompt(s, 12, 5, "Enter the Default Password for New Users: ");
  prompt(s, 14, 5, "Enter the Default Excluded Main Menu Options: ");
  // Starts empty instead of showing what is stored, since D_NEWPASS holds a hash that cannot be
  // turned back into a password.
  Value typed;
  Value exclude = padded(s, "D_EXCLUDE", 20);
  std::vector<EntryField> form{passwordEntry(s, "D_NEWPASS", 12, 47, typed),
                               EntryField::over("D_EXCLUDE", 14, 51, exclude, "@!S15")};
  bool ok = readForm(s, form);
  if (ok) {
    desk::setVar(s, "D_EXCLUDE", Value::str(desk::trimmed(exclude.asStr())));
    if (!desk::trimmed(typed.asStr()).empty())
      desk::setVar(s, "D_NEWPASS", Value::str(data::hashPassword(typed.asStr())));
  }
  typed = Value::str("");
  settle(s, ok);
}

void printerPort(Session& s) {
  optionBox(s, 10, 12, "[ REPORT PRINTER PORT ]");
  prompt(s, 11, 5, "Enter Your Report Printer Port (1,2,3): ");
  Value v = Value::str(desk::PAD(desk::strVar(s, "D_PORT", "1"), 1));
  std::vector<EntryField> form{EntryField::over("D_PORT", 11, 45, v, "9")};
  // The picture lets one digit through; this check narrows it to 1, 2 or 3, so a blank, 0 or 4 to
  // 9 is refused.
  form[0].valid = [&](EntryField&) {
    std::string p = desk::trimmed(v.asStr());
    return p == "1" || p == "2" || p == "3";
  };
  bool ok = readForm(s, form);
  if (ok) desk::setVar(s, "D_PORT", Value::str(desk::trimmed(v.asStr())));
  settle(s, ok);
}

void globalPack(Session& s) {
  optionBox(s, 12, 22, "[ GLOBAL PACK & REINDEX ]", 10, 70);
  {
    desk::ColorScope color(s, "YELLOW");
    Screen& sc = s.screen();
    sc.say(14, 13, "This is the routine that PACKS all MORA SC databases,");
    sc.say(15, 13, "removing the records marked for deletion, and then");
    sc.say(16, 13, "rebuilds every index. Run it at least once a month.");
    sc.say(17, 13, "It needs EXCLUSIVE use of all databases: every other");
    sc.say(18, 13, "station must be out of the program.");
  }
  // Both questions must be answered with yes. A no or an abandoned question returns before a table
  // is touched.
  if (yesNo(s, 20, "Continue?  (Y/N)", 25, 27, false, 13) != 1) return;
  if (yesNo(s, 21, "Are You Sure?  (Y/N)", 29, 31, false, 13) != 1) return;
  // This station's own tables are closed first, because the pack needs exclusive use of the
  // databases and its own open areas would stand in the way.
  data::closeAll(s);
  data::BIGPACK(s);
}

void screenFonts(Session& s) {
  // Fonts need an adapter with a character generator (display code 3 or more): the
  // terminal has none, so the list is refused there.
  if (syslib::MONTYPE(s) < 3) {
    twoTones(s);
    return;
  }
  Screen& sc = s.screen();
  optionBox(s, 6, 21, "[ SCREEN FONTS ]", 1, 50);
  desk::ColorScope color(s, "WHITE");
  // The whole hint is written in white, then "Esc" is written again over its first three
  // characters in another colour.
  sc.say(13, 3, "Esc (Exit)");
  color.set("RBLINK");
  sc.say(13, 3, "Esc");
  color.set("WHITE");
  sc.say(8, 3, "Select Font ->");
  runtime::PickList list = listAt(8, 20, 20, 45);
  list.items.assign(std::begin(kFonts), std::end(kFonts));
  int font = static_cast<int>(desk::numVar(s, "D_FONT", 1));
  // A saved number outside the list, such as 0 or 19, opens the list on font 1.
  list.initial = font >= 1 && font <= 18 ? font : 1;
  // Every pick is applied and saved at once, and the list opens again on it so that fonts can be
  // tried one after another. Leaving with 0 therefore keeps the font picked last; there is no way
  // back to the first one except picking it.
  for (;;) {
    int chosen = runtime::pickList(s, list);
    if (chosen == 0) break;
    syslib::FFONTS(s, chosen);
    desk::setVar(s, "D_FONT", Value::num(chosen));
    if (!saveSettings(s)) break;  // said on row 24: the list closes
    list.initial = chosen;
  }
}

void credits(Session& s) {
  Screen& sc = s.screen();
  {
    desk::ColorScope color(s, "INVERSE1");
    sc.clear(6, 2, 23, 52);
    sc.box(6, 2, 23, 52, runtime::kFrameDouble, sc.attr());
    sc.say(6, 21, "[ CREDITS ]");
    static const char* const kLines[] = {
        "VIRIVU Help Desk, Version 4.00",
        "",
        "Support calls, PIN holders and customers,",
        "full-text fast find, notes and reports,",
        "for telephone support desks.",
        "",
        "Written for the support operators",
        "and their supervisor.",
        "",
        "Tables: dBASE III+ .DBF, .DBT and .NTX,",
        "shared between stations by locks.",
        "Passwords: Argon2id (libsodium).",
    };
    // The 12 lines take rows 8 to 19. The frame closes on row 23 and column 52, so there is room
    // for 15 lines of at most 47 characters.
    int row = 8;
    for (const char* l : kLines) sc.say(row++, 5, l);
  }
  desk::inkey(s, 99);
}

}  // namespace

// Runs one option by its number in kOptions. A number without a case does nothing except reach the
// key push at the end, as the other cases do when they finish normally.
void PCONFIG1(Session& s, int option) {
  desk::Window w(s);
  switch (option) {
    case 1:
      textSettings(s, 10, 12, "[ COMPANY NAME ]", {{"Enter Your Company Name: ", "D_NAME"}});
      break;
    case 2:
      textSettings(s, 11, 15, "[ COMPANY ADDRESS ]",
                   {{"  Address Line 1: ", "D_ADDR1"},
                    {"  Address Line 2: ", "D_ADDR2"},
                    {"City, State  ZIP: ", "D_CITY"}});
      break;
    case 3:
      textSettings(s, 10, 12, "[ COMPANY TELEPHONE ]", {{"Enter Your Company Telephone: ", "D_TELE"}},
                   "@S30");
      break;
    case 4: referenceNumber(s); break;
    case 5:
      logicalSetting(s, 6, 13, "[ ALLOW CUSTOMER ADD ]",
                     {"Adding customer records from the customer browse is not",
                      "recommended when other programs of the installation maintain",
                      "the customer file.  Adding is allowed by default."},
                     12, "Do you want to add customer records? (Y/N)", 43, 45, "D_ADDCUST", true);
      break;
    case 6:
      locationSetting(s, 3, 12, "[ CUSTOMER DATABASE LOCATION/DIRECTORY ]",
                      {"Enter the directory of the customer database, CUSTOMER.DBF.",
                       "Be sure to include the rightmost slash, ie:  C:\\MORAAR\\",
                       "The drive is optional.  Leave it empty for the current directory."},
                      11, "D_CUSLOC", [&s](const std::string& dir) {
                        // The empty text is accepted as the current directory. Any other directory
                        // must already hold CUSTOMER.DBF, so a mistyped path is refused in the
                        // form and never reaches D_CUSLOC.
                        return dir.empty() || holdsFile(s, dir, "CUSTOMER.DBF");
                      });
      break;
    case 7:
      locationSetting(s, 3, 14, "[ 'RAW' PHONE LOG DATABASE LOCATION/DIRECTORY ]",
                      {"The directory where the phone system leaves its call files.", "It can not",
                       "be the same directory as MORA SC!",
                       "Default is current directory + '\\LOG',   ie: \\VIRIVU\\LOG\\"},
                      12, "D_LOGLOC", [&s](const std::string& dir) {
                        // Brings the typed text into the form that currentDirectory returns: with
                        // "C:\VIRIVU" as current directory, "c:\virivu\" becomes "C:\VIRIVU" and
                        // is refused. An empty entry differs from that path and passes.
                        std::string d = runtime::upper(dir);
                        while (d.size() > 3 && d.back() == '\\') d.pop_back();
                        return d != currentDirectory(s);
                      });
      break;
    case 8: {
      bool ok = locationSetting(s, 3, 12, "[ CURRENT DIRECTORY DATABASE LOCATION ]",
                                {"The directory of all the desk's databases.",
                                 "Be sure to include the rightmost slash, ie:  C:\\VIRIVU\\"},
                                11, "D_DBLOC", [&s](const std::string& dir) {
                                  // Either of the two files is enough to accept the directory; the
                                  // empty text passes without a look at the disk.
                                  return dir.empty() || holdsFile(s, dir, "VIRIVU.EXE") ||
                                         holdsFile(s, dir, "CALLOG.CFG");
                                });
      // The start directory's file too: start-up reads its settings there.
      if (ok && !desk::strVar(s, "D_DBLOC").empty()) {
        // By now locationSetting has already saved through settle; this is a second write under
        // the plain configuration name. A failure here is reported on row 24 and does not undo the
        // first save.
        std::string problem;
        if (!desk::saveConfig(s, desk::kConfigFile, &problem)) desk::LINE24(s, problem);
      }
      break;
    }
    case 9: CAT1BROW(s); break;
    case 10: CAT2BROW(s); break;
    case 11: RESBROW(s); break;
    case 12: editSerialCodes(s); break;
    case 13: notesScreenSize(s); break;
    case 14: assignPinBlocks(s); break;
    case 15: LOGBROW(s); break;
    case 16: newUserDefaults(s); break;
    case 17:
      logicalSetting(s, 7, 12, "[ USE PASSWORDS ]",
                     {"With passwords each operator logs in at the start of the desk.",
                      "The default is to deactivate the passwords..."},
                     11, "Use Passwords?  (Y/N)", 22, 24, "D_PASSWORD", false);
      break;
    case 18: PASSWORDS(s); break;
    case 19: globalPack(s); break;
    case 20:
      // When the action reports that it did not run, the tones are the operator's answer, since no
      // screen opens.
      if (!desk::runAction(s, "MISC")) twoTones(s);
      break;
    case 21: screenFonts(s); break;
    case 22: systemPage(s); break;
    case 23: printerPort(s); break;
    case 24:
      logicalSetting(s, 6, 13, "[ AUTOMATIC DAILY INDEXING ]",
                     {"Rebuild every index at the first start of each day."}, 11,
                     "Recreate all MORA SC Indexes?  (Y/N)", 37, 39, "D_AINDEX", true);
      break;
    case 25:
      logicalSetting(s, 6, 12, "[ COLOR MONITOR ]", {"The default is color, low intensity"}, 11,
                     "Do you have a color monitor? (Y/N)", 35, 37, "D_COLOR", true);
      break;
    case 26:
      logicalSetting(s, 7, 12, "[ COLOR INTENSITY ]",
                     {"Intensity is only applicable with color set to  Y."}, 11,
                     "Set Color Intensity On?  (Y/N)", 31, 33, "D_INTEN", true);
      break;
    case 27: credits(s); break;
    default: break;
  }
  // Queues a Down key for the option list, which opens on the option just run: after option 4 the
  // bar moves on to 5.
  s.keyboard().push(std::vector<int>{key::kDown});
}

void CONFIG(Session& s) {
  runtime::ProcGuard chain(s, "CONFIG", 0);
  // Read again before the list is shown, so the forms start from the saved settings and not from
  // values this station may have held for a while.
  reloadSettings(s);
  desk::Window w(s);
  Screen& sc = s.screen();
  // The option chosen last, where the list opens the next time (per station).
  struct LastOption {
    int chosen = 1;
  };
  // A reference into the session's state, not a copy: assigning to it below is what makes the list
  // open on the same option in a later call.
  int& chosen = runtime::appStateOf<LastOption>(s, "supervisor.options").chosen;
  // The frame, titles and list are drawn anew on each round, because the option that ran may have
  // drawn over them.
  for (;;) {
    w.color("BLUE");
    sc.clear(1, 0, 24, 25);
    sc.box(1, 0, 24, 25, runtime::kFrameDouble, sc.attr());
    // One end piece on each side and 24 dashes make 26 characters, columns 0 to 25, so the ends
    // fall on the frame's sides.
    std::string divider = "\xC7" + std::string(24, '\xC4') + "\xB6";  // ╟───╢
    sc.say(3, 0, divider);
    sc.say(22, 0, divider);
    w.color("INVERSE2");
    sc.say(2, 1, "   SUPERVISOR OPTIONS   ");
    w.color("INVERSE1");
    sc.say(23, 1, "     Select Option      ");
    w.color("WHITE");
    runtime::PickList list = listAt(4, 2, 21, 23);
    // The list spans columns 2 to 23, and padding to 22 characters fills that width.
    for (const char* o : kOptions) list.items.push_back(desk::PAD(o, 22));
    list.initial = chosen;
    // Rows 4 to 21 show 18 options, numbered 0 to 17. Option 10 opens on row 9; option 25 would
    // need row 24 and is put on the last row, 17, with the list scrolled.
    list.initialRow = chosen - 1 < 17 ? chosen - 1 : 17;
    int pick = runtime::pickList(s, list);
    if (pick == 0) break;
    // Noted before the option runs, so it is remembered even if the option is left by an
    // exception.
    chosen = pick;
    PCONFIG1(s, pick);
  }
  // Leaves the session with records marked for deletion hidden, whatever the setting was on entry;
  // the earlier value is not kept.
  s.set().deleted = true;
}

}  // namespace virivu::supervisor
