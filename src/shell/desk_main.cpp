/*
 * Splits the command line into the program's own options and the desk's parameters, then runs the
 * desk once its error handler is in place. The exit note lives in the session, so DUPLERROR can
 * fill it before the program ends.
 */
#include "shell/desk_main.h"

#include "runtime/session/session.h"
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
    // The first word without "--" ends the options: in "INDEX --help" both words are parameters.
    if (a.rfind("--", 0) != 0) break;
    if (a == "--help") c.help = true;
    else if (a == "--version") c.version = true;
    else if (c.error.empty()) c.error = "unknown option " + a + " (see --help)";
  }
  for (; i < args.size(); ++i) c.params.push_back(args[i]);
  return c;
}

std::string& exitNote(runtime::Session& s) {
  struct Note {
    std::string text;
  };
  return runtime::appStateOf<Note>(s, "shell.exitnote").text;
}

int deskMain(runtime::Session& s, const std::vector<std::string>& params) {
  ERRORSYS(s);  // run-time errors to the error box and its log
  return VIRIVU(s, params);
}

}  // namespace virivu::shell
