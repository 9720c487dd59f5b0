/*
 * Shows text reports on screen and manages the .TXT files they are written to. VIEWRPT asks for a
 * name or offers a file list, from which a file can be viewed, erased or printed. VIEWFILE loads a
 * whole file into a ViewState, and its key loop changes only that state before SHOWLINS draws it
 * afresh. Lines are counted from 0 and columns from 1 in that state, which matters in each
 * calculation with top and offset.
 */
#include "reports/viewer.h"

#include <algorithm>
#include <cstdio>

#include "data/workarea_ops.h"
#include "desk/line24.h"
#include "desk/screen_text.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "reports/big_text.h"
#include "reports/output.h"
#include "runtime/files/files.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/table/db_api.h"
#include "runtime/ui/entry_field.h"
#include "runtime/ui/form_reader.h"
#include "runtime/ui/pick_list.h"
#include "runtime/value/date.h"
#include "runtime/value/format.h"
#include "runtime/value/text.h"

namespace virivu::reports {

using runtime::Value;
namespace key = runtime::key;

namespace {

constexpr int kAltP = 281;

// Formats with default settings and not the session's, so the desk's number settings do not change
// the result. With the picture "9,999,999" the number 1234567 reads 1,234,567.
std::string grouped(std::uint64_t n, const char* picture) {
  return runtime::transform(Value::num(static_cast<double>(n)), picture, runtime::Settings{});
}

}  // namespace

// Looks forward only, without wrapping to the start, and compares upper and lower case as they
// are. On a hit that line becomes the top one. Without a hit, or with empty text, the state stays
// as it was.
bool findNext(ViewState& v, int from, std::string_view text) {
  if (text.empty()) return false;
  for (int i = std::max(from, 0); i < static_cast<int>(v.lines.size()); ++i)
    if (v.lines[static_cast<std::size_t>(i)].find(text) != std::string::npos) {
      v.top = i;
      return true;
    }
  return false;
}

void SHOWLINS(Session& s, const ViewState& v) {
  runtime::Screen& scr = s.screen();
  {
    desk::ColorScope c(s, "INVERSE2");
    std::string name = runtime::upper(v.name);
    // Keeps what follows the last slash, backslash or colon, so C:\OUT\USAGE.TXT is shown as
    // USAGE.TXT.
    std::size_t slash = name.find_last_of("\\/:");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    scr.say(0, 0, desk::PAD(" MORA Report Viewer     Report: " + desk::PAD(name, 12), 80));
    // Written over the padded heading, so it has to come after it.
    scr.say(0, 66, "Line: " + std::to_string(v.top + 1));
  }
  // Rows 1 to 23 are all written, with blanks past the end of the file, so nothing of the previous
  // page remains. At offset 21 a row shows columns 21 to 99 of its line.
  for (int r = 0; r < 23; ++r) {
    std::size_t i = static_cast<std::size_t>(v.top + r);
    std::string t = i < v.lines.size() ? v.lines[i] : std::string();
    std::size_t off = static_cast<std::size_t>(v.offset - 1);
    t = off < t.size() ? t.substr(off, 79) : std::string();
    scr.say(r + 1, 0, desk::PAD(t, 80));
  }
  scr.say(24, 0,
          desk::PAD("Esc (Exit)   F1 (Help)  Alt F (Search)   Alt R (Repeat Search)  (" +
                        runtime::trimmed(grouped(v.size, "9,999,999")) + ")",
                    80));
}

bool VIEWFILE(Session& s, std::string_view name) {
  runtime::ProcGuard pg(s, "VIEWFILE");
  {
    desk::ColorScope c(s, "RBLINK");
    desk::say24(s, "Standby");
  }
  auto bytes = readWholeFile(s, name);
  // An empty file counts as a failure too, so from here on there is at least one line.
  if (!bytes || bytes->empty()) {
    desk::TTONE(s, 2323, 1);
    desk::LINE24(s, "Having Problem Loading This File!");
    return false;
  }
  desk::say24(s,
              "While I Load This File!      Size:" + grouped(bytes->size(), "999,999,999") + " Bytes");
  ViewState v;
  v.name = std::string(name);
  v.size = bytes->size();
  // Cuts the text at each line feed and drops a carriage return before it. A last line without a
  // line feed is kept, and a closing one adds no empty line: "A\r\nB\n" gives the two lines A and
  // B.
  std::size_t a = 0;
  while (a < bytes->size()) {
    std::size_t b = bytes->find('\n', a);
    if (b == std::string::npos) b = bytes->size();
    std::string line = bytes->substr(a, b - a);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Form feeds are page breaks for a printer and have no place in a screen line.
    std::erase(line, '\f');
    if (line.size() > 160) line.resize(160);  // the viewer's line width
    v.lines.push_back(std::move(line));
    a = b + 1;
  }
  desk::Window w(s);
  const int last = static_cast<int>(v.lines.size()) - 1;
  for (;;) {
    SHOWLINS(s, v);
    int k = s.keyboard().wait();
    if (k == key::kEsc) break;
    switch (k) {
      case key::kRight:
        // Steps through 1, 21, 41, 61 and 81 and stops there, in keeping with the 160 characters
        // kept of a line.
        if (v.offset < 81) v.offset += 20;
        break;
      case key::kLeft: v.offset = std::max(1, v.offset - 20); break;
      case key::kHome: v.top = 0; break;
      // Leaves the last 22 lines on the page and one blank row below them: with 100 lines, top
      // becomes 78.
      case key::kEnd: v.top = std::max(0, last - 21); break;
      // Moves 22 lines where 23 are shown, so one line of the old page stays in sight. The last
      // line may become the top one.
      case key::kPgDn: v.top = std::min(std::max(last, 0), v.top + 22); break;
      case key::kPgUp: v.top = std::max(0, v.top - 22); break;
      case key::kDown:
        if (v.top < last) ++v.top;
        break;
      case key::kUp:
        if (v.top > 0) --v.top;
        break;
      case key::kAltF: {
        desk::Window box(s, 13, 20, 15, 60);
        runtime::Screen& scr = s.screen();
        scr.box(13, 20, 15, 60, runtime::kFrameDouble, scr.attr());
        scr.clear(14, 21, 14, 59);
        scr.say(14, 22, "Enter Search String: ");
        Value t = Value::str(std::string(15, ' '));
        std::vector<runtime::EntryField> f;
        f.push_back(runtime::EntryField::over("SEARCH", 14, 43, t, ""));
        runtime::readModal(s, f);
        // Esc keeps the earlier search text, so Alt R still repeats that one.
        if (s.keyboard().lastKey() == key::kEsc) break;
        // Only blanks at the end are cut, as they come from the entry's padding. Leading blanks
        // are part of the search.
        v.search = runtime::rtrimmed(t.asStr());
        [[fallthrough]];
      }
      case key::kAltR:
        // Starts below the top line, which is where the last hit was placed, so each repeat moves
        // on to the next line with the text.
        if (!v.search.empty() && !findNext(v, v.top + 1, v.search))
          desk::LINE24(s, v.search + " could not be found!", "RBLINK", 5);
        break;
      default: break;
    }
  }
  return true;
}

// Closes every open table before anything else, so a caller cannot count on its work areas
// afterwards.
void VIEWRPT(Session& s) {
  runtime::ProcGuard pg(s, "VIEWRPT");
  runtime::DBCLOSEALL(s);
  desk::Window w(s);
  runtime::Screen& scr = s.screen();
  {
    desk::ColorScope c(s, "BLUE");
    scr.clear(1, 0, 14, 79);
    scr.box(1, 0, 14, 79, runtime::kFrameDouble, scr.attr());
    c.set("INVERSE2");
    desk::CENTER1(s, "\xDD View Reports Onscreen \xDE", 1);
    c.set("MAGENTA");
    bigText(s, 2, 15, "VIEWREPORT");
    c.set("YELLOW");
    scr.say(8, 2, "Use this option to view (and optionally print) any report written to disk.");
    scr.say(9, 2, "Press Enter/Return on an empty prompt to display all files with the");
    scr.say(10, 2, "extension of '.TXT'.");
    scr.say(11, 2, "No limit on file size, but a large file/report takes longer to 'load'...");
  }
  scr.say(13, 2, "Enter Report File Name to View On Screen: ");
  Value name = Value::str(std::string(80, ' '));
  std::vector<runtime::EntryField> f;
  f.push_back(runtime::EntryField::over("VNAME", 13, 44, name, "@S20"));
  runtime::readModal(s, f);
  if (s.keyboard().lastKey() == key::kEsc) return;
  std::string n = runtime::trimmed(name.asStr());
  // A name that does not exist is treated like an empty prompt and leads to the file list.
  if (!n.empty() && s.files().isFile(n)) {
    VIEWFILE(s, n);
    return;
  }
  // The directory is read again in each round, so an erased file is gone from the next list.
  // Leaving the list, or having no files left, ends the loop.
  for (;;) {
    auto files = s.files().list("*.txt");
    if (!files || files->empty()) {
      desk::TTONE(s, 2422, 1);
      desk::LINE24(s, "No .TXT files to edit!    Go print a report to disk first!", "MBLINK", 3);
      return;
    }
    std::vector<runtime::FileInfo> list = *files;
    // Frame, heading and one row for each file, at most down to row 23: three files give 12, with
    // the entries in rows 9 to 11. From 14 files on the list has to scroll.
    int bottom = std::min(23, 7 + static_cast<int>(list.size()) + 2);
    desk::Window lw(s, 7, 10, bottom, 50);
    scr.box(7, 10, bottom, 50, runtime::kFrameDouble, scr.attr());
    scr.say(8, 11, "  File Name          Size    Date Used ");
    desk::say24(s, "Esc (Exit/Abort)   F1 (Help)   Enter/Return (View)   Alt P (Print)");
    runtime::PickList pl;
    pl.top = 9;
    pl.left = 11;
    pl.bottom = bottom - 1;
    pl.right = 49;
    for (const auto& fi : list) {
      char size[16];
      // Right-aligned in 10 places so the sizes line up under each other.
      std::snprintf(size, sizeof size, "%10llu", static_cast<unsigned long long>(fi.size));
      pl.items.push_back(desk::PAD(fi.name, 12) + "  \xB3 " + size + " \xB3 " +
                         runtime::dateToText(fi.date, s.set().century));
    }
    // PFILE: the list's user function.
    int action = 0, chosen = 0;
    // Ends the list on a key that has a meaning here and notes the key and the entry for the code
    // below. Other keys leave the list running.
    pl.userFunc = [&](int mode, int item, int) {
      if (mode != runtime::kPickKey) return int(runtime::kPickContinue);
      int k = s.keyboard().lastKey();
      if (k == key::kEsc) return int(runtime::kPickAbort);
      if (k == key::kEnter || k == key::kDel || k == key::kCtrlU || k == kAltP) {
        action = k;
        chosen = item;
        return int(runtime::kPickSelect);
      }
      return int(runtime::kPickContinue);
    };
    int c = runtime::pickList(s, pl);
    // Entries count from 1, so 0 means that no file was chosen.
    if (c == 0 || chosen == 0) return;
    const std::string file = list[static_cast<std::size_t>(chosen - 1)].name;
    if (action == key::kEnter) {
      VIEWFILE(s, file);
    } else if (action == key::kDel || action == key::kCtrlU) {
      desk::TTONE(s, 2333, 1);
      (void)s.files().remove(file);
    } else if (action == kAltP) {
      auto bytes = readWholeFile(s, file);
      // The file is read before the printer is set up, so an unreadable one never starts a print
      // job. closePrinter belongs to a SETPRNT that succeeded.
      if (bytes && SETPRNT(s, std::to_string(reportPort(s)))) {
        printerWrite(s, *bytes);
        closePrinter(s);
      }
    }
  }
}

}  // namespace virivu::reports
