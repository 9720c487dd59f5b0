// The edit of the current call with its pick lists, and closing it with F4: the
// resolution list that refuses a blank entry, the minutes active, the confirmation,
// and what the history and the PIN record hold afterwards.
#include <gtest/gtest.h>

#include "calls_support.h"
#include "desk/vars.h"
#include "runtime/clock/clock.h"
#include "runtime/keys/key_codes.h"
#include "runtime/screen/screen.h"
#include "runtime/value/date.h"

using namespace virivu;
using namespace virivu::runtime;
namespace vt = virivu::testing;
using vt::CallDesk;
using vt::Row;

namespace {

// Searches row by row for a plain substring, so text broken across two rows is not found. It
// covers the full height of the screen, which lets the tests use it to assert that a list is
// absent as well as present.
bool onScreen(CallDesk& c, const std::string& text) {
  for (int r = 0; r < c.s().screen().rows(); ++r)
    if (c.row(r).find(text) != std::string::npos) return true;
  return false;
}

// From the company field (where the edit starts) to problem category 1.
void toCategory1(CallDesk& c) {
  // Each Enter accepts one field unchanged. The count is tied to the number of fields between the
  // company and category 1: with one more or one fewer, the text typed next would land in another
  // field.
  for (int i = 0; i < 15; ++i) c.type({key::kEnter});
}

// Takes the first INCIDENT record, so it fits only tests whose call under test is that record.
Row callRecord(CallDesk& c) { return c.rows("INCIDENT").at(0); }
// The first record with this PIN wins. A PIN that is not found gives an empty row, and a later
// at() on one of its columns then has nothing to return.
Row holderOf(CallDesk& c, const std::string& pin) {
  for (Row& r : c.rows("PIN"))
    if (vt::text(r, "PIN") == pin) return r;
  return {};
}

}  // namespace

TEST(CallEdit, EscWritesNothingButTheStartOfTheSupportPeriod) {
  CallDesk c;
  std::string pin = c.pin();
  // The blank start date and the zero DAYS set up the two date checks below: the start must become
  // today, while adding zero days must leave the end date where it was.
  c.change("PIN", "PIN", pin, {{"STARTDATE", Value::date(0)}, {"DAYS", Value::num(0)}});
  c.openCall(pin);
  // Read after openCall, so that anything opening the call writes to the holder is already in it
  // and is not taken for an effect of the edit.
  Row before = holderOf(c, pin);
  // The steps run in order, and keys typed in one are handled before the next one starts. That is
  // why the result of a key is checked in a later step than the one that types it.
  c.d.run({
      [&] { c.type({key::kF2}); },
      [&] {
        c.typeText("NEWCO");
        c.type({key::kEsc});
      },
      [] {},
  });
  Row after = holderOf(c, pin);
  EXPECT_EQ(vt::text(after, "COMPANY"), vt::text(before, "COMPANY"));
  EXPECT_EQ(after.at("STARTDATE").asDate(), c.s().clock().today());
  EXPECT_EQ(after.at("ENDDATE").asDate(), before.at("ENDDATE").asDate());  // DAYS 0
  EXPECT_EQ(vt::text(callRecord(c), "CATEGORY1"), "HARDWARE");
}

TEST(CallEdit, EnterOnCategoryOneShowsTheListOnTheTypedValueAndTheChoicesAreSaved) {
  CallDesk c;
  std::string pin = c.pin();
  c.fill("CAT2", "CATEGORY", {});  // an empty list takes any text
  // A holder value that the script passes with Enter and does not change; the last check shows
  // that saving the edit keeps it.
  c.change("PIN", "PIN", pin, {{"PHONE2", Value::str("555-123-4567")}});
  c.openCall(pin);
  c.d.run({
      [&] { c.type({key::kF2}); },
      [&] {
        toCategory1(c);
        c.typeText("SOFTWARE");
        c.type({key::kEnter});
      },
      [&] {
        EXPECT_NE(c.row(3).find("[ SELECT PROBLEM CATEGORY #1 ]"), std::string::npos);
        c.type({key::kEnter});  // the entry under the bar: the typed one
      },
      [&] {
        EXPECT_FALSE(onScreen(c, "[ SELECT PROBLEM CATEGORY #1 ]"));
        c.typeText("ANY PRINTER");
        c.type({key::kEnter});
      },
      [&] {
        // On the resolution, with no list for category 2 on the way.
        EXPECT_FALSE(onScreen(c, "[ SELECT PROBLEM CATEGORY #2 ]"));
        EXPECT_EQ(c.s().screen().row(), 18);
        c.type({key::kEnter});
      },
      [&] {
        EXPECT_NE(c.row(3).find("[ SELECT RESOLUTION ]"), std::string::npos);
        c.type({key::kEsc});  // the list's Esc keeps the field's own text
      },
      [] {},
  });
  Row call = callRecord(c);
  EXPECT_EQ(vt::text(call, "CATEGORY1"), "SOFTWARE");
  EXPECT_EQ(vt::text(call, "CATEGORY2"), "ANY PRINTER");
  Row holder = holderOf(c, pin);
  EXPECT_EQ(vt::text(holder, "LASTCAT1"), "SOFTWARE");
  EXPECT_EQ(vt::text(holder, "LASTCAT2"), "ANY PRINTER");
  // Compared with the call record instead of a literal, because openCall supplied the resolution
  // here and Esc in the list left it alone.
  EXPECT_EQ(vt::text(holder, "LASTRESOLU"), vt::text(call, "RESOLUTION"));
  EXPECT_EQ(vt::text(holder, "PHONE2"), "555-123-4567");
}

TEST(CallEdit, DownOnCategoryOneWithAValueOfTheListShowsNoList) {
  // The trailing blank makes the second text eight characters long, like the HARDWARE already in
  // the field. Typed over that in place, SOFTWAR alone would leave the final E and spell SOFTWARE,
  // which is a value of the list.
  for (const char* typed : {"SOFTWARE", "SOFTWAR "}) {
    CallDesk c;
    c.openCall(c.pin());
    bool listShown = false;
    c.d.run({
        [&] { c.type({key::kF2}); },
        [&] {
          toCategory1(c);
          c.typeText(typed);
          c.type({key::kDown});
        },
        [&] {
          listShown = onScreen(c, "[ SELECT PROBLEM CATEGORY #1 ]");
          c.type({key::kEsc});
          // With the list up, the first Esc closes only the list and a second is needed to leave
          // the edit. Without the list one Esc is enough, so the second is sent only when needed.
          if (listShown) c.type({key::kEsc});
        },
        [] {},
    });
    // A value not in CAT1 shows the list even when left with Down.
    EXPECT_EQ(listShown, std::string(typed) != "SOFTWARE") << typed;
  }
}

TEST(CallClose, AResolutionOfTheListClosesWithoutTheListAndShowsTheMinutes) {
  CallDesk c;
  std::string pin = c.pin();
  c.openCall(pin, "SENT A PATCH");
  std::int32_t today = c.s().clock().today();
  // Filled inside the script and checked after it, because the confirmation is answered in the
  // same step that reads it.
  std::string minutes;
  c.d.run({
      [&] {
        desk::setVar(c.s(), "D_START", Value::str("10:15:00"));
        // 10 * 3600 + 45 * 60 + 30 is 38730 seconds after midnight, or 10:45:30. From the start at
        // 10:15:00 (36900) that is 1830 seconds, hence the 30.50 minutes expected below. Start and
        // clock must both be set before F4 is typed.
        c.d.st.clock->set(today, 10 * 3600 + 45 * 60 + 30);
        c.type({key::kF4});
      },
      [&] {
        EXPECT_FALSE(onScreen(c, "[ SELECT RESOLUTION ]"));
        // The caption takes 14 characters and the resolution 12, so the 30 compared include four
        // blanks: nothing may follow the text directly.
        EXPECT_EQ(c.row(5).substr(3, 30), "Resolution -> SENT A PATCH    ");
        minutes = c.row(7).substr(28, 21);
        c.typeText("Y");
      },
      [&] {
        // Closing leaves no current call: the PIN variable goes back to eleven blanks, the width
        // of a PIN, while the start time becomes an empty string.
        EXPECT_EQ(c.d.var("D_PIN"), std::string(11, ' '));
        EXPECT_EQ(c.d.var("D_START"), "");
      },
  });
  EXPECT_EQ(minutes, "Minutes Active: 30.50");
  auto history = c.rows("HISTORY");
  // Has to be an ASSERT: back() on an empty container is undefined, so the test must stop here if
  // nothing was written.
  ASSERT_FALSE(history.empty());
  const Row& h = history.back();
  EXPECT_EQ(vt::number(h, "REFERENCE"), 500);
  EXPECT_EQ(vt::text(h, "PIN"), pin);
  EXPECT_FALSE(vt::flag(h, "OPEN"));
  EXPECT_EQ(h.at("ENDDATE").asDate(), today);
  EXPECT_EQ(vt::text(h, "ENDTIME"), "10:45:30");
  EXPECT_EQ(vt::text(h, "CLOSEDBY"), "ANNA KOWALSKI");
  EXPECT_EQ(vt::text(h, "TECHNICIAN"), "ANNA KOWALSKI");
  EXPECT_EQ(vt::text(h, "RESOLUTION"), "SENT A PATCH");
  EXPECT_EQ(vt::text(h, "CATEGORY1"), "HARDWARE");
  EXPECT_TRUE(c.live("INCIDENT").empty());
  Row holder = holderOf(c, pin);
  EXPECT_EQ(vt::text(holder, "LASTRESOLU"), "SENT A PATCH");
  EXPECT_EQ(vt::text(holder, "LASTCAT1"), "HARDWARE");
  EXPECT_EQ(vt::text(holder, "LASTCAT2"), "LASER");
  EXPECT_EQ(vt::text(holder, "LASTTIME"), "10:45:30");
  EXPECT_EQ(holder.at("LASTDATE").asDate(), today);
}

TEST(CallClose, ABlankEntryIsRefusedAndEscKeepsTheCallOpen) {
  CallDesk c;
  std::string pin = c.pin();
  c.openCall(pin, "");
  c.d.run({
      [&] {
        // Drops the tones collected so far, so the five counted below belong to F4 and the refused
        // entry alone.
        c.d.takeTones();
        c.type({key::kF4});
      },
      [&] {
        EXPECT_NE(c.row(3).find("[ SELECT RESOLUTION ]"), std::string::npos);
        EXPECT_NE(c.row(18).find("[ CLOSE SUPPORT CALL ]"), std::string::npos);
        c.type({key::kEnter});  // the first entry: blank
      },
      [&] {
        EXPECT_EQ(c.d.st.driver.trimmedRow(24),
                  " You must select a VALID (Not Blank), Resolution Code! !  (Press Esc to Abort)");
        auto tones = c.d.takeTones();
        EXPECT_EQ(tones.size(), 5u);
      },
      [&] {
        // The step that read the message typed no key, so the list has to be up without one.
        EXPECT_NE(c.row(3).find("[ SELECT RESOLUTION ]"), std::string::npos);  // still there
        c.type({key::kEsc});
      },
      [&] { EXPECT_EQ(c.d.var("D_PIN"), pin); },
  });
  Row call = callRecord(c);
  EXPECT_TRUE(vt::flag(call, "OPEN"));
  EXPECT_FALSE(vt::flag(call, "_DELETED"));
  // Either there is no history at all, or its last record is some other call's. The size is tested
  // first because back() must not be reached on an empty table.
  EXPECT_TRUE(c.rows("HISTORY").size() == 0 || vt::number(c.rows("HISTORY").back(), "REFERENCE") != 500);
}

TEST(CallClose, NAfterChoosingKeepsTheCallOpenWithTheChosenResolution) {
  CallDesk c;
  std::string pin = c.pin();
  // A resolution outside the list makes F4 show the list, where one from the list would go
  // straight to the confirmation.
  c.openCall(pin, "NOT IN THE LIST");
  c.d.run({
      [&] { c.type({key::kF4}); },
      [&] {
        // The first entry is the blank one that gets refused, so Down is needed to reach the first
        // usable resolution.
        c.type({key::kDown, key::kEnter});
      },
      [&] {
        EXPECT_EQ(c.row(5).substr(3, 32), "Resolution -> FIXED ON THE PHONE");
        c.typeText("N");
      },
      [&] { EXPECT_EQ(c.d.var("D_PIN"), pin); },
  });
  Row call = callRecord(c);
  EXPECT_TRUE(vt::flag(call, "OPEN"));
  // Answering N cancels the closing but not the choice: the resolution picked from the list is
  // already in the open call's record.
  EXPECT_EQ(vt::text(call, "RESOLUTION"), "FIXED ON THE PHONE");
}
