// virivu: the help desk, started in its installation directory; also the key-code
// viewer (--keys).
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/term/terminal.h"
#include "runtime/ui/key_viewer.h"
#include "app/desk_build.h"
#include "shell/desk_main.h"

using namespace virivu::runtime;

namespace {

void usage(std::FILE* out) {
  std::fputs(
      "Usage: virivu [--keys | --help | --version] [PARAMETER...]\n"
      "  INDEX      rebuild every index of the installation and end (any case)\n"
      "  A B C D    four parameters: the monochrome colours\n"
      "  --keys     show the code of every key pressed (Esc twice ends), to check\n"
      "             that the terminal passes function and Alt keys through\n"
      "  --help     this text\n"
      "  --version  the version\n",
      out);
}

int runKeys() {
  auto t = Terminal::open();
  if (!t) {
    std::fprintf(stderr, "virivu: %s\n", t.failure().message.c_str());
    return 1;
  }
  {
    Session s;
    installBackend(s, Backend{*t, *t});
    keyViewer(s);
  }
  (*t)->close();
  return 0;
}

// The desk in the terminal; the terminal is given back however it ends.
int runDesk(const std::vector<std::string>& params) {
  auto t = Terminal::open();
  if (!t) {
    std::fprintf(stderr, "virivu: %s\n", t.failure().message.c_str());
    return 1;
  }
  int code = 0;
  std::string note;
  virivu::app::buildDesk(virivu::desk::programDesk());
  {
    Session s;
    installBackend(s, Backend{*t, *t});
    code = virivu::shell::deskMain(s, params);
    note = virivu::shell::exitNote(s);
  }
  (*t)->close();
  if (!note.empty()) std::fprintf(stderr, "%s\n", note.c_str());
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 2 && std::strcmp(argv[1], "--keys") == 0) return runKeys();
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
      usage(stdout);
      return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      std::puts("virivu 4.00");
      return 0;
    }
    // Our own options first; every other word is one of the desk's parameters.
    auto cl = virivu::shell::parseDeskCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!cl.error.empty() || cl.help || cl.version) {
      if (!cl.error.empty()) std::fprintf(stderr, "virivu: %s\n", cl.error.c_str());
      if (cl.version) std::puts("virivu 4.00");
      if (cl.help || !cl.error.empty()) usage(cl.error.empty() ? stdout : stderr);
      return cl.error.empty() ? 0 : 2;
    }
    return runDesk(cl.params);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "virivu: %s\n", e.what());
    return 1;
  }
}
