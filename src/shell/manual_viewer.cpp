#include "shell/manual_viewer.h"

#include <algorithm>
#include <cctype>

#include "desk/line24.h"
#include "desk/screen_text.h"
#include "desk/window.h"
#include "runtime/files/files.h"
#include "runtime/keys/key_codes.h"
#include "runtime/screen/screen.h"
#include "runtime/ui/form_reader.h"
#include "runtime/ui/pick_list.h"
#include "runtime/value/text.h"

namespace virivu::shell {
using runtime::rtrimmed;
using runtime::trimmed;
using runtime::upper;
using namespace desk;

using namespace runtime;

namespace {

constexpr std::size_t kContentsRead = 12000;
constexpr std::size_t kMaxChapters = 159;
const char* const kTopLine = " Esc (Exit)   F1 (Help)   F5 (Find)   PgUp/PgDn";
const char* const kDots = ".... ";

std::string readBlock(const File& f, std::uint64_t off, std::size_t n) {
  std::string b(n, '\0');
  auto r = f.readAt(off, b.data(), n);
  b.resize(r ? r.value() : 0);
  return b;
}

// Prints text at the cursor as the console does: CR, LF, tabs as 8 blanks, a line
// that reaches column 80 continues on the next, the screen scrolls up at the bottom.
void consoleOut(Screen& sc, std::string_view text, std::uint8_t attr) {
  int r = sc.row(), c = sc.col();
  auto newline = [&] {
    c = 0;
    if (++r > sc.maxRow()) {
      sc.scroll(0, 0, sc.maxRow(), sc.maxCol(), 1);
      r = sc.maxRow();
    }
  };
  auto put = [&](char ch) {
    if (c > sc.maxCol()) newline();
    sc.put(r, c++, std::string_view(&ch, 1), attr);
  };
  for (char ch : text) {
    if (ch == '\r') c = 0;
    else if (ch == '\n') newline();
    else if (ch == '\t')
      for (int i = 0; i < 8; ++i) put(' ');
    else if (ch == 0x1A) continue;  // an end-of-file mark is not shown
    else put(ch);
  }
  sc.setCursor(r, c);
}

// Puts the cursor back where it stood when the scope ends (unless told not to).
struct CursorBack {
  Screen& scr;
  int r, c;
  bool on = true;
  ~CursorBack() {
    if (on) scr.setCursor(r, c);
  }
};

struct Viewer {
  Session& s;
  const File& f;
  std::uint64_t size;
  std::uint64_t pos = 0;
  bool found = false;  // the last find showed the block it found

  Screen& sc() { return s.screen(); }
  void topLine() {
    int r = sc().row(), c = sc().col();
    {
      ColorScope color(s, "INVERSE1");
      sc().say(0, 0, PAD(kTopLine, 80));
    }
    sc().setCursor(r, c);
  }
  void clear() {
    sc().clearAll();
    sc().setCursor(1, 0);
  }
  // Prints the next block; false when it was not a full one.
  bool printNext() {
    std::string b = readBlock(f, pos, kDocBlock);
    pos += b.size();
    consoleOut(sc(), b, sc().attr());
    return b.size() == kDocBlock;
  }
  void printUntilRow(int row) {
    while (printNext() && sc().row() < row) topLine();
    topLine();
  }
  void keySummary();
  // The find dialog; false when the operator left the viewer from it.
  bool find();
  void showAt(std::uint64_t at) {
    // The block starts with the line that holds the text found.
    std::uint64_t start = at;
    std::string back =
        readBlock(f, at > 160 ? at - 160 : 0, static_cast<std::size_t>(at > 160 ? 160 : at));
    auto nl = back.rfind('\n');
    if (nl != std::string::npos) start = at - (back.size() - nl - 1);
    else if (at <= 160) start = 0;
    clear();
    topLine();
    pos = start;
    printNext();
    topLine();
    found = true;
  }
};

void Viewer::keySummary() {
  Screen& scr = sc();
  // The next block goes on where the last one left the cursor, not where the
  // summary's prompt did.
  CursorBack cursor{scr, scr.row(), scr.col()};
  Window w(s, 6, 2, 22, 77);
  w.color("INVERSE1");
  scr.clear(6, 2, 22, 77);
  scr.box(6, 2, 22, 77, kFrameDouble, scr.attr());
  const std::string module = trimmed(strVar(s, "D_MODULE"));
  const std::string lines[] = {
      "While viewing the document for " + module + " the keyboard is configured",
      "as followed:",
      "",
      "Esc        Exit",
      "F5         Find a string. This search is not case sensitive",
      "           Examples:",
      "                     PAGE: 50",
      "                     INTRODUCTION",
      "                     REPORTS",
      "Home       Return to the beginning of the document",
      "End        Go to the bottom of the document",
      "PgUp       Page up ",
      "Any other key moves acts like PgDn (page down)"};
  int r = 7;
  for (const std::string& l : lines) scr.say(r++, 5, l);
  CENTER1(s, PRESSKEY(), 21);
  inkey(s, 30);
}

bool Viewer::find() {
  Screen& scr = sc();
  CursorBack cursorBack{scr, scr.row(), scr.col()};
  std::string area = scr.save(3, 0, 21, 79);
  const std::uint64_t remembered = pos;
  std::string text;
  {
    ColorScope color(s, "BLUE");
    scr.clear(3, 7, 21, 72);
    scr.box(3, 7, 21, 72, kFrameSingle, scr.attr());
    CENTER1(s, "[ Select Chapter or Find A String ]", 3);
    HelpCallState& st = helpCallState(s);
    if (!st.contentsBuilt) {
      scr.say(4, 9, "Standby!");
      scr.flush();
      st.contents = manualChapters(f);
      st.contentsBuilt = true;
    }
    PickList list;
    list.top = 4;
    list.left = 9;
    list.bottom = 20;
    list.right = 70;
    list.items.push_back("Find Any String: ");
    for (const std::string& c : st.contents) list.items.push_back(c);
    color.set("WHITE");
    int chosen = pickList(s, list);
    if (chosen == 0) {
      scr.restore(3, 0, 21, 79, area);
      return false;
    }
    if (chosen == 1) {
      scr.clear(4, 8, 4, 71);
      Value v = Value::str(std::string(30, ' '));
      std::vector<EntryField> fields;
      scr.say(4, 9, "Find String: ");
      fields.push_back(EntryField::over("FIND", 4, 22, v, "@!"));
      scr.setCursorShape(CursorShape::Underline);
      readModal(s, fields);
      scr.setCursorShape(CursorShape::None);
      text = trimmed(v.isStr() ? v.asStr() : "");
      pos = remembered;
    } else {
      text = "\xFE " + list.items[static_cast<std::size_t>(chosen - 1)];
    }
  }
  scr.restore(3, 0, 21, 79, area);
  if (text.empty()) return true;

  std::string small = scr.save(12, 35, 14, 46);
  {
    ColorScope color(s, "BINVERSE2");
    scr.clear(12, 35, 14, 46);
    scr.box(12, 35, 14, 46, kFrameSingle, scr.attr());
    scr.say(13, 36, "Searching!");
    scr.flush();
  }
  auto at = findInManual(f, text, pos);
  if (!at && remembered > 0) at = findInManual(f, text, 0, remembered);
  if (at) {
    cursorBack.on = false;  // the block found is drawn from its own top
    showAt(*at);
  } else {
    scr.restore(12, 35, 14, 46, small);
    pos = remembered;
  }
  return true;
}

}  // namespace

HelpCallState& helpCallState(Session& s) { return appStateOf<HelpCallState>(s, "shell.help"); }

std::optional<std::uint64_t> findInManual(const File& f, std::string_view text, std::uint64_t from,
                                          std::uint64_t to) {
  if (text.empty()) return std::nullopt;
  auto sz = f.size();
  if (!sz) return std::nullopt;
  std::uint64_t end = to == 0 || to > sz.value() ? sz.value() : to;
  const std::string needle = upper(text);
  // Blocks overlap by the step back (at least the text's length less one), so a
  // text that starts in one block and ends in the next is whole in one of them.
  const std::size_t back = std::max(kDocStepBack, needle.size() - 1);
  const std::size_t block = std::max(kDocBlock, back + 1);
  for (std::uint64_t off = from; off < end;) {
    std::string b = upper(readBlock(f, off, block));
    if (b.empty()) break;
    auto hit = b.find(needle);
    if (hit != std::string::npos) {
      std::uint64_t at = off + hit;
      if (at < end) return at;
      return std::nullopt;
    }
    if (b.size() < block) break;
    off += block - back;
  }
  return std::nullopt;
}

std::vector<std::string> manualChapters(const File& f) {
  std::vector<std::string> out;
  auto at = findInManual(f, "TABLE OF CONTENTS", 0);
  if (!at) return out;
  std::string text = readBlock(f, *at, kContentsRead);
  std::size_t p = text.find('\n');
  bool started = false;
  while (p != std::string::npos && out.size() < kMaxChapters) {
    std::size_t e = text.find('\n', p + 1);
    std::string line = text.substr(p + 1, e == std::string::npos ? std::string::npos : e - p - 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    p = e;
    auto dots = line.find(kDots);
    if (dots == std::string::npos) {
      if (started && !trimmed(line).empty()) break;  // the run of entries has ended
      continue;
    }
    if (e == std::string::npos) break;  // an entry cut by the end of what was read
    std::string page = trimmed(line.substr(dots + 5));
    // The list ends at the entry that names the manual's publisher.
    if (upper(page).find("VIRIVU") != std::string::npos) break;
    std::size_t t = line.find_last_not_of(". ", dots);
    std::string title = t == std::string::npos ? "" : trimmed(line.substr(0, t + 1));
    started = true;
    if (!title.empty()) out.push_back(title.substr(0, 240));
  }
  return out;
}

void SHOWDOC(Session& s, const HotKeyCall&) {
  runtime::ProcGuard chain(s, "SHOWDOC");
  Screen& sc = s.screen();
  Keyboard& kb = s.keyboard();
  const std::string screen = sc.saveAll();
  const int curRow = sc.row(), curCol = sc.col();
  kb.clearKey(key::kF1);
  sc.setCursorShape(CursorShape::None);
  useColor(s, "CYAN");
  sc.clearAll();
  const std::string name = trimmed(strVar(s, "D_MODULE")) + ".DOC";
  auto opened = s.files().isFile(name) ? s.files().open(name, Access::Read, Share::None)
                                       : Result<File>(Failure::make(FailKind::NotFound, name));
  if (opened) {
    const File& f = opened.value();
    auto sz = f.size();
    Viewer v{s, f, sz ? sz.value() : 0};
    v.clear();
    v.printUntilRow(7);
    bool holdFound = false;  // a block just found stays on the screen until a key
    for (;;) {
      std::string b = holdFound ? std::string() : readBlock(f, v.pos, kDocBlock);
      if (holdFound) {
        holdFound = false;
      } else if (b.size() < kDocBlock) {
        v.pos += b.size();
        v.clear();
        consoleOut(sc, b, sc.attr());
        ColorScope color(s, "BINVERSE2");
        consoleOut(sc, " End or Beginning of File! ", sc.attr());
      } else {
        v.pos += b.size();
        consoleOut(sc, b, sc.attr());
      }
      v.topLine();
      int k = inkey(s, 300);
      if (k == key::kEsc || k == 0) break;
      if (k == key::kHome) {
        v.pos = 0;
        v.clear();
        v.printUntilRow(8);
      } else if (k == key::kEnd) {
        // The loop reads the last block next and waits on it; a key pushed here
        // as well would page on past the end at once.
        v.pos = v.size > kDocBlock ? v.size - kDocBlock : 0;
        v.clear();
      } else if (k == key::kPgUp) {
        v.pos = v.pos > 2048 ? v.pos - 2048 : 0;
        v.clear();
        v.printUntilRow(7);
      } else if (k == key::kF1) {
        v.keySummary();
      } else if (k == key::kF5) {
        if (!v.find()) break;
        holdFound = v.found;
        v.found = false;
      }
    }
  }
  sc.restoreAll(screen);
  kb.push(std::vector<int>{key::kLeft, key::kRight});
  if (helpCallState(s).closeEmptyNote) {
    helpCallState(s).closeEmptyNote = false;
    kb.push(std::vector<int>{key::kLeft, key::kRight, key::kEsc});
  }
  useColor(s, "WHITE");
  sc.setCursor(curRow, curCol);
  sc.setCursorShape(CursorShape::Underline);
  kb.setKey(key::kF1, SHOWDOC);
}

}  // namespace virivu::shell
