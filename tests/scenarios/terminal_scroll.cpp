// Text that moves up the screen (the manual viewer printing its next block) reaches
// the terminal as the terminal's own scrolling and the new lines, not as every cell
// again.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/term/terminal.h"
#include "setup/manual.h"
#include "support/pty_output.h"

namespace {

using virivu::runtime::Cell;
using virivu::runtime::ScreenFrame;
using virivu::runtime::Terminal;

constexpr const char kMark[] = "\x01\x02MARK\x02\x01";

// Line n (from 1) of the installation's manual, blank lines and all.
std::string textLine(int n) {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> out;
    std::string text = virivu::setup::manualText(), line;
    for (char c : text) {
      if (c == '\n') out.push_back(line), line.clear();
      else if (c != '\r') line += c;
    }
    return out;
  }();
  return n >= 1 && n <= static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(n - 1)] : "";
}

// A page of the manual as the viewer shows it: its key line on row 0 and line n of
// the text on row n - first + 1. With k > 0 the last k rows are blank (blankTail) or
// show the k lines that follow the page (nextTail): what scrolls in by k rows.
enum class Tail { Page, Blank, Next };
ScreenFrame page(int first, int k = 0, Tail tail = Tail::Page) {
  ScreenFrame f;
  f.cells.assign(25 * 80, Cell{' ', 0x03});
  auto put = [&](int row, const std::string& text, std::uint8_t attr) {
    for (std::size_t c = 0; c < text.size() && c < 80; ++c)
      f.cells[static_cast<std::size_t>(row) * 80 + c] = Cell{static_cast<std::uint8_t>(text[c]), attr};
  };
  put(0, " Esc (Exit)   F1 (Help)   F5 (Find)   PgUp/PgDn" + std::string(32, ' '), 0x70);
  for (int row = 1; row < 25; ++row) {
    int n = first + row - 1;
    if (row >= 25 - k && tail == Tail::Blank) continue;
    if (row >= 25 - k && tail == Tail::Next) n += k;
    put(row, textLine(n), 0x03);
  }
  return f;
}

// Shows `before`, then `after`, on a fresh pseudo-terminal of the given type; returns
// what the terminal was sent for `after` alone.
std::string updateBytes(const char* term, const ScreenFrame& before, const ScreenFrame& after) {
  std::string out = virivu::testing::ptyOutput(term, [&] {
    auto t = Terminal::open();
    if (!t) return 3;
    t.value()->present(before);
    if (::write(STDOUT_FILENO, kMark, sizeof kMark - 1) < 0) return 4;
    t.value()->present(after);
    if (::write(STDOUT_FILENO, kMark, sizeof kMark - 1) < 0) return 4;
    t.value()->close();
    return 0;
  });
  if (out == "child failed" || out == "forkpty failed") return out;
  std::size_t a = out.find(kMark);
  std::size_t b = a == std::string::npos ? a : out.find(kMark, a + 1);
  if (b == std::string::npos) return "no marks";
  return out.substr(a + sizeof kMark - 1, b - a - (sizeof kMark - 1));
}

// The least a terminal of the type can be sent to scroll rows 1-24 up by k: the
// region set, the cursor to its bottom, k line feeds, the region back (or, without
// a scroll region, k lines deleted below the key line and k inserted at the bottom);
// 0 when the type can do neither.
std::size_t scrollCost(const char* term, int k);

TEST(TerminalScroll, TextMovingUpReachesTheTerminalAsItsOwnScrolling) {
  // A line, and blocks of the manual (the viewer prints 512 bytes at a time, a dozen
  // lines or so), from the middle of the manual, on terminals that clear in the
  // current colour (those that do not make ncurses blank every scrolled-in line).
  for (const char* term : {"xterm-256color", "linux"}) {
    for (int k : {1, 7, 13}) {
      SCOPED_TRACE(std::string(term) + ", " + std::to_string(k) + " lines");
      const int first = 17;
      // The new lines drawn on blank rows without scrolling; then the scroll itself.
      const std::string drawn =
          updateBytes(term, page(first, k, Tail::Blank), page(first, k, Tail::Next));
      const std::string scrolled = updateBytes(term, page(first), page(first + k));
      ASSERT_GT(drawn.size(), 40u) << drawn;
      ASSERT_GT(scrolled.size(), 40u) << scrolled;
      const std::size_t scroll = scrollCost(term, k);
      ASSERT_GT(scroll, 0u);
      const std::size_t minimal = drawn.size() + scroll;
      std::printf("%s, %d lines: %zu bytes, the lines alone %zu, the scroll %zu: %.2f x minimal\n", term,
                  k, scrolled.size(), drawn.size(), scroll, double(scrolled.size()) / double(minimal));
      EXPECT_LE(scrolled.size() * 2, minimal * 3) << scrolled.size() << " bytes, minimal " << minimal;
    }
  }
}

}  // namespace

// Last in the file: terminfo's header names its capabilities as macros.
#include <ncursesw/curses.h>
#include <ncursesw/term.h>

namespace {

std::size_t capLen(const char* cap, int p1 = -1, int p2 = -1) {
  char* s = tigetstr(const_cast<char*>(cap));
  if (!s || s == reinterpret_cast<char*>(-1)) return 0;
  if (p1 < 0) return std::strlen(s);
  return std::strlen(tiparm(s, p1, p2));
}

std::size_t scrollCost(const char* term, int k) {
  int err = 0;
  if (setupterm(const_cast<char*>(term), -1, &err) != OK) return 0;
  std::size_t n = 0;
  const std::size_t kk = static_cast<std::size_t>(k);
  if (capLen("csr", 1, 24) > 0 && capLen("ind") > 0)
    n = capLen("csr", 1, 24) + capLen("cup", 24, 0) + kk * capLen("ind") + capLen("csr", 0, 24);
  else if (capLen("dl1") > 0 && capLen("il1") > 0)
    n = capLen("cup", 1, 0) + kk * capLen("dl1") + capLen("cup", 25 - k, 0) + kk * capLen("il1");
  del_curterm(cur_term);
  return n;
}

}  // namespace
