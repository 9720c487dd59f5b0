#include "shell/main_screen.h"

#include <vector>

#include "data/allhere.h"
#include "data/areas.h"
#include "data/opendbfs.h"
#include "data/reindex.h"
#include "data/workarea_ops.h"
#include "desk/actions.h"
#include "desk/desk.h"
#include "desk/line24.h"
#include "desk/screen_text.h"
#include "desk/window.h"
#include "runtime/clock/clock.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/memvar/memvar.h"
#include "runtime/screen/screen.h"
#include "runtime/ui/menu.h"
#include "shell/headscrn.h"
#include "shell/help.h"
#include "shell/logo.h"
#include "syslib/clock24.h"
#include "syslib/fonts.h"

namespace virivu::shell {
using namespace desk;

using namespace runtime;

namespace {

constexpr int kAltF10 = -39;  // the key code of Alt F10 (the memory window)

const char* const kWorkArrays[] = {"ARRTEMP",  "ARRTEMP1", "ARRTEMP2", "ARRTEMP3", "ARRTEMP4",
                                   "ARRTEMP5", "ARRTEMP6", "ARRTEMP7", "NTS"};

void setPublic(Session& s, std::string_view name, const Value& v) {
  if (!s.memvars().exists(name)) s.memvars().declarePublic(name);
  s.memvars().assign(name, v);
}

bool noCall(Session& s) { return trimmed(strVar(s, "D_PIN")).empty(); }

void restoreHeadscrn(Session& s) {
  std::string img = strVar(s, "HEADSCRN");
  if (!img.empty()) s.screen().restoreAll(img);
}

void dispPin(Session& s) { runAction(s, "DISPPIN"); }
void dispPinIfCall(Session& s) {
  if (!noCall(s)) dispPin(s);
}

void refuse(Session& s) {
  TTONE(s, 2323, 1);
  TTONE(s, 4242, 1);
}

void mouseOn(Session& s) {
  if (deskOf(s).hooks.mouseOn) deskOf(s).hooks.mouseOn(s, false);
}

void screenOnly(Session& s) {
  // Output goes to the screen alone while the menu is up (no printer file, console
  // on); the printer destination is reset by the reports that set it.
  s.set().console = true;
}

// The same ending for PIN browse, history and supervisor: the current call again.
void showCallSelectEdit(Session& s) {
  restoreHeadscrn(s);
  if (!noCall(s)) {
    dispPin(s);
    setVar(s, "OPT", Value::num(3));
  }
}

int optOf(Session& s) { return static_cast<int>(numVar(s, "OPT", 1)); }

void resetFont(Session& s) { syslib::FFONTS(s, static_cast<int>(numVar(s, "D_FONT", 1))); }

// What the main screen does after a prompt's procedure.
void afterAction(Session& s, After after) {
  Keyboard& kb = s.keyboard();
  switch (after) {
    case After::Nothing: break;
    case After::HeadScreen: restoreHeadscrn(s); break;
    case After::HeadScreenAndCall:
      restoreHeadscrn(s);
      dispPinIfCall(s);
      break;
    case After::FontsHeadScreenAndCall:
      resetFont(s);
      restoreHeadscrn(s);
      dispPinIfCall(s);
      break;
    case After::FontsHeadScreenCall:
      resetFont(s);
      restoreHeadscrn(s);
      dispPin(s);
      break;
    case After::TakenCall:
      restoreHeadscrn(s);
      if (kb.lastKey() != key::kEsc) {
        setVar(s, "OPT", Value::num(3));
        kb.push(std::vector<int>{key::kEnter});
      } else {
        data::selectArea(s, data::kAreaIncident);
        if (data::areaUsed(s) && !data::eof(s) && data::logicalOf(s, "OPEN")) dispPin(s);
      }
      break;
    case After::ChosenCall:
      restoreHeadscrn(s);
      if (kb.lastKey() != key::kEsc) {
        dispPin(s);
        data::AreaGuard g(s);
        data::selectArea(s, data::kAreaIncident);
        setVar(s, "D_PIN", Value::str(data::textOf(s, "PIN")));
        setVar(s, "D_START", Value::str(s.clock().time()));
        setVar(s, "OPT", Value::num(3));
      }
      break;
    case After::CallShown: dispPinIfCall(s); break;
    case After::ReopenThenCallSelectsEdit: data::OPENDBFS(s); [[fallthrough]];
    case After::CallSelectsEdit: showCallSelectEdit(s); break;
    case After::CallAgain:
      if (!noCall(s)) {
        dispPin(s);
        setVar(s, "OPT", Value::num(3));
      }
      break;
    case After::ExitDeclined:
      mouseOn(s);
      useColor(s, "WHITE");
      s.screen().setCursorShape(CursorShape::None);
      screenOnly(s);
      restoreHeadscrn(s);
      dispPinIfCall(s);
      break;
  }
}

}  // namespace

bool excluded(Session& s, char exclusion) {
  return strVar(s, "P_EXCLUDE").find(exclusion) != std::string::npos;
}

bool dispatch(Session& s, const MainAction& a) {
  if (excluded(s, a.exclusion)) return false;
  if (a.needsCall && noCall(s)) return false;
  if (a.needsDropDir && trimmed(strVar(s, "D_LOGLOC")).empty()) return false;
  if (!hasAction(s, a.proc)) return false;
  if (a.after == After::ExitDeclined) syslib::UNCLOCK24(s);
  runAction(s, a.proc);
  afterAction(s, a.after);
  return true;
}

void mainMenuStart(Session& s) {
  Screen& sc = s.screen();
  {
    ColorScope color(s, "INVERSE2");
    sc.say(8, 7, trimmed(strVar(s, "THEUSER")).substr(0, 30));
    sc.say(8, 48, s.clock().time());
    setPublic(s, "HEADSCRN", Value::str(sc.saveAll()));
  }

  // Calls a station that is gone left half taken or half closed are finished first,
  // so that the operator's own such call is found below.
  runAction(s, "FIXCALLS");
  // The operator's open call, among the 25 incidents from the current position on.
  data::selectArea(s, data::kAreaIncident);
  setPublic(s, "OPT", Value::num(4));
  if (data::areaUsed(s)) {
    data::setOrder(s, 1);
    s.set().deleted = true;
    std::string user = trimmed(strVar(s, "THEUSER"));
    bool found = false;
    for (int counter = 0; !data::eof(s) && counter < 25;) {
      ++counter;
      std::string tech = trimmed(data::textOf(s, "TECHNICIAN"));
      // Non-exact comparison: the technician's name is a prefix of the user's.
      if (!tech.empty() && user.compare(0, tech.size(), tech) == 0 && data::logicalOf(s, "OPEN")) {
        found = true;
        break;
      }
      if (!data::skip(s)) break;
    }
    if (found) {
      dispPin(s);
      setPublic(s, "D_PIN", Value::str(data::textOf(s, "PIN").substr(0, 11)));
      setPublic(s, "D_START", Value::str(s.clock().time()));
      setVar(s, "OPT", Value::num(3));
    }
    data::setOrder(s, 3);
  }
  setPublic(s, "SCRN8", Value::str(sc.save(1, 0, 9, 79)));
}

void mainMenuPass(Session& s) {
  Screen& sc = s.screen();
  Keyboard& kb = s.keyboard();
  // 1. The clock, the cursor, the mouse traps; deleted records visible.
  syslib::CLOCK24(s, 9, 65, 31);
  sc.setCursorShape(CursorShape::None);
  mouseOn(s);
  s.set().deleted = false;

  // 2. The hot keys: each selects its prompt (STUFKEY) and the menu takes it.
  int choice = optOf(s);
  auto stufkey = [&choice](Session& ss, const HotKeyCall&) {
    int p = desk::promptOfKey(ss.keyboard().lastKey());
    if (p == 0) return;
    choice = p;
    setVar(ss, "OPT", Value::num(p));
    ss.keyboard().push(std::vector<int>{key::kEnter});
  };
  // Help stops the clock while it runs; back in the menu, which still waits, the
  // clock runs again.
  if (auto help = deskOf(s).hooks.help)
    kb.setKey(key::kF1, [help](Session& ss, const HotKeyCall& call) {
      help(ss, call);
      syslib::CLOCK24(ss, 9, 65, 31);
    });
  for (const MainAction& a : kMainActions)
    if (a.hotKey) kb.setKey(a.hotKey, stufkey);
  // Alt-Q shows the current PIN's applications; until that browser is part of the
  // build it gives the refusal beep like the other missing choices.
  kb.setKey(key::kAltQ, [](Session& ss, const HotKeyCall&) {
    if (!runAction(ss, "FSHOAPPS")) refuse(ss);
  });

  // 3. The header comes back where an application box of a call no longer current was.
  screenOnly(s);
  if (noCall(s)) {
    std::string scrn8 = strVar(s, "SCRN8");
    if (!scrn8.empty()) sc.restore(1, 0, 9, 79, scrn8);
  }

  // 4. The menu.
  useColor(s, "N/R,W+/R");
  sc.clear(24, 0, 24, 79);
  sc.setCursorShape(CursorShape::Underline);
  std::vector<MenuPrompt> prompts;
  for (const MainAction& p : kMainActions) {
    std::string label = p.label;
    if (excluded(s, p.exclusion)) label.assign(label.size(), ' ');
    prompts.push_back(MenuPrompt{p.row, p.col, label, p.message});
  }
  int opt = lightBarMenu(s, prompts, choice, HotKeyCall{"VIRIVU", 0, "OPT"});
  setVar(s, "OPT", Value::num(opt));

  // 5. The hot keys go; Alt-F10 shows the memory from anywhere from now on.
  useColor(s, "WHITE");
  for (const MainAction& a : kMainActions)
    if (a.hotKey) kb.clearKey(a.hotKey);
  kb.clearKey(key::kAltQ);
  kb.setKey(kAltF10, [](Session& ss, const HotKeyCall&) { SHOMUM(ss); });
  sc.clear(24, 0, 24, 79);
  syslib::UNCLOCK24(s);

  // 6. The choice: refused when excluded, when it needs what is not there, or when
  // its procedure is not part of this build; otherwise run, then what follows it.
  if (opt == 0) {
    setVar(s, "OPT", Value::num(1));
  } else if (!dispatch(s, kMainActions[opt - 1])) {
    refuse(s);
  }

  // 7. Deleted records visible; the work arrays released.
  s.set().deleted = false;
  for (const char* name : kWorkArrays)
    if (s.memvars().exists(name)) s.memvars().assign(name, Value());
}

void MAINMENU(Session& s) {
  runtime::ProcGuard chain(s, "MAINMENU");
  // Start-up's VIRIVU frame is the menu's caller in the error box's call chain.
  mainMenuStart(s);
  for (;;) mainMenuPass(s);
}

void registerMainScreen(Desk& d) {
  DeskHooks& h = d.hooks;
  h.headScreen = HEADSCRN;
  h.mainMenu = [](Session& s) { MAINMENU(s); };
  h.help = moraHelpKey;
  // The choices the main screen answers itself.
  d.actions.add("F_EXIT", [](Session& s) { F_EXIT(s); });
  d.actions.add("MAINHELP", [](Session& s) { MORAHELP(s, "VIRIVU", 0, "MAINMENU"); });
  d.actions.add("F_REINDEX", data::F_REINDEX);
  d.actions.add("SHOMUM", SHOMUM);
}

}  // namespace virivu::shell
