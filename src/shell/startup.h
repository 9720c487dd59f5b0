// VIRIVU: the desk's main procedure, and its restart loop.
//
// VIRIVU(params) takes up to four parameters (PARM, PARM1..PARM3; PARM upper-cased,
// " " when there is none), saves the screen into FIRSTSCRN, shows the splash and runs
// the restart loop: global settings, PUBLIC, VIRIVU.cfg (created by ALLHERE on the
// first start), COLORSET (monochrome with D_COLOR off or four parameters), then
// either the maintenance run ("INDEX" anywhere in PARM: every index rebuilt, the
// program ends) or ALLHERE, the screen font, the header, the log-in and the main
// menu (desk_hooks.h). A BreakException out of any of it closes everything, keeps
// only PARMPASS (through MORAERRP.CFG) and starts again from the top; a break that
// comes again before the main menu was reached ends the program with its message
// rather than loop for ever. Returns the program's exit code.
#pragma once

#include <string>
#include <vector>

namespace virivu::runtime {
class Session;
}

namespace virivu::shell {

struct StartOptions {
  bool logo = true;  // the splash (tests of the start-up leave it out)
};

int VIRIVU(runtime::Session& s, const std::vector<std::string>& params, StartOptions opt = {});

// Registers the desk's own procedures in the expression registry (the index hooks and
// the file functions). Called by VIRIVU; safe to call again.
void registerDeskFunctions();

}  // namespace virivu::shell
