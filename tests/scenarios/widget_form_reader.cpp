// The form reader and its entry fields: the edge cases the desk's forms rely on.
#include <gtest/gtest.h>

#include "runtime/clock/clock.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/session/session.h"
#include "runtime/term/screen_driver.h"
#include "runtime/ui/form_reader.h"
#include "runtime/value/date.h"

namespace virivu::runtime {
namespace {

// Each test gets its own session, headless screen and two ten-wide text fields bound to `name` and
// `city`, so a test reads the outcome of a form straight from those values. Keys typed before
// `readModal` are taken by it in order; an `onWait` hook supplies keys once none is left. The
// values stand before `fields` because the entries refer to them and must be destroyed first, and
// `s` stands before `d`, which is built on it.
struct FormFixture : ::testing::Test {
  Session s;
  ScreenDriver d{s};
  Value name = Value::str("SMITH     ");
  Value city = Value::str("PARIS     ");
  Value when = Value::date(0);
  Value amount = Value::num(0, 6, 2);
  std::vector<EntryField> fields;

  FormFixture() {
    fields.push_back(EntryField::over("name", 2, 10, name));
    fields.push_back(EntryField::over("city", 3, 10, city, "@!"));
  }
};

TEST_F(FormFixture, EveryPreconditionFalseEndsAtOnce) {
  for (auto& f : fields) f.when = [] { return false; };
  // No key is typed: a wait would throw.
  EXPECT_FALSE(readModal(s, fields));
  s.set().readExit = true;
  EXPECT_FALSE(readModal(s, fields));
  // Even a form that never took a key leaves the cursor at the start of the last row but one.
  EXPECT_EQ(s.screen().row(), s.screen().maxRow() - 1);
  EXPECT_EQ(s.screen().col(), 0);
}

// F9 serves as a probe: its procedure notes the current field's name and moves nothing. Down from
// NAME passes over index 1 and lands on CITY, and Up passes over it again the other way, back to
// NAME.
TEST_F(FormFixture, PreconditionSkipsInTheDirectionOfTravel) {
  fields.insert(fields.begin() + 1, EntryField::over("skip", 4, 10, city));
  fields[1].when = [] { return false; };
  std::vector<std::string> seen;
  s.keyboard().setKey(key::kF9, [&](Session& s, const HotKeyCall&) { seen.push_back(readVar(s)); });
  d.type({key::kF9, key::kDown, key::kF9, key::kUp, key::kF9, key::kCtrlW});
  readModal(s, fields);
  EXPECT_EQ(seen, (std::vector<std::string>{"NAME", "CITY", "NAME"}));
}

// The first Down reaches CITY and the other two change nothing, so the one F9 records CITY alone.
TEST_F(FormFixture, DownOnTheLastFieldStaysUnlessReadExit) {
  std::vector<std::string> seen;
  s.keyboard().setKey(key::kF9, [&](Session& s, const HotKeyCall&) { seen.push_back(readVar(s)); });
  d.type({key::kDown, key::kDown, key::kDown, key::kF9, key::kEnter});
  EXPECT_FALSE(readModal(s, fields));  // Enter on the last field ends it
  EXPECT_EQ(seen, std::vector<std::string>{"CITY"});

  s.set().readExit = true;
  // With `readExit` on, the first Down goes to CITY and the second leaves the form.
  d.type({key::kDown, key::kDown});
  EXPECT_FALSE(readModal(s, fields));  // ends without another key
  d.type({key::kUp});
  EXPECT_FALSE(readModal(s, fields));  // Up on the first field leaves as well
}

TEST_F(FormFixture, EnterPastTheLastEnterableFieldEndsTheForm) {
  // The fields after the first are all skipped: Enter or typing the first full ends
  // the form instead of turning back to it.
  fields[1].when = [] { return false; };
  fields.push_back(EntryField::over("skip", 4, 10, city));
  fields[2].when = [] { return false; };
  d.type({key::kEnter});
  EXPECT_FALSE(readModal(s, fields));
  // Ten letters fill the ten-wide field, which leaves it without Enter. The result is true this
  // time because the text changed.
  d.typeText("ABCDEFGHIJ");
  EXPECT_TRUE(readModal(s, fields));
  EXPECT_EQ(name.asStr(), "ABCDEFGHIJ");
}

// The hot key makes the reader assign the buffer to the variable early, so at the later Enter the
// two are already equal. The change must therefore be remembered from the time of the assignment,
// not found by comparing at the end.
TEST_F(FormFixture, ChangeAssignedBeforeAHotKeyCountsAsUpdated) {
  s.keyboard().setKey(key::kF9, [](Session&, const HotKeyCall&) {});
  d.typeText("J");
  d.type({key::kF9, key::kEnter, key::kEnter});
  EXPECT_TRUE(readModal(s, fields));
  EXPECT_TRUE(updated(s));
  EXPECT_EQ(name.asStr(), "JMITH     ");
}

TEST_F(FormFixture, ValidationSeesWhetherTheFieldChanged) {
  std::vector<bool> seen;
  fields[0].valid = [&](EntryField& f) {
    seen.push_back(f.changed());
    return true;
  };
  // The first Enter leaves the name untouched and gives false; Up comes back from the city, and
  // the Enter after the J gives true. Ctrl-W is pressed in the city, so the name's check does not
  // run a third time.
  d.type({key::kEnter, key::kUp});
  d.typeText("J");
  d.type({key::kEnter, key::kCtrlW});
  EXPECT_TRUE(readModal(s, fields));
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

TEST_F(FormFixture, InsertModeShowsABlockCursorWhileTheCursorIsOn) {
  s.screen().setCursorShape(CursorShape::Underline);
  std::vector<CursorShape> shapes;
  s.keyboard().setKey(
      key::kF9, [&](Session& s, const HotKeyCall&) { shapes.push_back(s.screen().cursorShape()); });
  d.type({key::kF9, key::kIns, key::kF9, key::kIns, key::kF9, key::kIns, key::kCtrlW});
  readModal(s, fields);
  EXPECT_EQ(shapes, (std::vector<CursorShape>{CursorShape::Underline, CursorShape::Block,
                                              CursorShape::Underline}));
  EXPECT_TRUE(s.set().insert);
  EXPECT_EQ(s.screen().cursorShape(), CursorShape::Underline);  // the caller's shape again
  // A hidden cursor stays hidden whatever the mode.
  s.screen().setCursorShape(CursorShape::None);
  // Insert mode is still on from the read above, so only the hidden cursor can keep the block from
  // showing.
  shapes.clear();
  d.type({key::kF9, key::kCtrlW});
  readModal(s, fields);
  EXPECT_EQ(shapes, std::vector<CursorShape>{CursorShape::None});
}

TEST_F(FormFixture, EscWithEscapeOffDoesNothing) {
  s.set().escape = false;
  d.typeText("J");
  d.type({key::kEsc, key::kCtrlW});
  EXPECT_TRUE(readModal(s, fields));
  EXPECT_EQ(name.asStr(), "JMITH     ");

  s.set().escape = true;
  // K makes the buffer KMITH, and Esc drops it in favour of the JMITH stored by the first read.
  d.typeText("K");
  d.type({key::kEsc});
  EXPECT_FALSE(readModal(s, fields));
  EXPECT_EQ(name.asStr(), "JMITH     ");  // the change was undone
  EXPECT_FALSE(updated(s));
}

TEST_F(FormFixture, InvalidDateShowsAndKeepsTheCursorInTheField) {
  installTestClock(s, julianFromYmd(2026, 12, 21), 10 * 3600);  // "92" is 1992 then
  s.set().scoreboard = true;
  std::vector<EntryField> f;
  f.push_back(EntryField::over("when", 5, 20, when));
  // The month comes first, and 31 is no month. The sixth digit fills the field, so the date is
  // checked without Enter and the message is up by the first wait.
  d.typeText("310292");
  int step = 0;
  d.onWait([&] {
    if (step++ == 0) {
      EXPECT_EQ(d.row(0).substr(60, 12), "Invalid Date");
      EXPECT_EQ(d.cursor().row, 5);
      EXPECT_EQ(d.cursor().col, 20);  // at the start of the field
      EXPECT_EQ(d.row(5).substr(20, 8), "31/02/92");
      // The 0 that clears the message is also taken as input: 01 replaces the 31, and the date
      // becomes 2 January 1992.
      d.typeText("01");  // now 01/02/92
      d.type(key::kEnter);
    } else {
      ADD_FAILURE() << "the form should have ended";
      d.type(key::kEsc);
    }
  });
  EXPECT_TRUE(readModal(s, f));
  EXPECT_EQ(d.row(0).substr(60, 12), std::string(12, ' '));  // blanked after the key
  EXPECT_EQ(when.asDate(), julianFromYmd(1992, 1, 2));
}

// The limit is a day, not a whole year. With today at 2 January 2027 it falls on 2 January 2047,
// so 01/03/47 is one day too late and becomes 1947, while 01/15/27 stays in 2027. Six digits fill
// each field, so no Enter is needed.
TEST_F(FormFixture, ATypedTwoDigitYearEndsTwentyYearsAfterTheStationsToday) {
  installTestClock(s, julianFromYmd(2027, 1, 2), 10 * 3600);
  Value first = Value::date(0), second = Value::date(0);
  std::vector<EntryField> f;
  f.push_back(EntryField::over("first", 5, 20, first));
  f.push_back(EntryField::over("second", 6, 20, second));
  d.typeText("011527");
  d.typeText("010347");
  readModal(s, f);
  EXPECT_EQ(first.asDate(), julianFromYmd(2027, 1, 15));
  EXPECT_EQ(second.asDate(), julianFromYmd(1947, 1, 3));
}

TEST_F(FormFixture, RefusedValidationKeepsTheFieldAndUpdated) {
  int calls = 0;
  // Starts as true so that the false expected below can only come from the hot key.
  bool updatedInside = true;
  fields[0].valid = [&](EntryField& f) {
    ++calls;
    return f.value().asStr().substr(0, 3) != "BAD";
  };
  s.keyboard().setKey(key::kF9, [&](Session& s, const HotKeyCall&) { updatedInside = updated(s); });
  // Overwriting turns SMITH into BADTH, which is refused. After Home, GOOD replaces the first four
  // letters and leaves GOODH, which passes on the second call.
  d.typeText("BAD");
  d.type({key::kEnter, key::kF9, key::kHome});
  d.typeText("GOOD");
  d.type({key::kEnter, key::kEsc});
  EXPECT_TRUE(readModal(s, fields));  // Esc on the second field leaves; the first changed
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(updatedInside);  // the refusal put the flag back to its value before
  EXPECT_EQ(name.asStr(), "GOODH     ");
}

// The counterpart of the test above: the name was already accepted as changed, so refusing XARIS
// must put the flag back to true, not clear it.
TEST_F(FormFixture, RefusedValidationAfterAChangedFieldKeepsUpdatedTrue) {
  bool updatedInside = false;
  fields[1].valid = [&](EntryField& f) { return f.value().asStr()[0] != 'X'; };
  s.keyboard().setKey(key::kF9, [&](Session& s, const HotKeyCall&) { updatedInside = updated(s); });
  d.typeText("J");
  d.type({key::kEnter});
  d.typeText("X");
  d.type({key::kEnter, key::kF9, key::kHome});
  d.typeText("L");
  d.type({key::kEnter});
  EXPECT_TRUE(readModal(s, fields));
  EXPECT_TRUE(updatedInside);
  EXPECT_EQ(city.asStr(), "LARIS     ");
}

TEST_F(FormFixture, PicturesNumbersAndTypingOut) {
  std::vector<EntryField> f;
  f.push_back(EntryField::over("amount", 1, 1, amount, "999.99"));
  f.push_back(EntryField::over("code", 2, 1, city, "@! AA-99"));
  // The amount is left by Enter before it is full, so it sounds no bell; the single tone counted
  // below belongs to the code field. There the dash is part of the picture and is stepped over,
  // and `@!` raises the letters: xy42 becomes XY-42.
  d.typeText("12.5");
  d.type(key::kEnter);
  d.typeText("xy42");  // fills the field: the bell, and the form ends
  EXPECT_TRUE(readModal(s, f));
  EXPECT_DOUBLE_EQ(amount.asNum(), 12.5);
  EXPECT_EQ(city.asStr(), "XY-42     ");
  EXPECT_EQ(d.row(1).substr(1, 6), " 12.50");
  ASSERT_EQ(s.screen().tones().size(), 1u);

  // Confirm on: a full field waits for Enter; bell off: no tone.
  s.set().confirm = true;
  s.set().bell = false;
  s.screen().clearTones();
  d.typeText("ab12");
  d.type(key::kEnter);
  std::vector<EntryField> one;
  one.push_back(EntryField::over("code", 2, 1, city, "@! AA-99"));
  EXPECT_TRUE(readModal(s, one));
  EXPECT_EQ(city.asStr(), "AB-12     ");
  EXPECT_TRUE(s.screen().tones().empty());
}

TEST_F(FormFixture, HotKeysSeeTheCallerAndTheAssignedBuffer) {
  // Names the procedure and line that the hot key is told about as its caller.
  ProcGuard g(s, "FEMPEDIT", 42);
  HotKeyCall seen;
  std::string valueSeen;
  s.keyboard().setKey(key::kF2, [&](Session& s, const HotKeyCall& c) {
    seen = c;
    valueSeen = name.asStr();
    name = Value::str("CHANGED   ");  // the field shows the variable afterwards
    // Ends the read from inside the hot key; no further key is typed, so the form could not end
    // otherwise.
    killRead(s);
  });
  d.typeText("J");
  d.type(key::kF2);
  readModal(s, fields);
  EXPECT_EQ(seen.proc, "FEMPEDIT");
  EXPECT_EQ(seen.line, 42);
  EXPECT_EQ(seen.var, "NAME");
  EXPECT_EQ(valueSeen, "JMITH     ");
  EXPECT_EQ(d.row(2).substr(10, 10), "CHANGED   ");
  EXPECT_EQ(getActive(s), nullptr);  // restored after the read
}

TEST_F(FormFixture, InsertModeAndEditingKeys) {
  d.type({key::kIns});
  d.typeText("AB");
  d.type({key::kEnd, key::kBackspace, key::kHome, key::kDel, key::kRight, key::kRight, key::kCtrlY,
          key::kCtrlW});
  EXPECT_TRUE(readModal(s, fields));
  EXPECT_TRUE(s.set().insert);
  // "ABSMITH   " -> End after "ABSMITH", Backspace -> "ABSMIT", Home+Del -> "BSMIT",
  // Ctrl-Y from the third position blanks the rest.
  EXPECT_EQ(name.asStr(), "BS        ");
  s.set().scoreboard = true;
  // Insert mode is still on from the first read, so this one Ins turns it off, and the
  // scoreboard's place for it must be blank.
  d.type({key::kIns, key::kCtrlW});
  readModal(s, fields);
  EXPECT_EQ(d.row(0).substr(60, 3), "   ");
  EXPECT_FALSE(s.set().insert);
}

TEST_F(FormFixture, EmptyFormAndRangeCheck) {
  std::vector<EntryField> none;
  EXPECT_FALSE(readModal(s, none));
  EXPECT_EQ(s.screen().row(), 23);
  s.set().scoreboard = true;
  // 12 lies outside 1 to 9, so the check shows the range and waits; the hook looks at the message
  // at that moment and then supplies the key.
  d.onWait([&] {
    EXPECT_EQ(d.trimmedRow(0).substr(60), "Range: 1 - 9");
    d.type('x');
  });
  EXPECT_FALSE(rangeCheck(s, Value::num(12), Value::num(1), Value::num(9)));
  EXPECT_EQ(d.trimmedRow(0), "");  // blanked after the key
  // The hook expects the range message on the screen, so it is removed before anything else can
  // wait.
  d.onWait(nullptr);
  EXPECT_EQ(s.keyboard().poll(), 'x');  // and the key is still there to be read
  EXPECT_TRUE(rangeCheck(s, Value::num(5), Value::num(1), Value::num(9)));
}

}  // namespace
}  // namespace virivu::runtime
