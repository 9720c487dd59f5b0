// The desk's command line, for the program's main.
//
// Our own GNU-style options come first (--help, --version; "--" ends them); every
// other word is one of the desk's parameters (up to four: "INDEX" anywhere in the
// first rebuilds every index and ends, four of them give the monochrome colours).
// deskMain() runs the desk on the session's backend (the caller installed the
// terminal) and returns the exit code.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace virivu::runtime {
class Session;
}

namespace virivu::shell {

struct DeskCommandLine {
  bool help = false;
  bool version = false;
  std::string error;                // an option we do not know
  std::vector<std::string> params;  // the desk's own parameters
};

DeskCommandLine parseDeskCommandLine(const std::vector<std::string>& args);

// Installs the error handler and runs VIRIVU on the station's desk (desk/desk.h).
int deskMain(runtime::Session& s, const std::vector<std::string>& params);

// Why the desk ended when it could not say so on its own screen (a start-up that keeps
// failing, an error inside the error handler); empty otherwise. The program's main
// prints it once the terminal is given back, since the terminal takes the desk's
// screen away with it.
std::string& exitNote(runtime::Session& s);

}  // namespace virivu::shell
