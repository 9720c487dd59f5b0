/*
 * Gives the desk's public variables their starting state. A local helper declares a name and
 * assigns it in one step; the three name lists at the end are declared without a value. VIRIVU's
 * start-up runs this on each pass of its restart loop and reads the configuration file afterwards,
 * so values set here can still be replaced by the saved ones.
 */
#include "shell/publics.h"

#include "desk/config.h"
#include "desk/line24.h"
#include "runtime/files/files.h"
#include "runtime/memvar/memvar.h"
#include "runtime/session/session.h"
#include "shell/colorset.h"

namespace virivu::shell {
using namespace desk;

using runtime::Value;

namespace {

constexpr const char* kWorkVars[] = {
    "ARRTEMP",  "ARRTEMP1", "ARRTEMP2",  "ARRTEMP3",  "ARRTEMP4", "ARRTEMP5", "ARRTEMP6",
    "ARRTEMP7", "ARRTEMPX", "NUM",       "X",         "X1",       "X4",       "X5",
    "X6",       "X7",       "XX",        "XXX",       "XXXX",     "XNUM",     "I",
    "H",        "RC",       "TEMP",      "XTEMP",     "CC",       "CCC",      "KEYSTROKE",
    "OPT",      "OPT1",     "HELP_CODE", "MOVE_CHRS", "GET_DATA", "HANDLE",   "IASTRING",
};

}  // namespace

void PUBLIC(runtime::Session& s) {
  runtime::Memvars& m = s.memvars();
  auto set = [&](const char* name, const Value& v) {
    m.declarePublic(name);
    m.assign(name, v);
  };
  auto cur = s.files().curdirWithDrive();
  set("THEUSER", Value::str(" "));
  set("D_DBLOC", Value::str(""));
  set("D_PORT", Value::str("1"));
  set("D_MODULE", Value::str("VIRIVU"));
  set("D_PIN", Value::str(std::string(11, ' ')));
  desk::perRunFromFile(s);  // the start-up's load may give the call back
  set("D_SMODE", Value::num(50));
  set("P_EXCLUDE", Value::str(""));
  set("D_START", Value::str(""));
  set("D_SHOAPPS", Value::logical(true));
  set("CURDR", Value::str(cur ? *cur : std::string("C:\\")));
  for (const char* c : kColorVars) m.declarePublic(c);
  for (const char* w : kWorkVars) m.declarePublic(w);
  // Takes just the names from the table of defaults. No default value is assigned here; the
  // start-up's loadConfig comes after this call.
  for (const ConfigDefault& d : configDefaults(s)) m.declarePublic(d.name);
  say24(s, "Loading Databases, Tables & Arrays...");
}

}  // namespace virivu::shell
