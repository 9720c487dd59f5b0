/*
 * Shows the PIN table as a browse with a panel of the current record above it, and lets the
 * operator search, annotate, add and edit from there. The browser itself lives in the records
 * code; pinMode hands it callbacks for position, frame, redraw, own keys and edit. PINBROW and
 * DBPIN both build that same mode, so a key has the same effect by either way in. The own keys
 * work inside a Window that is closed before the panel is drawn again. Adding and editing both end
 * in keepIndex.
 */
#include "reference/pinbrow.h"

#include <optional>
#include <string>

#include "data/areas.h"
#include "data/serial_form.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "desk/actions.h"
#include "desk/screen_text.h"
#include "desk/statline.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "fulltext/bind/lexi_keep.h"
#include "records/fempedit.h"
#include "records/key_search.h"
#include "records/record_browser.h"
#include "records/table_browse.h"
#include "reference/fastfind.h"
#include "reference/record_values.h"
#include "runtime/clock/clock.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/value/format.h"
#include "syslib/fonts.h"

namespace virivu::reference {

using runtime::Session;
using runtime::Value;
namespace key = runtime::key;

namespace {

// Positions the PIN table (selected) in PIN order on D_PIN, or on its first holder.
void onCurrentPin(Session& s) {
  // The order is set before the seek, because DBSEEK looks the key up in the current order. A
  // blank D_PIN or a failed seek leaves the table on the first record in that order.
  data::setOrder(s, 1);
  runtime::DBGOTOP(s);
  const std::string pin = desk::strVar(s, "D_PIN");
  if (desk::trimmed(pin).empty()) return;
  if (!runtime::DBSEEK(s, Value::str(pin))) runtime::DBGOTOP(s);
}

// The result is dropped on purpose: the record is already stored, and the browse goes on whether
// or not its signature could be written.
void keepIndex(Session& s) {
  (void)fulltext::LEXI_KEEP(s, desk::strVar(s, "D_DBLOC") + "PIN.VEZ", "iastring");
}

// The panel's values and the status line, after any key the browser hands over.
int refreshed(Session& s, int answer) {
  // The answer is passed through unchanged, so the caller decides whether the browser repaints its
  // rows or just goes on.
  records::cursorOff(s);
  F_SHOPIN(s, false);
  desk::STATLINE2(s);
  return answer;
}

// The full-screen edit of the record the table stands on, in the frame of a PIN edit.
void editRecord(Session& s, const char* title) {
  // keepIndex comes after the edit because the signature has to be made from the fields as
  // FEMPEDIT left them.
  desk::Window w(s);
  records::editFrame(s, title, "INVERSE");
  records::FEMPEDIT(s);
  keepIndex(s);
}

}  // namespace

void F_SHOPIN(Session& s, bool frame) {
  runtime::Screen& scr = s.screen();
  if (frame)
    records::browseFrame(s, "Esc (Exit)   F1 (Help)   F2 (Edit)   Alt N (PIN Notes)", "Ctrl N (Add)",
                         "Find:  F5 (PIN)   F6 (Customer)   F7 (FName)   F8 (LName)   Alt F (FastFind)",
                         "[ PIN DATABASE BROWSE ]",
                         {{1, "Name                                  Calls"},
                          {3, "City/State/Zip"},
                          {4, "Phones"},
                          {5, "PIN"},
                          {6, "Started            End Date"},
                          {7, "Last Problem"},
                          {8, "Last Resolution"}});
  // The field readers work on the selected area, so the PIN table is selected here and the guard
  // gives the caller's area back.
  data::AreaGuard back(s);
  data::selectArea(s, data::kAreaPin);
  // An end date of today already blinks. An empty or missing date reads as 0, which lies before
  // today, so it blinks too.
  const std::int32_t end = dateField(s, "ENDDATE");
  desk::useColor(s, end <= s.clock().today() ? "MBLINK" : "WHITE");
  scr.say(6, 31, dateText(s, end));
  // A limit of 0 means no limit. With a limit of 10 the count blinks from the tenth call on.
  const double calls = numField(s, "CALLS"), limit = numField(s, "CALLIMIT");
  desk::useColor(s, limit > 0 && calls >= limit ? "MBLINK" : "WHITE");
  scr.say(1, 47, runtime::strOf(calls, 5, 0));
  // Back to the plain colour, or a blinking call count would carry over to the fields below.
  desk::useColor(s, "WHITE");
  using desk::PAD;
  using desk::rtrimmed;
  // Padding to a fixed width wipes what a longer value of the previous record left on the row.
  scr.say(1, 8, PAD(rtrimmed(textField(s, "FNAME")) + " " + rtrimmed(textField(s, "LNAME")), 30));
  scr.say(2, 8, PAD(textField(s, "COMPANY"), 30));
  scr.say(3, 18,
          PAD(rtrimmed(textField(s, "CITY")) + ", " + textField(s, "STATE") + "  " +
                  rtrimmed(textField(s, "ZIP")),
              39));
  scr.say(4, 10, (textField(s, "PHONE1") + "   " + textField(s, "PHONE2")).substr(0, 45));
  const std::string pin = PAD(textField(s, "PIN"), 11);
  scr.say(5, 12, pin + "   " + data::FSHOSER(s, pin));
  scr.say(6, 11, dateText(s, dateField(s, "DATE")));
  scr.say(7, 16, PAD(textField(s, "LASTCAT2"), 30));
  scr.say(8, 19, PAD(textField(s, "LASTRESOLU"), 30));
}

namespace {

// What the PIN holders' browser does its own way.
records::BrowserMode pinMode(Session& s) {
  records::BrowserMode m;
  m.area = data::kAreaPin;
  m.position = [&s] { onCurrentPin(s); };
  m.frame = [&s] { F_SHOPIN(s, true); };
  m.refreshed = [&s](int answer) { return refreshed(s, answer); };
  // An empty optional tells the browser that the key is not one of these and is left to its common
  // handling.
  m.ownKey = [&s](int k) -> std::optional<int> {
    switch (k) {
      case key::kAltF: {
        desk::Window w(s);
        FASTFIND(s);
        records::cursorOff(s);
      }
        return refreshed(s, runtime::kBrowseRepaint);
      case key::kAltN: {
        desk::Window w(s);
        desk::runAction(s, "ENOTE5");
        // The font number in D_FONT is applied again after the notes action, before the browse is
        // redrawn.
        syslib::FFONTS(s, int(desk::numVar(s, "D_FONT", 1)));
        records::cursorOff(s);
      }
        return refreshed(s, runtime::kBrowseRepaint);
      case key::kCtrlN: {
        desk::Window w(s);
        records::editFrame(s, "[ FULL SCREEN EDIT - ADD PIN RECORD ]", "INVERSE");
        // When no record could be appended the edit is skipped, since there is no new record for
        // it to work on.
        if (data::F_APPEND(s)) {
          records::FEMPEDIT(s);
          // The new holder is in the index whatever the edit kept: its signature is
          // the one of record n.
          keepIndex(s);
        }
      }
        return refreshed(s, runtime::kBrowseRepaint);
      default: return std::nullopt;
    }
  };
  // The phantom record past the end is no holder to edit.
  m.edit = [&s] { editRecord(s, "[ FULL SCREEN EDIT - PIN RECORD ]"); };
  m.enterEdits = true;
  return m;
}

}  // namespace

int DBPIN(Session& s, int mode, int /*column*/) { return records::browserKey(s, pinMode(s), mode); }

void PINBROW(Session& s) {
  records::cursorOff(s);
  s.set().deleted = true;
  // After a completed browse the cursor may stand anywhere in any order, so area, order and record
  // are put back to D_PIN.
  if (!records::browseRecords(s, pinMode(s))) return;
  data::selectArea(s, data::kAreaPin);
  onCurrentPin(s);
}

}  // namespace virivu::reference
