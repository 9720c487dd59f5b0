#include "calls/history.h"

#include "calls/call_records.h"
#include "calls/call_screen.h"

#include <optional>
#include <string>
#include <vector>

#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "desk/actions.h"
#include "desk/screen_text.h"
#include "desk/statline.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "records/fempedit.h"
#include "records/key_search.h"
#include "records/record_browser.h"
#include "records/table_browse.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/ntx_format.h"
#include "runtime/value/date.h"
#include "runtime/value/format.h"
#include "syslib/fonts.h"

namespace virivu::calls {

using runtime::Session;
using runtime::Value;
namespace key = runtime::key;

namespace {

constexpr int kOrderPinNewestFirst = 2;

int refreshed(Session& s, int answer) {
  records::cursorOff(s);
  F_SHOHIS(s, false);
  desk::STATLINE2(s);
  return answer;
}

// The full-screen editor on the record the table stands on, in the history's frame;
// `fromSeventh`: the editor starts at the seventh field.
void edit(Session& s, bool fromSeventh) {
  if (fromSeventh) s.keyboard().push(std::vector<int>(6, key::kEnter));
  records::FEMPEDIT(s);
}

const char* const kEditTitle = "[ FULL SCREEN EDIT - SUPPORT CALL/INCIDENT RECORD ]";

}  // namespace

void F_SHOHIS(Session& s, bool frame) {
  runtime::Screen& scr = s.screen();
  if (frame)
    records::browseFrame(s, "Esc (Exit)   F1 (Help)   F2 (Edit)   Alt N (Notes)", "",
                         "Find:  F5 (Reference)   F6 (PIN)", "[ HISTORY OF SUPPORT CALLS ]",
                         {{1, "Name"},
                          {2, "Reference"},
                          {3, "PIN"},
                          {4, "Problem"},
                          {6, "Resolution"},
                          {7, "Started            Ended            Days"},
                          {8, "Technician"}});
  data::AreaGuard back(s);
  // The holder's name: the PIN table follows the highlighted call; a call whose PIN
  // is not there shows none.
  data::selectArea(s, kAreaPin);
  const std::string name = desk::rtrimmed(textOf(s, "FNAME")) + " " + desk::rtrimmed(textOf(s, "LNAME"));
  data::selectArea(s, kAreaHistory);
  const bool empty = data::eof(s);
  desk::useColor(s, "WHITE");
  using desk::PAD;
  scr.say(1, 8, PAD(empty ? "" : name, 30));
  scr.say(
      2, 13,
      (empty ? std::string(8, ' ') : runtime::strOf(numOf(s, "REFERENCE"), 8, 0)) + std::string(7, ' '));
  scr.say(3, 7, PAD(textOf(s, "PIN"), 11));
  scr.say(4, 11, PAD(textOf(s, "CATEGORY1"), 30));
  scr.say(5, 11, PAD(textOf(s, "CATEGORY2"), 30));
  scr.say(6, 14, PAD(textOf(s, "RESOLUTION"), 30));
  const std::int32_t started = dateOf(s, "DATE"), ended = dateOf(s, "ENDDATE");
  scr.say(7, 11, runtime::dateToText(started, s.set().century));
  scr.say(7, 28, runtime::dateToText(ended, s.set().century));
  // Days between two dates; blank when either is missing.
  const std::string days = started && ended ? desk::numText(double(ended - started)) : "";
  scr.say(7, 44, PAD(days + "    ", 10));
  scr.say(8, 14, PAD(textOf(s, "TECHNICIAN"), 30));
}

namespace {

// What the history's browser does its own way.
records::BrowserMode historyMode(Session& s) {
  records::BrowserMode m;
  m.area = kAreaHistory;
  m.frame = [&s] { F_SHOHIS(s, true); };
  m.refreshed = [&s](int answer) { return refreshed(s, answer); };
  m.ownKey = [&s](int k) -> std::optional<int> {
    switch (k) {
      case key::kAltN: {
        desk::Window w(s);
        desk::runAction(s, "ENOTE2");
        syslib::FFONTS(s, int(desk::numVar(s, "D_FONT", 1)));
        records::cursorOff(s);
      }
        return refreshed(s, runtime::kBrowseRepaint);
      case key::kCtrlN: {
        desk::Window w(s);
        records::editFrame(s, kEditTitle, "INVERSE");
        if (data::F_APPEND(s)) edit(s, false);
        records::cursorOff(s);
      }
        return refreshed(s, runtime::kBrowseRepaint);
      case key::kDel:
      case key::kCtrlU:
        if (!data::eof(s)) deleteOrRecallStepBack(s);
        return refreshed(s, runtime::kBrowseRepaint);
      default: return std::nullopt;
    }
  };
  m.edit = [&s] {
    desk::Window w(s);
    records::editFrame(s, kEditTitle, "INVERSE");
    edit(s, true);
  };
  m.enterEdits = true;
  return m;
}

}  // namespace

int DBHIST(Session& s, int mode, int /*column*/) { return records::browserKey(s, historyMode(s), mode); }

void HISTORY(Session& s) {
  records::cursorOff(s);
  desk::Window w(s);
  data::selectArea(s, kAreaPin);
  if (data::areaUsed(s)) data::setOrder(s, 1);
  s.set().deleted = true;
  data::selectArea(s, kAreaHistory);
  if (!data::areaUsed(s)) return;
  data::setOrder(s, kOrderPinNewestFirst);
  runtime::DBCLEARREL(s);
  data::setRelation(s, kAreaPin, "PIN");
  // The order's keys are DESCEND() of PIN + end date: the PIN is sought in that
  // form (its first bytes), which finds its newest call.
  const std::string pin = desk::strVar(s, "D_PIN");
  if (!desk::trimmed(pin).empty()) {
    if (!runtime::DBSEEK(s, runtime::descendValue(Value::str(pin)))) runtime::DBGOTOP(s);
  }
  // Whatever ends the browse, the PIN table stops following the history.
  // The PIN table goes back to the current call's holder, which the main screen
  // shows next (the relation left it on the last call highlighted).
  struct Unrelate {
    Session& s;
    ~Unrelate() {
      data::selectArea(s, kAreaHistory);
      runtime::DBCLEARREL(s);
      const std::string pin = desk::strVar(s, "D_PIN");
      data::selectArea(s, kAreaPin);
      if (!desk::trimmed(pin).empty() && data::areaUsed(s)) {
        data::setOrder(s, 1);
        (void)runtime::DBSEEK(s, Value::str(pin));
      }
      data::selectArea(s, kAreaHistory);
    }
  } unrelate{s};
  records::browseRecords(s, historyMode(s));
  w.keep();
}

}  // namespace virivu::calls
