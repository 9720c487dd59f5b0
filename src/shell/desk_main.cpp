#include "shell/desk_main.h"

#include "runtime/session/session.h"
#include "desk/hooks.h"
#include "shell/error_menu.h"
#include "shell/main_screen.h"
#include "shell/startup.h"

namespace virivu::shell {
using namespace desk;

DeskCommandLine parseDeskCommandLine(const std::vector<std::string>& args) {
  DeskCommandLine c;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a.rfind("--", 0) != 0) break;
    if (a == "--help") c.help = true;
    else if (a == "--version") c.version = true;
    else if (c.error.empty()) c.error = "unknown option " + a + " (see --help)";
  }
  for (; i < args.size(); ++i) c.params.push_back(args[i]);
  return c;
}

const char* deskUsage() {
  return "Usage: virivu [--help] [--version] [--keys] [PARAMETER...]\n"
         "\n"
         "Starts the VIRIVU help desk in the current directory (the installation;\n"
         "virivu-setup makes one).\n"
         "\n"
         "  INDEX        rebuild every index of the installation and end\n"
         "               (\"INDEX\" anywhere in the first parameter, any case)\n"
         "  A B C D      four parameters: the monochrome colours\n"
         "  --keys       show the code of each key pressed (Esc twice ends)\n"
         "  --help, --version\n";
}

std::string& exitNote(runtime::Session& s) {
  struct Note {
    std::string text;
  };
  return runtime::appStateOf<Note>(s, "shell.exitnote").text;
}

int deskMain(runtime::Session& s, const std::vector<std::string>& params) {
  registerMainScreen();  // the header, the main menu and F1 help
  ERRORSYS(s);           // run-time errors to the error box and its log
  return VIRIVU(s, params);
}

}  // namespace virivu::shell
