// What a terminal of a given type is sent: runs `child` in a forked process standing
// on a fresh 80x25 pseudo-terminal with TERM set, and returns every byte the child
// wrote there. `child` returns the child's exit code; a code other than 0 (or a
// failed fork) gives the texts "child failed" ("forkpty failed").
#pragma once

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>

namespace virivu::testing {

inline std::string ptyOutput(const char* term, const std::function<int()>& child) {
  int master = -1;
  struct winsize ws {};
  ws.ws_row = 25;
  ws.ws_col = 80;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return "forkpty failed";
  if (pid == 0) {
    ::setenv("TERM", term, 1);
    ::_exit(child());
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

}  // namespace virivu::testing
