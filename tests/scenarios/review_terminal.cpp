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

namespace {

using virivu::runtime::Cell;
using virivu::runtime::ScreenFrame;
using virivu::runtime::Terminal;

// Runs one frame through a Terminal on a fresh pseudo-terminal of the given type and
// returns everything the terminal was sent.
std::string drawnOn(const char* term, std::uint8_t attr) {
  int master = -1;
  struct winsize ws {};
  ws.ws_row = 25;
  ws.ws_col = 80;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return "forkpty failed";
  if (pid == 0) {
    ::setenv("TERM", term, 1);
    auto t = Terminal::open();
    if (!t) ::_exit(3);
    ScreenFrame f;
    f.cells.assign(25 * 80, Cell{});
    f.cells[0] = Cell{'X', attr};
    t.value()->present(f);
    t.value()->close();
    ::_exit(0);
  }
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) out.append(buf, static_cast<std::size_t>(n));
    else if (n < 0 && errno == EINTR) continue;
    else break;  // EIO once the child has closed its side
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
  return out;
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
