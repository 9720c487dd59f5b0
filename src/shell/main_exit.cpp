// The quit confirmation and the memory window of the main screen.
#include <string>

#include "data/areas.h"
#include "data/locks.h"
#include "data/table_stamps.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "desk/desk.h"
#include "desk/line24.h"
#include "desk/screen_text.h"
#include "desk/window.h"
#include "runtime/keys/keyboard.h"
#include "runtime/memvar/memvar.h"
#include "runtime/screen/screen.h"
#include "runtime/ui/menu.h"
#include "shell/main_screen.h"
#include "syslib/machine.h"

namespace virivu::shell {
using namespace desk;

using namespace runtime;

namespace {

// Stands the user table on the operator's record; false when there is none.
bool findUser(Session& s, const std::string& user) {
  for (data::goTop(s); !data::eof(s);) {
    auto name = data::fieldValue(s, "NAME");
    if (!name || !name->isStr()) return false;
    if (trimmed(name->asStr()).substr(0, 30) == trimmed(user)) return true;
    if (!data::skip(s)) return false;
  }
  return false;
}

// Marks the operator logged out in the user table, waiting for the lock.
void logOut(Session& s) {
  data::AreaGuard g(s);
  data::selectArea(s, data::kAreaWork);
  if (!data::USE_NET(s, strVar(s, "D_DBLOC") + "callog.cfg", false, 6)) return;
  if (findUser(s, strVar(s, "THEUSER"))) {
    data::RecordLock lock(s);
    if (lock.held()) data::putField(s, "STATUS", Value::logical(false));
  }
  data::closeArea(s);
}

}  // namespace

long memoryKilobytes(int which) {
  long avail = syslib::availableMemoryKilobytes();
  if (which == 0) return avail;
  if (which == 1) {
    // The largest block this process can still take: the free memory, or less when
    // the process's address-space limit is nearer.
    if (long limit = syslib::addressSpaceLimitKilobytes(); limit >= 0) {
      long size = syslib::processKilobytes("VmSize");
      long room = limit - (size < 0 ? 0 : size);
      if (room < avail) return room < 0 ? 0 : room;
    }
    return avail;
  }
  // A child program could use what is free plus what the desk itself holds in
  // memory (a launched program swaps the desk out).
  long rss = syslib::processKilobytes("VmRSS");
  return avail < 0 ? -1 : avail + (rss < 0 ? 0 : rss);
}

std::string F_EXIT(Session& s) {
  runtime::ProcGuard chain(s, "F_EXIT");
  Screen& sc = s.screen();
  Window w(s, 10, 32, 16, 48);
  w.color("RED");
  sc.box(10, 32, 16, 48, kFrameDouble, sc.attr());
  w.color("WHITE");
  sc.box(11, 33, 15, 47, kFrameDouble, sc.attr());
  w.color("BLUE");
  sc.clear(12, 34, 14, 46);
  sc.box(12, 34, 14, 46, kFrameDouble, sc.attr());
  w.color("WHITE");
  sc.setCursorShape(CursorShape::Underline);
  sc.say(13, 35, "QUIT? (Y/N)");
  {
    ColorScope blink(s, "RBLINK");
    sc.say(13, 39, "?");
  }
  std::vector<MenuPrompt> yn = {{13, 42, "Y", ""}, {13, 44, "N", ""}};
  int choice = 2;
  int answer = lightBarMenu(s, yn, choice, HotKeyCall{"F_EXIT", 0, "OPT"});
  if (answer == 1) {
    sc.restoreAll(strVar(s, "FIRSTSCRN"));
    data::closeAll(s);
    logOut(s);
    data::stampIndexedTables(s);  // the indexes agree with the tables as this station leaves them
    sc.setCursorShape(CursorShape::Underline);
    w.color("WHITE");
    sc.restoreAll(strVar(s, "FIRSTSCRN"));
    sc.say(24, 0, "");
    sc.setCursor(24, 0);
    if (deskOf(s).hooks.mouseOff) deskOf(s).hooks.mouseOff(s);
    sc.flush();
    w.keep();  // the screen the desk started from stays as the program ends
    throw QuitException{0};
  }
  return "";
}

void SHOMUM(Session& s) {
  Screen& sc = s.screen();
  Window w(s, 9, 20, 13, 60);
  sc.clear(9, 20, 13, 60);
  sc.box(9, 20, 13, 60, kFrameDouble, sc.attr());
  auto kb = [](int which) { return std::to_string(memoryKilobytes(which)) + "K"; };
  sc.say(10, 25, "    Available Memory: " + kb(0));
  sc.say(11, 25, "Largest Memory Block: " + kb(1));
  sc.say(12, 25, "Available RUN Memory: " + kb(2));
  inkey(s, 30);
}

}  // namespace virivu::shell
