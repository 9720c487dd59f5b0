#include "shell/startup.h"

#include <mutex>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "data/allhere.h"
#include "data/cindex.h"
#include "data/file_funcs.h"
#include "data/places.h"
#include "data/reindex.h"
#include "data/table_stamps.h"
#include "data/table_swap.h"
#include "data/workarea_ops.h"
#include "desk/config.h"
#include "desk/desk.h"
#include "desk/line24.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "fulltext/bind/lexi_bind.h"
#include "launcher/overlay.h"
#include "mouse/mouse.h"
#include "runtime/clock/clock.h"
#include "runtime/error/error.h"
#include "runtime/expr/expr.h"
#include "runtime/files/files.h"
#include "runtime/keys/key_codes.h"
#include "runtime/memvar/memvar.h"
#include "runtime/memvar/varfile.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/value/text.h"
#include "shell/colorset.h"
#include "shell/desk_main.h"
#include "shell/headscrn.h"
#include "shell/logo.h"
#include "shell/publics.h"
#include "syslib/clock24.h"
#include "syslib/dos_files.h"
#include "syslib/fonts.h"
#include "syslib/sysinfo.h"

namespace virivu::shell {
using runtime::rtrimmed;
using runtime::trimmed;
using runtime::upper;
using namespace desk;

using runtime::Value;

namespace {

constexpr const char* kErrorPassFile = "MORAERRP.CFG";

void globalSettings(runtime::Session& s) {
  runtime::Settings& set = s.set();
  set.messageRow = 24;
  set.messageCenter = true;
  set.wrap = true;
  set.scoreboard = false;
  set.exact = false;
  set.exclusive = false;
  set.deleted = false;
  set.decimals = 2;
  set.cursor = false;
  if (deskOf(s).hooks.help) s.keyboard().setKey(runtime::key::kF1, deskOf(s).hooks.help);
  s.screen().setCursorShape(runtime::CursorShape::None);
}

void setPublic(runtime::Session& s, const char* name, const Value& v) {
  s.memvars().declarePublic(name);
  s.memvars().assign(name, v);
}

void mouseOn(runtime::Session& s, bool limits) {
  if (deskOf(s).hooks.mouseOn) deskOf(s).hooks.mouseOn(s, limits);
}
void mouseOff(runtime::Session& s) {
  if (deskOf(s).hooks.mouseOff) deskOf(s).hooks.mouseOff(s);
}

// The screen as it was before the desk started, the cursor on row 24.
void restoreFirstScreen(runtime::Session& s) {
  runtime::Screen& scr = s.screen();
  scr.restoreAll(strVar(s, "FIRSTSCRN"));
  useColor(s, "W/N");
  scr.clear(24, 0, 24, scr.maxCol());
  scr.setCursor(24, 0);
  scr.setCursorShape(runtime::CursorShape::Underline);
  scr.flush();
}

// Ends with 1, and says which, when an index could not be rebuilt.
int maintenanceRun(runtime::Session& s) {
  data::ALLHERE(s, "INDEX");
  data::closeAll(s);
  data::stampIndexedTables(s);
  restoreFirstScreen(s);
  mouseOff(s);
  const std::vector<std::string>& failed = data::indexFailures(s);
  if (failed.empty()) return 0;
  std::string note = "virivu: not rebuilt (in use elsewhere or cannot be opened):";
  for (const std::string& f : failed) note += " " + f;
  exitNote(s) = note;
  return 1;
}

// Start-up's stand-in for the main menu until the main screen is linked in.
void mainMenuStandIn(runtime::Session& s) {
  {
    ColorScope color(s, "INVERSE1");
    say24(s, " The main menu is not part of this build yet.  Press any key to end.");
  }
  s.keyboard().clear();  // keys start-up pushed for the menu
  s.keyboard().wait();
  throw runtime::QuitException{0};
}

bool getPassStandIn(runtime::Session& s) {
  setVar(s, "THEUSER", Value::str("System Manager"));
  setVar(s, "P_EXCLUDE", Value::str(""));
  return true;
}

// Steps 4 to 12 of the start-up, one pass of the restart loop. Returns the exit
// code when the program ends here (maintenance run, refused log-in).
std::optional<int> startPass(runtime::Session& s, int paramCount, bool& reachedMenu) {
  // The bottom of the call chain an error box shows, for start-up and the menu alike.
  runtime::ProcGuard chain(s, "VIRIVU");
  globalSettings(s);
  PUBLIC(s);
  // A structure change a killed station left half done is finished (or undone)
  // before any missing table is made anew.
  data::finishLeftTableSwaps(s);
  if (!s.files().isFile(kConfigFile)) data::ALLHERE(s);
  // What cannot be read is put right here and reported once, by ALLHERE's own load.
  (void)loadConfig(s, kConfigFile);
  data::finishLeftTableSwaps(s);

  if (!logVar(s, "D_COLOR", true) || paramCount > 3) COLORSET(s, "Nocolor");
  else COLORSET(s);

  std::string parm = strVar(s, "PARM", " ");
  if (parm.find("INDEX") != std::string::npos) {
    return maintenanceRun(s);
  }
  data::ALLHERE(s);
  data::checkInstallationWritable(s);

  syslib::FFONTS(s, static_cast<int>(numVar(s, "D_FONT", 1)));
  s.screen().setCursorShape(runtime::CursorShape::None);
  if (deskOf(s).hooks.headScreen) deskOf(s).hooks.headScreen(s);
  else HEADSCRN(s);
  setPublic(s, "HEADSCRN", Value::str(s.screen().saveAll()));
  mouseOn(s, false);

  bool in = deskOf(s).hooks.getPass ? deskOf(s).hooks.getPass(s) : getPassStandIn(s);
  if (!in) {
    data::closeAll(s);
    restoreFirstScreen(s);
    useColor(s, "WHITE");
    return 0;
  }
  std::string user = strVar(s, "THEUSER");
  std::size_t a = user.find_first_not_of(' ');
  user = a == std::string::npos ? "" : user.substr(a, user.find_last_not_of(' ') - a + 1);
  useColor(s, "INVERSE2");
  s.screen().say(8, 7, user.substr(0, 30));
  s.screen().say(8, 48, s.clock().time());
  setPublic(s, "HEADSCRN", Value::str(s.screen().saveAll()));

  reachedMenu = true;
  if (deskOf(s).hooks.mainMenu) deskOf(s).hooks.mainMenu(s);
  else mainMenuStandIn(s);
  return 0;  // a main menu that returns ends the program
}

// The recovery part of the restart loop.
void recover(runtime::Session& s) {
  data::closeAll(s);
  s.screen().restoreAll(strVar(s, "FIRSTSCRN"));
  useColor(s, "WHITE");
  s.screen().setCursorShape(runtime::CursorShape::Underline);
  (void)runtime::saveVariables(s, kErrorPassFile, "parmpass");
  s.memvars().releaseAll();
  if (s.files().isFile("MORAerrp.cfg")) (void)runtime::loadVariables(s, "MORAerrp.cfg");
  else setPublic(s, "PARMPASS", Value::str(" "));
  s.memvars().declarePrivate("PARM");
  s.memvars().assign("PARM", Value::str(" "));
  setPublic(s, "FIRSTSCRN", Value::str(s.screen().saveAll()));
  TTONE(s, 3233, 1);
}

}  // namespace

void registerDeskFunctions() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The machine-level functions, for calls by name.
    runtime::FunctionRegistry& r = runtime::functions();
    syslib::addDosFileFunctions(r);
    syslib::addSystemFunctions(r);
    syslib::addClockFunctions(r);
    launcher::addLauncherFunctions(r);
    mouse::addMouseFunctions(r);
    fulltext::registerFulltext();
    data::registerIndexHooks();
    data::registerFileFunctions();
    runtime::functions().seal();
  });
}

int VIRIVU(runtime::Session& s, const std::vector<std::string>& params, StartOptions opt) {
  registerDeskFunctions();
  runtime::Memvars& m = s.memvars();
  // 1. The parameters, as the procedure's privates; the screen as it was.
  static const char* kParms[] = {"PARM", "PARM1", "PARM2", "PARM3"};
  for (std::size_t i = 0; i < 4; ++i) {
    m.declarePrivate(kParms[i]);
    if (i < params.size()) m.assign(kParms[i], Value::str(i == 0 ? upper(params[i]) : params[i]));
  }
  if (params.empty()) m.assign("PARM", Value::str(" "));
  int paramCount = static_cast<int>(std::min<std::size_t>(params.size(), 4));
  setPublic(s, "FIRSTSCRN", Value::str(s.screen().saveAll()));
  // 2. Mouse traps with the pointer limits. 3. The splash.
  mouseOn(s, true);
  if (opt.logo) LOGO(s);

  std::string lastBreak;
  for (;;) {
    bool reachedMenu = false;
    try {
      std::optional<int> code = startPass(s, paramCount, reachedMenu);
      if (code) return *code;
    } catch (const runtime::QuitException& q) {
      return q.code;
    } catch (const runtime::BreakException& e) {
      // A break before the menu that repeats would restart for ever: end instead.
      if (!reachedMenu && lastBreak == e.what()) {
        data::closeAll(s);
        restoreFirstScreen(s);
        exitNote(s) = std::string("virivu: start-up failed: ") + e.what();
        return 1;
      }
      lastBreak = reachedMenu ? "" : e.what();
      recover(s);
    }
  }
}

}  // namespace virivu::shell
