#include "shell/main_screen.h"

#include <vector>

#include "data/opendbfs.h"
#include "data/workarea_ops.h"
#include "runtime/clock/clock.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/memvar/memvar.h"
#include "runtime/screen/screen.h"
#include "runtime/table/work_area.h"
#include "runtime/ui/menu.h"
#include "data/allhere.h"
#include "desk/hooks.h"
#include "shell/headscrn.h"
#include "shell/help.h"
#include "desk/line24.h"
#include "shell/logo.h"
#include "syslib/fonts.h"
#include "desk/actions.h"
#include "desk/screen_text.h"
#include "syslib/clock24.h"

namespace virivu::shell {
using namespace desk;

using namespace runtime;

const MainPrompt kMainPrompts[15] = {
    {21, 0, "Esc (Exit)", "               Exit to Dos               ", 'Q', ""},
    {21, 13, "F1 (Help)", "Help Screens, Read User Manual On Screen ", '1', ""},
    {21, 25, "F2 (Edit)", "  Edit Current Open Support Call Record  ", '2', "EDITPIN"},
    {21, 37, "F3 (Incoming)", "   Select Incoming (New) Support Call    ", '3', "INCOMING"},
    {21, 53, "F4 (Close)", "       Close Current Support Call        ", '4', "CLOSEPIN"},
    {21, 66, "Alt N (Notes)", "    Edit Current Support Call Notes      ", 'N', "EDITNOTE"},
    {22, 0, "Alt M (Menu)", "          Run External Program           ", 'M', "SCMENU"},
    {22, 15, "Alt R (Reports)", "    Reports, Lists, Labels & Routines    ", 'R', "REPORTS"},
    {22, 33, "Alt O (Open)", "     Select From Open Support Calls      ", 'O', "OPENPIN"},
    {22, 48, "Alt B (PIN)", "          Browse PIN Database            ", 'B', "PINBROW"},
    {22, 62, "Alt H (Past Calls)", "Browse Past (Closed) Support Call Records", 'P', "HISTORY"},
    {23, 0, "Alt E (Customer)", "       Browse Customer Database          ", 'C', "CUSTOMER"},
    {23, 19, "Alt Z (Supervisor)", "   Supervisor Options & Configuration    ", 'Z', "CONFIG"},
    {23, 40, "Alt F9 (Reindex)", "          Reindex All Databases          ", 'X', ""},
    {23, 59, "Alt F10 (Memory)", "        Display Available Memory         ", '6', ""},
};

namespace {

constexpr int kAltQ = 272;
const int kHotKeys[] = {27, -1, -2, -3, 305, 306, 275, 280, 304, 291, 274, 300, -38, -39};
const char* const kWorkArrays[] = {"ARRTEMP",  "ARRTEMP1", "ARRTEMP2", "ARRTEMP3",
                                   "ARRTEMP4", "ARRTEMP5", "ARRTEMP6", "ARRTEMP7", "NTS"};

void setPublic(Session& s, std::string_view name, const Value& v) {
  if (!s.memvars().exists(name)) s.memvars().declarePublic(name);
  s.memvars().assign(name, v);
}

bool noCall(Session& s) { return trimmed(strVar(s, "D_PIN")).empty(); }

void restoreHeadscrn(Session& s) {
  std::string img = strVar(s, "HEADSCRN");
  if (!img.empty()) s.screen().restoreAll(img);
}

void dispPin(Session& s) { runMenuProc(s, "DISPPIN"); }
void dispPinIfCall(Session& s) {
  if (!noCall(s)) dispPin(s);
}

void refuse(Session& s) {
  TTONE(s, 2323, 1);
  TTONE(s, 4242, 1);
}

void mouseOn(Session& s) {
  if (deskHooks().mouseOn) deskHooks().mouseOn(s, false);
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

// Runs a feature procedure inside the menu's frame; false when it is not there.
bool feature(Session& s, const char* name) { return runMenuProc(s, name); }

// The stored incident's text field, trimmed.
std::string fieldText(Session& s, std::string_view name) {
  auto v = data::fieldValue(s, name);
  return v && v->isStr() ? v->asStr() : std::string();
}
bool fieldTrue(Session& s, std::string_view name) {
  auto v = data::fieldValue(s, name);
  return v && v->isLogical() && v->asLogical();
}

}  // namespace

bool excluded(Session& s, char exclusion) {
  return strVar(s, "P_EXCLUDE").find(exclusion) != std::string::npos;
}

int promptOfKey(int key) {
  switch (key) {
    case 27: return 1;
    case -1: return 3;
    case -2: return 4;
    case -3: return 5;
    case 305: return 6;
    case 306: return 7;
    case 275: return 8;
    case 280: return 9;
    case 304: return 10;
    case 291: return 11;
    case 274: return 12;
    case 300: return 13;
    case -38: return 14;
    case -39: return 15;
  }
  return 0;
}

void mainMenuStart(Session& s) {
  Screen& sc = s.screen();
  std::string before = useColor(s, "INVERSE2");
  sc.say(8, 7, trimmed(strVar(s, "THEUSER")).substr(0, 30));
  sc.say(8, 48, s.clock().time());
  setPublic(s, "HEADSCRN", Value::str(sc.saveAll()));
  restoreColor(s, before);

  // The operator's open call, among the 25 incidents from the current position on.
  data::selectArea(s, 3);
  setPublic(s, "OPT", Value::num(4));
  if (data::areaUsed(s)) {
    data::setOrder(s, 1);
    s.set().deleted = true;
    std::string user = trimmed(strVar(s, "THEUSER"));
    WorkArea& a = s.areas().current();
    bool found = false;
    for (int counter = 0; !a.eof() && counter < 25;) {
      ++counter;
      std::string tech = trimmed(fieldText(s, "TECHNICIAN"));
      // Non-exact comparison: the technician's name is a prefix of the user's.
      if (!tech.empty() && user.compare(0, tech.size(), tech) == 0 && fieldTrue(s, "OPEN")) {
        found = true;
        break;
      }
      (void)a.skip(1);
    }
    if (found) {
      dispPin(s);
      setPublic(s, "D_PIN", Value::str(fieldText(s, "PIN").substr(0, 11)));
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
    int p = promptOfKey(ss.keyboard().lastKey());
    if (p == 0) return;
    choice = p;
    setVar(ss, "OPT", Value::num(p));
    ss.keyboard().push(std::vector<int>{key::kEnter});
  };
  if (deskHooks().help) kb.setKey(key::kF1, deskHooks().help);
  for (int k : kHotKeys) kb.setKey(k, stufkey);
  if (menuProc("FSHOAPPS"))
    kb.setKey(kAltQ, [](Session& ss, const HotKeyCall&) { runMenuProc(ss, "FSHOAPPS"); });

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
  for (const MainPrompt& p : kMainPrompts) {
    std::string label = p.label;
    if (excluded(s, p.exclusion)) label.assign(label.size(), ' ');
    prompts.push_back(MenuPrompt{p.row, p.col, label, p.message});
  }
  int opt = lightBarMenu(s, prompts, choice, HotKeyCall{"VIRIVU", 0, "OPT"});
  setVar(s, "OPT", Value::num(opt));

  // 5. The hot keys go; Alt-F10 shows the memory from anywhere from now on.
  useColor(s, "WHITE");
  for (int k : kHotKeys) kb.clearKey(k);
  kb.clearKey(kAltQ);
  kb.setKey(-39, [](Session& ss, const HotKeyCall&) { SHOMUM(ss); });
  sc.clear(24, 0, 24, 79);
  syslib::UNCLOCK24(s);

  // 6. The choice.
  auto can = [&](int n) { return !excluded(s, kMainPrompts[n - 1].exclusion); };
  bool done = true;
  switch (opt) {
    case 0:
      setVar(s, "OPT", Value::num(1));
      break;
    case 2:
      if (!can(2)) { done = false; break; }
      MORAHELP(s, "VIRIVU", 0, "MAINMENU");
      restoreHeadscrn(s);
      break;
    case 3:
      if (noCall(s) || !can(3)) { done = false; break; }
      done = feature(s, "EDITPIN");
      break;
    case 4:
      if (!can(4) || trimmed(strVar(s, "D_LOGLOC")).empty()) { done = false; break; }
      if (!(done = feature(s, "INCOMING"))) break;
      if (kb.lastKey() != key::kEsc) {
        setVar(s, "OPT", Value::num(3));
        kb.push(std::vector<int>{key::kEnter});
        restoreHeadscrn(s);
      } else {
        restoreHeadscrn(s);
        data::selectArea(s, 3);
        if (data::areaUsed(s) && !data::eof(s) && fieldTrue(s, "OPEN")) dispPin(s);
      }
      break;
    case 5:
      if (noCall(s) || !can(5)) { done = false; break; }
      if ((done = feature(s, "CLOSEPIN"))) dispPinIfCall(s);
      break;
    case 6:
      if (noCall(s) || !can(6)) { done = false; break; }
      if (!(done = feature(s, "EDITNOTE"))) break;
      syslib::FFONTS(s, static_cast<int>(numVar(s, "D_FONT", 1)));
      restoreHeadscrn(s);
      dispPin(s);
      break;
    case 7:
      if (!can(7) || !(done = feature(s, "SCMENU"))) { done = false; break; }
      syslib::FFONTS(s, static_cast<int>(numVar(s, "D_FONT", 1)));
      restoreHeadscrn(s);
      dispPinIfCall(s);
      break;
    case 8:
      if (!can(8) || !(done = feature(s, "REPORTS"))) { done = false; break; }
      restoreHeadscrn(s);
      dispPinIfCall(s);
      break;
    case 9:
      if (!can(9) || !(done = feature(s, "OPENPIN"))) { done = false; break; }
      restoreHeadscrn(s);
      if (kb.lastKey() != key::kEsc) {
        dispPin(s);
        data::AreaGuard g(s);
        data::selectArea(s, 3);
        setVar(s, "D_PIN", Value::str(fieldText(s, "PIN")));
        setVar(s, "D_START", Value::str(s.clock().time()));
        setVar(s, "OPT", Value::num(3));
      }
      break;
    case 10:
    case 11:
      if (!can(opt) || !(done = feature(s, opt == 10 ? "PINBROW" : "HISTORY"))) {
        done = false;
        break;
      }
      showCallSelectEdit(s);
      break;
    case 12:
      if (!can(12) || !(done = feature(s, "CUSTOMER"))) { done = false; break; }
      restoreHeadscrn(s);
      break;
    case 13:
      if (!can(13) || !(done = feature(s, "CONFIG"))) { done = false; break; }
      data::OPENDBFS(s);
      showCallSelectEdit(s);
      break;
    case 1:
      if (!can(1)) { done = false; break; }
      syslib::UNCLOCK24(s);
      F_EXIT(s);
      mouseOn(s);
      useColor(s, "WHITE");
      sc.setCursorShape(CursorShape::None);
      screenOnly(s);
      restoreHeadscrn(s);
      dispPinIfCall(s);
      break;
    case 14:
      if (!can(14)) { done = false; break; }
      data::closeAll(s);
      data::ALLHERE(s, "INDEX");
      data::OPENDBFS(s);
      if (!noCall(s)) {
        dispPin(s);
        setVar(s, "OPT", Value::num(3));
      }
      break;
    case 15:
      if (!can(15)) { done = false; break; }
      SHOMUM(s);
      break;
    default:
      done = false;
      break;
  }
  if (!done) refuse(s);

  // 7. Deleted records visible; the work arrays released.
  s.set().deleted = false;
  for (const char* name : kWorkArrays)
    if (s.memvars().exists(name)) s.memvars().assign(name, Value());
}

void MAINMENU(Session& s) {
  // Start-up's VIRIVU frame is the menu's caller in the error box's call chain.
  mainMenuStart(s);
  for (;;) mainMenuPass(s);
}

void registerMainScreen() {
  DeskHooks& h = deskHooks();
  h.headScreen = HEADSCRN;
  h.mainMenu = [](Session& s) { MAINMENU(s); };
  h.help = moraHelpKey;
}

}  // namespace virivu::shell
