/*
 * Lets the operator take a waiting telephone call from the incoming log. INCOMING opens the log,
 * imports the call files from the drop directory, then browses the log from the earliest waiting
 * entry, with DBINCOM answering the browse's keys. The chosen entry's PIN is looked up, or picked
 * by hand in pickPin, before takeLogEntry takes the call. The PIN table's position is shared
 * state: seekPin and pickPin set it, and pinView shows whatever record it stands on.
 */
#include "calls/incoming.h"

#include "calls/call_records.h"
#include "calls/call_screen.h"
#include "calls/intake.h"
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
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/value/format.h"

namespace virivu::calls {

using runtime::Session;
using runtime::Value;
namespace key = runtime::key;

namespace {

constexpr int kLogWindow = 50;

void clearArrowKeys(Session& s) {
  s.keyboard().clearKey(key::kUp);
  s.keyboard().clearKey(key::kDown);
}

// A whole number without padding: 42 is formatted ten wide, then trimmed to "42".
std::string num(double n) { return desk::trimmed(runtime::strOf(n, 10, 0)); }

// The caller's PIN record in rows 0-9 (the PIN table stands on it).
void pinView(Session& s) {
  runtime::Screen& sc = s.screen();
  desk::Window w(s, desk::Window::ColourOnly{});
  w.color("INVERSE");
  desk::CENTER1(s, "[ VIEW PIN INFORMATION OF INCOMING PHONE CALL ]", 0);
  w.color("WHITE");
  sc.clear(1, 1, 8, 78);
  data::AreaGuard back(s);
  data::selectArea(s, kAreaPin);
  auto label = [&](int r, int c, const char* t) {
    w.color("GREEN");
    sc.say(r, c, t);
  };
  // Values stop at column 78, inside the box.
  auto value = [&](int r, int c, std::string_view t, int n, const char* colour = "WHITE") {
    w.color(colour);
    // PHONE1 asks for 30 characters at column 51, but 79 - 51 = 28, so it fills columns 51 to 78
    // and leaves the frame alone.
    sc.say(r, c, desk::PAD(t, std::min(n, 79 - c)));
  };
  label(1, 3, "PIN               First Name                   Last Name");
  value(1, 7, textOf(s, "PIN"), 11);
  value(1, 32, textOf(s, "FNAME"), 15);
  value(1, 60, textOf(s, "LNAME"), 15);
  label(2, 3, "Company                                  Phones");
  value(2, 12, textOf(s, "COMPANY"), 30);
  value(2, 51, textOf(s, "PHONE1"), 30);
  label(3, 3, "City/ST");
  // STATE and ZIP are trimmed as a pair, so a missing one leaves no stray blank; the comma is
  // there even when CITY is blank.
  value(3, 12,
        desk::trimmed(textOf(s, "CITY")) + ", " +
            desk::trimmed(textOf(s, "STATE") + " " + textOf(s, "ZIP")),
        34);
  value(3, 51, textOf(s, "PHONE2"), 30);
  label(4, 49, "DOB           SSN");
  value(4, 12, textOf(s, "USERFIELD1"), 30);
  value(4, 53, dateText(s, dateOf(s, "DOB")), 8);
  value(4, 67, textOf(s, "SSN"), 11);
  label(5, 3, "Last Problem");
  value(5, 16, textOf(s, "LASTCAT1") + " " + textOf(s, "LASTCAT2"), 61, "MAGENTA");
  label(6, 3, "Last Resolution");
  value(6, 19, textOf(s, "LASTRESOLU"), 30, "MAGENTA");
  label(7, 3, "Started            End Date            Number of Calls");
  value(7, 11, dateText(s, dateOf(s, "DATE")), 8);
  value(7, 31, dateText(s, dateOf(s, "ENDDATE")), 8);
  value(7, 58, num(numOf(s, "CALLS")), 6);
  label(8, 3, "Customer");
  // No seek is made here: the customer shown is the one its table already stands on.
  data::selectArea(s, data::kAreaCustomer);
  if (data::areaUsed(s) && !data::eof(s)) {
    value(8, 12,
          "(" + num(numOf(s, "CUSTOMER")) + ") " + desk::trimmed(textOf(s, "NAME")) + "  " +
              dateText(s, dateOf(s, "DATE")),
          66, "CYAN");
  } else {
    value(8, 3, "Could Not locate customer in the database!", 42, "CYAN");
  }
}

// The PIN table browsed from its first record in rows 10-20 for the operator to pick
// the caller; true when a record was chosen with Enter.
bool pickPin(Session& s) {
  data::AreaGuard back(s);
  data::selectArea(s, kAreaPin);
  data::setOrder(s, 1);
  data::goTop(s);
  // The answers steer the browse: 0 ends it, 1 goes on, and 2 follows a key search (F5-F8), which
  // may have moved the table to another record.
  browseAllFields(s, 10, 0, 20, 79, [&s](int mode, int) {
    if (mode < runtime::kBrowseKey) return 1;
    int k = s.keyboard().lastKey();
    if (k == key::kEsc || k == key::kEnter) return 0;
    if (key::fKeyIn(k, 5, 8)) {
      records::FINDER(s, 3);
      return 2;
    }
    return 1;
  });
  s.screen().clear(10, 0, 20, 79);
  // Enter on an empty table chooses nothing, hence the end-of-file test.
  bool chosen = s.keyboard().lastKey() == key::kEnter && !data::eof(s);
  // A call left without a holder has none: the PIN table stands past its end, so the
  // panel shows no one and closing the call touches no PIN record.
  if (!chosen) runtime::DBGOTO(s, data::recordCount(s) + 1);
  back.dismiss();
  data::selectArea(s, kAreaLog);
  return chosen;
}

// The last 50 visible log entries: the earliest waiting one, 0 when none waits.
std::uint32_t earliestWaiting(Session& s) {
  // Walks backwards and overwrites the result at each unclosed entry, so the last one written is
  // the earliest. With entries 1 to 120 it looks at 120 down to 71: if 110 and 80 are waiting the
  // answer is 80, and if only 60 is waiting the answer is 0. Record numbers start at 1, which
  // leaves 0 free to mean none.
  data::goBottom(s);
  std::uint32_t earliest = 0;
  for (int n = 0; n < kLogWindow && !data::eof(s); ++n) {
    if (!logicalOf(s, "CLOSED")) earliest = data::recno(s);
    std::uint32_t before = data::recno(s);
    runtime::DBSKIP(s, -1);
    if (data::recno(s) == before) break;  // the first record
  }
  return earliest;
}

}  // namespace

// Answers 0 to end the browse and 1 to go on. It ends only on Esc or on Enter over an unclosed
// entry, and INCOMING tells the two apart by the last key.
int DBINCOM(Session& s, int mode, int) {
  if (mode < runtime::kBrowseKey) {
    clearArrowKeys(s);
    desk::STATLINE2(s);
    return 1;
  }
  int k = s.keyboard().lastKey();
  // Must stand before the general Enter test below, which would otherwise end the browse with a
  // closed entry chosen.
  if (k == key::kEnter && logicalOf(s, "CLOSED")) {
    desk::LINE24(s, " This record has already been Closed!", "RBLINK", 3);
    return 1;
  }
  if (k == key::kEsc || k == key::kEnter) return 0;
  if (k == key::kF2) {
    if (!seekPin(s, textOf(s, "PIN"))) {
      desk::LINE24(s, " PIN number not Valid!   Not found in database!", "RBLINK", 6);
      return 1;
    }
    // Covers rows 0-9, the rows pinView draws over, and lives until the key wait is done.
    desk::Window rows(s, 0, 0, 9, 79);
    pinView(s);
    desk::LINE24(s, " Press any key to continue...", "RBLINK", 60);
    return 1;
  }
  return 1;
}

void INCOMING(Session& s) {
  runtime::Screen& sc = s.screen();
  desk::Window whole(s);
  sc.setCursorShape(runtime::CursorShape::None);
  bool deletedBefore = s.set().deleted;
  // Deleted log entries must be hidden from both the search for waiting calls and the browse. The
  // setting belongs to the session, so a destructor puts it back on each of the returns below.
  s.set().deleted = true;
  struct Restore {
    Session& s;
    bool deleted;
    ~Restore() { s.set().deleted = deleted; }
  } restoreDeleted{s, deletedBefore};

  desk::Window frame(s, desk::Window::ColourOnly{});
  frame.color("BLUE");
  sc.clear(0, 0, 9, 79);
  sc.box(0, 0, 9, 79, runtime::kFrameDouble, sc.attr());
  frame.color("INVERSE2");
  desk::CENTER1(s, "[ SELECT INCOMING PHONE CALL ]", 0);
  frame.color("WHITE");

  data::AreaGuard back(s);
  data::selectArea(s, kAreaInlog);
  const data::TableSpec* inlog = data::findTable("INLOG");
  // A log already open in this area is used as it stands; it is opened only when the area is empty
  // or holds another table.
  if (!(data::areaUsed(s) && data::alias(s) == "INLOG") &&
      !data::USE_NET(s, data::prefixOf(s, inlog->place) + "INLOG", false, 15)) {
    desk::LINE24(s, "Could not open the Incoming Log Database!", "RBLINK", 3);
    return;
  }

  std::string dropDir = desk::trimmed(desk::strVar(s, "D_LOGLOC"));
  ImportHooks hooks;
  hooks.notice = [&s](std::string_view m) { desk::LINE24(s, m, "RBLINK", 3); };
  // Importing comes before the search for waiting entries, so that calls just dropped are offered
  // in this same visit.
  ImportResult imported = importCallFiles(s, dropDir, hooks);
  if (!imported.listed) {
    desk::LINE24(s, dropDirMessage(dropDir), "RBLINK", 5);
    return;
  }

  // The log is shown again when the chosen entry was taken meanwhile by another
  // station: the operator sees the refusal and the entries still waiting.
  for (;;) {
    data::selectArea(s, kAreaLog);
    std::uint32_t first = earliestWaiting(s);
    if (first == 0) {
      desk::LINE24(s, " Incoming Phone Log Is Empty...", "WBLINK", 5);
      return;
    }
    runtime::DBGOTO(s, first);
    frame.color("INVERSE1");
    sc.clear(21, 0, 23, 79);
    sc.say(21, 1, "Esc (Exit)   F1 (Help)   Enter (Select)   F2 (Expand)");
    frame.color("WHITE");
    sc.setCursorShape(runtime::CursorShape::None);
    browseAllFields(
        s, 1, 1, 8, 78, [&s](int mode, int col) { return DBINCOM(s, mode, col); }, true);
    data::selectArea(s, kAreaLog);
    // The area is selected again first, because the end-of-file test and the PIN read below must
    // look at the log entry.
    if (s.keyboard().lastKey() == key::kEsc || data::eof(s)) return;

    // Taking the call.
    bool valid = seekPin(s, textOf(s, "PIN"));
    if (!valid) {
      desk::LINE24(s, " PIN not found!  Invalid PIN!  Check it out...", "RBLINK", 4);
      // Esc in the PIN list does not call off the taking: the call goes on without a holder, with
      // `valid` false and the PIN table past its end.
      valid = pickPin(s);
    }
    data::selectArea(s, kAreaLog);
    // The entry was waiting when the browse read it, but that may be out of date by now, so
    // takeLogEntry has the last word. A refusal goes round the loop, which works out the earliest
    // waiting entry afresh.
    if (!takeLogEntry(s, valid).refused) return;
    desk::LINE24(s, " This call is no longer waiting: another station has taken it!", "RBLINK", 3);
  }
}

}  // namespace virivu::calls
