#include "data/use_net.h"

#include <string>
#include "data/locks.h"

#include "data/workarea_ops.h"
#include "desk/line24.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "runtime/files/files.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/value/text.h"

namespace virivu::data {
using runtime::rtrimmed;
using runtime::trimmed;
using runtime::upper;
using namespace desk;

using desk::TTONE;

namespace {

void countDown(Session& s, std::string_view file, int remaining) {
  runtime::Screen& scr = s.screen();
  desk::Window w(s, 13, 1, 16, 78);
  w.color("RED");
  scr.clear(13, 1, 16, 78);
  scr.box(13, 1, 16, 78, runtime::kFrameSingle, scr.attr());
  desk::useColor(s, "RBLINK");
  scr.say(14, 12, "Trying to LOCK File: " + std::string(file));
  scr.say(15, 12, "Count Down: " + desk::numText(remaining));
  TTONE(s, 2033, 1);
  TTONE(s, 1033, 1);
  TTONE(s, 4033, 1);
  desk::inkey(s, 2);
}

}  // namespace

// With tries 0 it repeats until the table opens or fails for a reason other than a conflict. With
// tries 3 the box shows 3, 2, 1, the last one after the final attempt, and then false is returned.
bool USE_NET(Session& s, std::string_view file, bool exclusive, int tries) {
  runtime::ProcGuard chain(s, "USE_NET");
  std::string name = rtrimmed(file);
  runtime::Files& fs = s.files();
  if (!fs.isFile(name) && !fs.isFile(name + ".DBF")) return false;
  bool forever = tries == 0;
  while (forever || tries > 0) {
    if (openTable(s, name, exclusive)) return true;
    if (!netErr(s)) return false;  // not a conflict: retrying cannot help
    countDown(s, name, tries);
    if (!forever) --tries;
  }
  return false;
}

bool INDEX_NET(Session& s, std::string_view ntx, int tries) {
  runtime::ProcGuard chain(s, "INDEX_NET");
  std::string name = rtrimmed(ntx);
  bool forever = tries == 0;
  while (forever || tries > 0) {
    // Only a held index is worth another try; a failed one ends the loop at once.
    switch (setIndexUnlessHeld(s, name)) {
      case IndexOpen::Open: return true;
      case IndexOpen::Failed: return false;
      case IndexOpen::Held: break;
    }
    countDown(s, name, tries);
    if (!forever) --tries;
  }
  return false;
}

bool F_APPEND(Session& s, bool keepLock) {
  runtime::ProcGuard chain(s, "F_APPEND");
  auto appendUnderLock = [&] {
    HeldLock lock(s);  // the file lock just taken, with the new record's
    bool ok = appendBlank(s);
    // The lock passes to the caller only when the append worked; otherwise it stays with the
    // guard, whose scope ends here.
    if (ok && keepLock) lock.handOver();
    return ok;
  };
  // A free file is served here without touching the screen.
  if (fileLock(s)) return appendUnderLock();
  runtime::Screen& scr = s.screen();
  std::string saved = scr.save(24, 0, 24, scr.maxCol());
  std::string msg = "Trying to Lock the file and add a blank record...";
  scr.clear(24, 0, 24, scr.maxCol());
  scr.say(24, 0, msg);
  for (int attempts = 0;; ++attempts) {
    if (fileLock(s)) {
      scr.restore(24, 0, 24, scr.maxCol(), saved);
      return appendUnderLock();
    }
    if (attempts == 4) break;
    msg += std::to_string(attempts + 1) + "...";
    scr.say(24, 0, msg);
    desk::inkey(s, 1);
    TTONE(s, 2323, 1);
  }
  scr.restore(24, 0, 24, scr.maxCol(), saved);
  return false;
}

// On true the table is left open exclusively in the current area for the caller. The name is cut
// at its first dot, so "PIN.DBF" gives "PIN" and the index "PIN.NTX"; having no such index file is
// not a failure.
bool F_CK_FIL(Session& s, std::string_view name) {
  runtime::ProcGuard chain(s, "F_CK_FIL");
  std::string base(name.substr(0, name.find('.')));
  if (!USE_NET(s, base, true, 3)) {
    runtime::Screen& scr = s.screen();
    desk::say24(s, "Someone using DATABASE: " + base + " EXCLUSIVELY!!!");
    TTONE(s, 2323, 3);
    desk::inkey(s, 6);
    scr.clear(24, 0, 24, scr.maxCol());
    return false;
  }
  std::string ntx = base + ".NTX";
  if (s.files().isFile(ntx)) {
    clearIndexes(s);
    setIndex(s, ntx);
  }
  return true;
}

}  // namespace virivu::data
