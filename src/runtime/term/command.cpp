#include "runtime/term/command.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/files/files.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/term/backend.h"

extern char** environ;

namespace virivu::runtime {

namespace {

// The SGR sequence of a text-mode attribute byte: foreground in the low nibble
// (bit 3 bright), background in bits 4 to 6, bit 7 blinking; colours in the PC's
// order (blue 1, green 2, red 4), which ANSI numbers the other way round.
std::string sgrOf(std::uint8_t attr) {
  static const char kAnsi[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
  std::string s = "\x1b[0";
  if (attr & 0x08) s += ";1";
  if (attr & 0x80) s += ";5";
  s += ";3";
  s += kAnsi[attr & 0x07];
  s += ";4";
  s += kAnsi[(attr >> 4) & 0x07];
  return s + "m";
}

// Writes the text in the attribute's colours on a new line of the real terminal and
// waits for one key (the terminal in non-canonical mode without echo for the wait).
void pauseOnTerminal(const std::string& text, double seconds, std::uint8_t attr) {
  const std::string out = "\r\n" + sgrOf(attr) + text + "\x1b[0m";
  if (::write(STDOUT_FILENO, out.data(), out.size()) < 0) return;
  termios saved{};
  const bool tty = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (tty) {
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  pollfd p{STDIN_FILENO, POLLIN, 0};
  if (::poll(&p, 1, seconds > 0 ? static_cast<int>(seconds * 1000) : -1) > 0) {
    char buf[64];
    if (::read(STDIN_FILENO, buf, sizeof buf) < 0) {
    }
  }
  if (tty) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

}  // namespace

int runCommandLine(Session& s, const std::string& line, const std::string& pauseText,
                   double pauseSeconds) {
  Display& d = s.screen().display();
  const std::uint8_t pauseAttr = s.screen().attr();
  const bool gave = d.suspend();
  // The command starts on a clear terminal, as the desk's screen is cleared for it:
  // nothing of what the terminal showed before the desk (a shell's lines) is left.
  if (gave) {
    static const char kClear[] = "\x1b[0m\x1b[H\x1b[2J";
    if (::write(STDOUT_FILENO, kClear, sizeof kClear - 1) < 0) {
    }
  }
  const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
  // The command runs in the station's current directory, as it would have under DOS.
  posix_spawn_file_actions_t acts;
  posix_spawn_file_actions_init(&acts);
  Result<HostPath> here = s.files().resolve(".");
  if (here && here->exists) posix_spawn_file_actions_addchdir_np(&acts, here->host.c_str());
  pid_t pid = 0;
  int status = -1;
  const int spawned =
      posix_spawn(&pid, "/bin/sh", &acts, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&acts);
  if (spawned == 0) {
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  if (gave) {
    if (!pauseText.empty()) pauseOnTerminal(pauseText, pauseSeconds, pauseAttr);
    d.resume();
  } else if (!pauseText.empty()) {
    Screen& sc = s.screen();
    sc.say(sc.maxRow() - 1 < 24 ? sc.maxRow() : 24, 0, pauseText);
    s.keyboard().wait(pauseSeconds);
  }
  return status;
}

}  // namespace virivu::runtime
