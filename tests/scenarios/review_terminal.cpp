// The real terminal shows the desk's colours: a cell drawn red on black reaches a
// colour terminal as a colour, not as reverse or bold video.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/term/terminal.h"
#include "support/pty_output.h"

namespace {

using virivu::runtime::Cell;
using virivu::runtime::ScreenFrame;
using virivu::runtime::Terminal;

// Runs one frame through a Terminal on a fresh pseudo-terminal of the given type and
// returns everything the terminal was sent.
std::string drawnOn(const char* term, std::uint8_t attr) {
  return virivu::testing::ptyOutput(term, [&] {
    auto t = Terminal::open();
    if (!t) return 3;
    ScreenFrame f;
    f.cells.assign(25 * 80, Cell{});
    f.cells[0] = Cell{'X', attr};
    t.value()->present(f);
    t.value()->close();
    return 0;
  });
}

TEST(ReviewTerminal, ColourTerminalGetsColours) {
  // Red (4) on black, and bright white (15) on blue (1): the desk's RED and INVERSE2.
  std::string red = drawnOn("xterm-256color", 0x04);
  ASSERT_NE(red, "child failed");
  EXPECT_NE(red.find("\x1b[31m"), std::string::npos) << "no red foreground sent";
  std::string onBlue = drawnOn("xterm-256color", 0x1F);
  EXPECT_NE(onBlue.find("44m"), std::string::npos) << "no blue background sent";
  EXPECT_EQ(onBlue.find("\x1b[7m"), std::string::npos) << "reverse video instead of colour";
}

TEST(ReviewTerminal, MonochromeTerminalGetsReverse) {
  std::string onBlue = drawnOn("xterm-mono", 0x1F);
  ASSERT_NE(onBlue, "child failed");
  EXPECT_EQ(onBlue.find("44m"), std::string::npos);
  EXPECT_NE(onBlue.find("\x1b[7m"), std::string::npos);
}

}  // namespace
