#include "calls/open_calls.h"

#include "calls/call_records.h"
#include "calls/call_screen.h"

#include <optional>
#include <string>
#include <vector>

#include "data/areas.h"
#include "data/locks.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "desk/actions.h"
#include "desk/line24.h"
#include "desk/screen_text.h"
#include "desk/statline.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "records/fempedit.h"
#include "records/key_search.h"
#include "records/record_browser.h"
#include "records/table_browse.h"
#include "runtime/clock/clock.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/value/date.h"
#include "runtime/value/format.h"
#include "syslib/fonts.h"

namespace virivu::calls {

using runtime::Session;
using runtime::Value;
namespace key = runtime::key;

namespace {

constexpr int kOrderOpenCalls = 3;
constexpr int kEditChoice = 3;  // the main menu's F2 (Edit) prompt

int refreshed(Session& s, int answer) {
  records::cursorOff(s);
  F_SHOREC(s, false);
  desk::STATLINE2(s);
  return answer;
}

// The PIN list of a new call: true when the operator chose a holder (the PIN table
// stands on it).
bool choosePin(Session& s) {
  records::BrowserMode m;
  m.area = kAreaPin;
  m.top = 2;
  m.left = 11;
  m.bottom = 21;
  m.right = 78;
  m.position = [&s] {
    data::setOrder(s, 1);
    runtime::DBGOTOP(s);
  };
  // After a search the status line shows where the list now stands.
  m.refreshed = [&s](int answer) {
    records::cursorOff(s);
    desk::STATLINE2(s);
    return answer;
  };
  m.idle = [&s](int answer) {
    desk::STATLINE2(s);
    return answer;
  };
  m.ownKey = [&s, &m](int k) -> std::optional<int> {
    if (k != key::kAltF) return std::nullopt;
    {
      desk::Window w(s);
      desk::runAction(s, "FASTFIND");
    }
    return m.refreshed(runtime::kBrowseRepaint);
  };
  records::browseRecords(s, m);
  data::selectArea(s, kAreaPin);
  return s.keyboard().lastKey() == key::kEnter && !data::eof(s);
}

// The call record just added (the call table stands on it) filled under its lock;
// false when it could not be written whole.
bool fillNewCall(Session& s, const std::string& pin, double reference, double customer,
                 const std::string& phone, std::int32_t today) {
  data::RecordLock lock(s);
  return lock.held() && runtime::fieldPut(s, "PIN", Value::str(pin)) &&
         runtime::fieldPut(s, "REFERENCE", Value::num(reference)) &&
         runtime::fieldPut(s, "CUSTOMER", Value::num(customer)) &&
         runtime::fieldPut(s, "PHONE", Value::str(phone)) &&
         runtime::fieldPut(s, "DATE", Value::date(today)) &&
         runtime::fieldPut(s, "TIME", Value::str(s.clock().time())) &&
         runtime::fieldPut(s, "TECHNICIAN", Value::str(desk::strVar(s, "THEUSER"))) &&
         runtime::fieldPut(s, "OPEN", Value::logical(true)) && data::flush(s);
}

// Ctrl N: a call opened by hand for a PIN holder the operator picks.
// True when a call was made.
bool addCall(Session& s) {
  bool made = false;
  runtime::Screen& scr = s.screen();
  desk::Window w(s);
  desk::useColor(s, "BLUE");
  scr.clear(1, 0, 22, 79);
  scr.box(1, 0, 22, 79, runtime::kFrameSingle, scr.attr());
  scr.clear(24, 0, 24, 79);
  desk::useColor(s, "INVERSE1");
  scr.clear(23, 0, 23, 79);
  scr.say(23, 1, "Esc (Exit)   F1 (Help)   Enter (Select)   Find: F5/F6/F7/F8  Alt F (FastFind)");
  desk::useColor(s, "INVERSE");
  desk::CENTER1(s, "[ FULL SCREEN EDIT - ADD SUPPORT CALL/INCIDENT RECORD ]", 1);
  desk::useColor(s, "WHITE");
  scr.say(3, 3, "Select");
  scr.say(4, 3, " PIN ->");

  // The PIN table stops following the call table while the operator picks.
  data::selectArea(s, data::kAreaIncident);
  runtime::DBCLEARREL(s);
  struct FollowAgain {
    Session& s;
    ~FollowAgain() {
      data::AreaGuard back(s);
      data::selectArea(s, data::kAreaIncident);
      data::setRelation(s, kAreaPin, "PIN");
    }
  } followAgain{s};

  if (choosePin(s)) {
    const std::uint32_t holder = data::recno(s);
    const std::int32_t today = s.clock().today();
    startSupportPeriod(s);
    const double reference = nextReference(s);
    data::selectArea(s, kAreaPin);
    runtime::DBGOTO(s, holder);
    const std::string pin = textOf(s, "PIN");
    const double customer = numOf(s, "CUSTOMER");
    const std::string phone = textOf(s, "PHONE1");
    data::selectArea(s, data::kAreaIncident);
    if (data::F_APPEND(s) && fillNewCall(s, pin, reference, customer, phone, today)) {
      desk::setVar(s, "OPT", Value::num(kEditChoice));
      desk::setVar(s, "D_PIN", Value::str(desk::PAD(pin, 11)));
      desk::setVar(s, "D_START", Value::str(s.clock().time()));
      // The list ends, and the main menu goes into the edit of the new call.
      s.keyboard().push(std::vector<int>{key::kEsc, key::kEnter});
      made = true;
    }
  }
  data::selectArea(s, data::kAreaIncident);
  records::cursorOff(s);
  return made;
}

}  // namespace

void F_SHOREC(Session& s, bool frame) {
  runtime::Screen& scr = s.screen();
  if (frame)
    records::browseFrame(s, "Esc (Exit)   F1 (Help)   Enter (Select)   F2 (Edit)   Alt N (Note)",
                         "Ctrl N (Add)   Ctrl U (Delete)",
                         "Find:  F5 (Reference)   F6 (PIN)   F7 (Open + PIN)", "[ OPEN SUPPORT CALLS ]",
                         {{1, "Name"},
                          {2, "Reference"},
                          {3, "PIN"},
                          {4, "Problem"},
                          {6, "Resolution"},
                          {7, "Started            Time"},
                          {8, "Technician"}});
  data::AreaGuard back(s);
  // The caller's name comes from the PIN table, which follows the call table; a
  // call whose PIN is not there shows no name.
  data::selectArea(s, kAreaPin);
  const std::string name = desk::rtrimmed(textOf(s, "FNAME")) + " " + desk::rtrimmed(textOf(s, "LNAME"));
  data::selectArea(s, data::kAreaIncident);
  const bool empty = data::eof(s);
  if (!empty && logicalOf(s, "OPEN")) {
    desk::useColor(s, "RED");
    scr.say(1, 48, "<OPEN>  ");
  } else {
    desk::useColor(s, "RBLINK");
    scr.say(1, 48, empty ? "        " : "<CLOSED>");
  }
  desk::useColor(s, "WHITE");
  using desk::PAD;
  scr.say(1, 8, PAD(empty ? "" : name, 30));
  const std::string ref = empty ? "" : desk::trimmed(runtime::strOf(numOf(s, "REFERENCE"), 8, 0));
  scr.say(2, 13, PAD(ref + std::string(7, ' '), 15));
  scr.say(3, 7, PAD(textOf(s, "PIN"), 11));
  scr.say(4, 11, PAD(textOf(s, "CATEGORY1"), 30));
  scr.say(5, 11, PAD(textOf(s, "CATEGORY2"), 30));
  scr.say(6, 14, PAD(textOf(s, "RESOLUTION"), 30));
  scr.say(7, 11, runtime::dateToText(dateOf(s, "DATE"), s.set().century));
  scr.say(7, 27, PAD(textOf(s, "TIME"), 8));
  scr.say(8, 14, PAD(textOf(s, "TECHNICIAN"), 30));
}

namespace {

// What the open calls' browser does its own way; `made`: set when Ctrl N made a call.
records::BrowserMode openCallsMode(Session& s, bool& made) {
  records::BrowserMode m;
  m.area = data::kAreaIncident;
  m.position = [&s] {
    data::setOrder(s, kOrderOpenCalls);
    runtime::DBGOTOP(s);
  };
  m.frame = [&s] { F_SHOREC(s, true); };
  m.refreshed = [&s](int answer) { return refreshed(s, answer); };
  m.ownKey = [&s, &made](int k) -> std::optional<int> {
    switch (k) {
      case key::kAltN: {
        desk::Window w(s);
        desk::runAction(s, "ENOTE3");
        syslib::FFONTS(s, int(desk::numVar(s, "D_FONT", 1)));
        records::cursorOff(s);
      }
        return refreshed(s, runtime::kBrowseRepaint);
      case key::kCtrlN:
        if (addCall(s)) made = true;
        return refreshed(s, runtime::kBrowseRepaint);
      case key::kDel:
      case key::kCtrlU:
        if (!data::eof(s)) deleteOrRecallStepBack(s);
        return refreshed(s, runtime::kBrowseRepaint);
      case key::kEnter:
        if (!data::eof(s) && !logicalOf(s, "OPEN")) {
          desk::LINE24(s, " This record has already been Closed!", "RBLINK", 3);
          return runtime::kBrowseGoOn;
        }
        return runtime::kBrowseEnd;
      default: return std::nullopt;
    }
  };
  m.edit = [&s] {
    desk::Window w(s);
    records::editFrame(s, "[ FULL SCREEN EDIT - SUPPORT CALL/INCIDENT RECORD ]", "INVERSE");
    // The editor starts at the seventh field.
    s.keyboard().push(std::vector<int>(6, key::kEnter));
    // A call another station closed meanwhile takes the edit in its history record.
    records::FEMPEDIT(s,
                      [&s](const records::ReadRecord& read, const std::vector<runtime::Value>& edited) {
                        return editIntoHistory(s, read, edited);
                      });
  };
  return m;
}

}  // namespace

int DBOCALLS(Session& s, int mode, int /*column*/) {
  bool made = false;
  return records::browserKey(s, openCallsMode(s, made), mode);
}

void OPENPIN(Session& s) {
  records::cursorOff(s);
  desk::Window w(s);
  s.set().deleted = true;
  data::selectArea(s, data::kAreaIncident);
  if (!data::areaUsed(s)) return;
  // The current call: the call table stands on it while one is current.
  const std::uint32_t current = data::eof(s) ? 0 : data::recno(s);
  bool made = false;
  records::browseRecords(s, openCallsMode(s, made));
  // The main menu puts its own screen back; the one found is not drawn over it.
  w.keep();
  data::selectArea(s, data::kAreaIncident);
  // Left with Esc, the list chose nothing: the call table goes back to the current
  // call, which the edit, the notes and the close work on.
  if (s.keyboard().lastKey() == key::kEsc && !made && current != 0 &&
      !desk::trimmed(desk::strVar(s, "D_PIN")).empty())
    runtime::DBGOTO(s, current);
}

}  // namespace virivu::calls
