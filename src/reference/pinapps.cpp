#include "reference/pinapps.h"

#include <string>

#include "data/areas.h"
#include "data/catalogue.h"
#include "data/places.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "desk/line24.h"
#include "desk/screen_text.h"
#include "desk/statline.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "records/key_search.h"
#include "records/record_browser.h"
#include "records/table_browse.h"
#include "reference/record_values.h"
#include "runtime/files/files.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"

namespace virivu::reference {

using runtime::Session;
using runtime::Value;
namespace key = runtime::key;

namespace {

std::string currentPin(Session& s) { return desk::strVar(s, "D_PIN"); }

bool seekPin(Session& s) {
  runtime::DBGOTOP(s);
  return runtime::DBSEEK(s, Value::str(currentPin(s)));
}

// Back to the PIN: an entry of another PIN (or none) is replaced by the PIN's first
// entry with a low tone. False when the PIN has no entry left (the browse ends).
bool backToPin(Session& s, bool& moved) {
  moved = false;
  const std::string pin = currentPin(s);
  if (!data::eof(s) && textField(s, "PIN") == desk::PAD(pin, 11)) return true;
  moved = true;
  const bool found = seekPin(s);
  desk::TTONE(s, 66, 1);
  return found;
}

int afterKey(Session& s, int answer) {
  bool moved = false;
  if (!backToPin(s, moved)) return runtime::kBrowseEnd;
  desk::STATLINE2(s);
  // The browser's rows are read again when the handler moved it.
  return moved ? runtime::kBrowseRepaint : answer;
}

// PINAPPS in area 9 with its index in order 1; false when it cannot be had.
bool openApps(Session& s) {
  const data::TableSpec* t = data::findTable("PINAPPS");
  const std::string prefix = t ? data::prefixOf(s, t->place) : desk::strVar(s, "D_DBLOC");
  if (!(data::areaUsed(s) && data::alias(s) == "PINAPPS")) {
    if (!data::USE_NET(s, prefix + "PINAPPS", false, 15)) return false;
  }
  // The start-up keeps PINAPPS open without its index; the browse needs its order.
  if (data::order(s) == 0) {
    if (!s.files().isFile(prefix + "PINAPPS.NTX") || !data::setIndex(s, prefix + "PINAPPS.NTX"))
      return false;
  }
  data::setOrder(s, 1);
  return data::order(s) == 1;
}

}  // namespace

namespace {

// What the applications' browser does its own way: after every key it comes back to
// the current PIN's entries.
records::BrowserMode appsMode(Session& s) {
  records::BrowserMode m;
  m.area = data::kAreaPinapps;
  m.top = 2;
  m.left = 1;
  m.bottom = 8;
  m.right = 78;
  m.frame = [&s] {
    runtime::Screen& scr = s.screen();
    desk::useColor(s, "BLUE");
    scr.clear(1, 0, 9, 79);
    scr.box(1, 0, 9, 79, runtime::kFrameDouble, scr.attr());
    scr.clear(24, 0, 24, 79);
    desk::useColor(s, "INVERSE2");
    desk::CENTER1(s, "[ PIN APPLICATIONS/SYSTEMS BROWSE ]", 1);
  };
  m.refreshed = [&s](int answer) { return afterKey(s, answer); };
  return m;
}

}  // namespace

int DBAPPS(Session& s, int mode, int /*column*/) { return records::browserKey(s, appsMode(s), mode); }

void FSHOAPPS(Session& s) {
  if (desk::trimmed(currentPin(s)).empty()) return;
  runtime::Screen& scr = s.screen();
  {
    data::AreaGuard back(s);
    data::selectArea(s, data::kAreaPinapps);
    if (openApps(s) && seekPin(s)) {
      desk::Window w(s, 1, 0, 9, 79);
      records::browseRecords(s, appsMode(s));
    }
  }
  desk::useColor(s, "N/R,W+/R");
  scr.clear(24, 0, 24, 79);
}

}  // namespace virivu::reference
