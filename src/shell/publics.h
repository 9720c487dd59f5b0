// PUBLIC: declares the desk's public variables and gives the first values.
//
// Declared with a value: THEUSER " ", D_DBLOC "", D_PORT "1", D_MODULE "VIRIVU",
// D_PIN (11 blanks), D_SMODE 50, P_EXCLUDE "", D_START "", D_SHOAPPS .T., CURDR (the
// start directory). Declared without one (.F.): the colour variables, the work
// variables and the remaining configuration variables. Ends with "Loading Databases,
// Tables & Arrays..." on row 24.
#pragma once

namespace virivu::runtime {
class Session;
}

namespace virivu::shell {

void PUBLIC(runtime::Session& s);

}  // namespace virivu::shell
