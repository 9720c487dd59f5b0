// The file tools of the database tool menu, on files of the current directory:
// erase a file, run an operating-system command, edit a text file, type a file.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "data/file_funcs.h"
#include "dbtools/dbtools.h"
#include "dbtools/tool_common.h"
#include "desk/desk.h"
#include "desk/line24.h"
#include "desk/screen_text.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "runtime/files/file.h"
#include "runtime/files/files.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/term/command.h"
#include "runtime/ui/form_reader.h"
#include "runtime/ui/memo_edit.h"
#include "runtime/ui/menu.h"
#include "runtime/value/text.h"
#include "syslib/dos_files.h"

namespace virivu::dbtools {

using runtime::trimmed;
using runtime::upper;
namespace key = runtime::key;

namespace {

constexpr const char* kListHint =
    "Press Enter/Return on an empty field to get a current directory listing.";
// Compared with the size FILESZ gives; EDITOR goes back without opening a larger file.
constexpr double kEditorLimit = 32000;

// The box of the file tools' name entry; WHITE is left set for the prompt.
void fileBox(Session& s, const char* title) {
  runtime::Screen& sc = s.screen();
  desk::useColor(s, "BLUE");
  sc.clear(15, 1, 18, 78);
  sc.box(15, 1, 18, 78, runtime::kFrameSingle, sc.attr());
  if (title) {
    desk::useColor(s, "INVERSE");
    desk::CENTER1(s, title, 15);
  }
  desk::useColor(s, "YELLOW");
  sc.say(17, 3, kListHint);
  desk::useColor(s, "WHITE");
}

// The file name typed at (16,3) after the prompt, or picked from the current
// directory when the entry is empty. nullopt after Esc (in the field or the picker).
std::optional<std::string> askFile(Session& s, const std::string& prompt, const char* picture,
                                   PickKind kind) {
  s.screen().say(16, 3, prompt);
  Value name = blanks(70);
  // The field starts right behind the prompt: a prompt of 21 characters puts it at column 24. The
  // picture limits the part shown, so a long prompt needs a smaller width to stay inside the
  // frame.
  if (!readOne(s, 16, 3 + static_cast<int>(prompt.size()), name, picture)) return std::nullopt;
  std::string file = trimmedText(name);
  if (!file.empty()) return file;
  std::optional<std::string> row = pickFileRow(s, "*.*", kind);
  if (!row) return std::nullopt;
  // The first 12 characters of a picker row hold the file name, enough for eight, a dot and three;
  // the padding is trimmed off.
  return trimmed(row->substr(0, 12));
}

// Reads a whole (small) file as text; "" when it cannot be read.
std::string readWhole(Session& s, const std::string& name) {
  auto f = s.files().open(name, runtime::Access::Read, runtime::Share::None);
  // A file that cannot be opened gives the same empty text as an empty file, so a caller that must
  // tell them apart has to test beforehand.
  if (!f) return {};
  auto size = f->size();
  if (!size) return {};
  std::string bytes(static_cast<std::size_t>(*size), '\0');
  auto got = f->readAt(0, bytes.data(), bytes.size());
  // Cut to the count really read, so a short read leaves no zero bytes at the end.
  bytes.resize(got ? *got : 0);
  return bytes;
}

// The teletype of the type tool: text written where the last piece ended, line ends
// taken as they come, the screen scrolled at its foot.
class Teletype {
 public:
  explicit Teletype(Session& s) : s_(s) {}
  // Row and column carry over from call to call, so a line split between two pieces joins up on
  // the screen.
  void write(const std::string& text) {
    runtime::Screen& sc = s_.screen();
    for (char c : text) {
      if (c == '\r') {
        // A carriage return only goes back to column 0; the line feed moves down and also resets
        // the column. Text with bare line feeds therefore shows the same as text with both.
        col_ = 0;
      } else if (c == '\n') {
        newline();
      } else if (c == '\t') {
        // A tab writes at least one space and stops at the next multiple of 8: from column 3 to 8,
        // from column 8 to 16.
        do put(' ');
        while (col_ % 8 != 0);
      } else if (c == '\x1A') {
        // The DOS end-of-file character is skipped, not shown, and does not end the text.
        continue;
      } else {
        put(c);
      }
    }
    // After a full row col_ stands one past the last column, so the cursor is held at the edge.
    sc.setCursor(row_, std::min(col_, sc.maxCol()));
  }
  void newline() {
    col_ = 0;
    if (row_ < bottom()) {
      ++row_;
    } else {
      s_.screen().scroll(0, 0, bottom(), s_.screen().maxCol(), 1);
    }
  }

 private:
  int bottom() const { return 24; }
  void put(char c) {
    // The wrap waits for the next character. A line that exactly fills the row and then ends moves
    // down one row, not two.
    if (col_ > s_.screen().maxCol()) newline();
    s_.screen().say(row_, col_, std::string(1, c));
    ++col_;
  }
  Session& s_;
  int row_ = 0, col_ = 0;
};

}  // namespace

void F_ERASE(Session& s) {
  runtime::ProcGuard chain(s, "F_ERASE");
  fileBox(s, nullptr);
  std::optional<std::string> file = askFile(s, "Enter file to ERASE: ", "@S45", PickKind::Erase);
  if (!file) return;
  // A name that is no existing file ends the tool quietly; otherwise the file is removed without a
  // further question here.
  if (!s.files().isFile(*file)) return;
  // Erase gives no message either way.
  (void)s.files().remove(*file);
}

void FRUN(Session& s) {
  runtime::ProcGuard chain(s, "FRUN");
  desk::ColorScope colour(s);
  runtime::Screen& sc = s.screen();
  colour.set("BLUE");
  sc.clear(12, 1, 14, 78);
  sc.box(12, 1, 14, 78, runtime::kFrameSingle, sc.attr());
  colour.set("WHITE");
  sc.say(13, 3, "RUN ");
  Value line = blanks(66);
  if (!readOne(s, 13, 7, line, "")) return;
  const std::string command = trimmedText(line);
  if (command.empty()) return;
  desk::Window whole(s);
  sc.clearAll();
  s.set().cursor = true;
  const bool pause = upper(command).rfind("COMMAND", 0) != 0;
  if (pause) colour.set("RBLINK");
  runtime::runCommandLine(s, command, pause ? desk::PRESSKEY() : std::string(), 45);
  s.set().cursor = false;
}

void EDITOR(Session& s) {
  runtime::ProcGuard chain(s, "EDITOR");
  desk::ColorScope colour(s);
  runtime::Screen& sc = s.screen();
  fileBox(s, nullptr);
  std::optional<std::string> file = askFile(s, "Enter the TEXT File to EDIT: ", "@S45", PickKind::Edit);
  if (!file) return;
  const double size = data::FILESZ(s, *file);
  if (size > kEditorLimit) return;
  colour.set("BLUE");
  sc.clearAll();
  sc.box(1, 0, 23, 79, runtime::kFrameSingle, sc.attr());
  colour.set("INVERSE");
  desk::CENTER1(s, "[ SIMPLE EDITOR - " + *file + " ]", 1);
  s.set().cursor = true;
  colour.set("GREEN");
  sc.say(24, 0, "Esc (ABORT)    Ctrl W (SAVE)    F1 (HELP)    F2 (IMPORT)");
  colour.set("WBLINK");
  sc.say(24, 15, "Ctrl W");
  colour.set("GREEN");
  sc.say(0, 0, "Initial Size: " + desk::numText(size));
  colour.set("WHITE");
  runtime::Keyboard& kb = s.keyboard();
  kb.setKey(key::kF2, [](Session& ss, const runtime::HotKeyCall&) { desk::runAction(ss, "FIMPORT"); });
  const std::string text = readWhole(s, *file);
  runtime::MemoEdit m;
  m.top = 2;
  m.left = 1;
  m.bottom = 22;
  m.right = 78;
  m.lineLength = 254;
  m.tabSize = 3;
  m.userFunc = [&s](int mode, int line, int col) { return FILE_UDF(s, mode, line, col); };
  runtime::MemoResult r = runtime::memoEdit(s, text, m);
  // The editor's result goes back to the file (after Esc, the text as it was read);
  // an unchanged text leaves the file alone.
  if (r.text != text) {
    auto out = s.files().create(*file, runtime::Share::None);
    if (!out || !out->writeAt(0, r.text) || !out->sync())
      desk::LINE24(s, "Cannot write " + *file, "RBLINK", 3);
  }
  kb.clearKey(key::kF2);
  s.set().cursor = false;
}

void FTYPEIT(Session& s) {
  runtime::ProcGuard chain(s, "FTYPEIT");
  runtime::Screen& sc = s.screen();
  desk::ColorScope colour(s);
  runtime::Keyboard& kb = s.keyboard();
  fileBox(s, "[ TYPE TO SCREEN OR PRINTER ]");
  kb.push(std::vector<int>{});
  std::optional<std::string> file =
      askFile(s, "Enter the ASCII/TEXT file to TYPE: ", "@S36", PickKind::Type);
  if (!file) return;
  if (!s.files().isFile(*file)) return;
  desk::clearRow24(s);
  colour.set("BLUE");
  sc.clear(7, 1, 9, 78);
  sc.box(7, 1, 9, 78, runtime::kFrameSingle, sc.attr());
  colour.set("WHITE");
  sc.say(8, 7, "TYPE TO: ");
  int choice = 1;
  const int where = runtime::lightBarMenu(s,
                                          {{8, 17, "SCREEN", " TYPE FILE/TEXT TO SCREEN "},
                                           {8, 25, "PRINTER", " TYPE (PRINT) TO PRINTER "},
                                           {8, 34, "ABORT", " ABORT/RETURN TO MISC MENU "}},
                                          choice, runtime::HotKeyCall{"FTYPEIT", 0, "WHERE"});
  if (where == 0 || where == 3) return;
  if (where == 2) {
    // The file goes to the report printer as the bytes it holds.
    auto d = openReportPrinter(s);
    if (!d) return;
    const std::string bytes = readWhole(s, *file);
    if (!d->write(bytes) || !d->close()) desk::LINE24(s, " The file could not be printed whole");
    return;
  }
  sc.clearAll();
  runtime::killRead(s);
  runtime::formReader(s).killed = false;
  const int h = syslib::FOPEN(s, *file, 0);
  if (h < 0) {
    desk::TTONE(s, 2323, 3);
    return;
  }
  Teletype tty(s);
  int delay = 0;
  while (syslib::FERROR(s) == 0) {
    const std::string piece = syslib::FREADSTR(s, h, 20);
    tty.write(piece);
    if (piece.size() < 20 || syslib::FERROR(s) != 0) break;
    const int k = kb.poll();
    if (k == key::kEsc) break;
    if (k == key::kEnter) {
      kb.wait(30);
      if (delay < 2000) delay += 100;
    } else if (k != 0) {
      kb.wait(30);
    }
    // The pause between pieces: a small fixed time per step.
    if (delay > 0) std::this_thread::sleep_for(std::chrono::microseconds(delay * 5));
  }
  syslib::FCLOSE(s, h);
  tty.newline();
  colour.set("RBLINK");
  tty.write(desk::PRESSKEY());
  desk::TTONE(s, 244, 1);
  desk::TTONE(s, 64, 1);
  desk::inkey(s, 99);
}

}  // namespace virivu::dbtools
