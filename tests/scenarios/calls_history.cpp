// The call history on the real main screen: where it starts, newest first for a
// PIN, deleting, the keys, bad input.
#include <gtest/gtest.h>

#include "calls/calls_actions.h"
#include "main_support.h"
#include "reference/reference_actions.h"
#include "reference_support.h"
#include "runtime/table/work_area.h"
#include "runtime/value/date.h"
#include "runtime/value/text.h"

using namespace virivu;
using namespace virivu::runtime;
namespace vt = virivu::testing;
using vt::MainDesk;
using vt::Row;

namespace {

// A day number, so that test dates can be made by adding whole days to it.
const std::int32_t kDay = julianFromYmd(2026, 12, 1);

// startDay and endDay are offsets from kDay. For example, closed(13, pin, 4, 9) starts on 5
// December 2026 and ends on 10 December, five days later.
Row closed(double ref, const std::string& pin, int startDay, int endDay) {
  return {{"REFERENCE", Value::num(ref)},         {"PIN", Value::str(pin)},
          {"DATE", Value::date(kDay + startDay)}, {"ENDDATE", Value::date(kDay + endDay)},
          {"TECHNICIAN", Value::str("ANN")},      {"OPEN", Value::logical(false)}};
}

// Prepares the tables and actions, and must be called before run(). currentPin becomes the single
// open INCIDENT record; an empty string leaves that table without records, which means no current
// call.
void setUp(MainDesk& d, const std::vector<Row>& history, const std::string& currentPin) {
  vt::fillTable(d.st.dir.path, "PIN",
                {vt::holder("30191006001", "SMITH", "JOHN"), vt::holder("30191006002", "JONES", "MARY"),
                 vt::holder("30191006003", "BAKER", "PAUL")});
  vt::fillTable(d.st.dir.path, "HISTORY", history);
  std::vector<Row> open;
  if (!currentPin.empty())
    open.push_back({{"REFERENCE", Value::num(99)},
                    {"PIN", Value::str(currentPin)},
                    {"TECHNICIAN", Value::str("System Manager")},
                    {"OPEN", Value::logical(true)}});
  vt::fillTable(d.st.dir.path, "INCIDENT", open);
  // An index describes the records it was built from. The tables have just been refilled, so
  // indexes left from earlier contents would no longer match them; this therefore comes after the
  // last fillTable.
  vt::removeIndexes(d.st.dir.path);
  calls::addActions(d.theDesk());
  reference::addActions(d.theDesk());
}

// References of the browse rows from row 12 on, as long as there are any.
std::vector<std::string> rowsShown(MainDesk& d) {
  std::vector<std::string> out;
  for (int r = 12; r <= 20; ++r) {
    std::string ref = trimmed(d.st.at(r, 0, 8));
    // The first blank reference ends the list, so an empty browse gives an empty vector, and a gap
    // between rows would hide whatever stands below it.
    if (ref.empty()) break;
    out.push_back(ref);
  }
  return out;
}

// Stored in neither PIN nor date order, so the order on screen must come from the browse.
// 30191006002 owns 13, 15 and 11, ending on days 9, 5 and 2. PINs run downwards, so 14 of
// 30191006003 sorts above them and 12 of 30191006001 below.
const std::vector<Row> kThreePins = {closed(11, "30191006002", 0, 2), closed(12, "30191006001", 1, 3),
                                     closed(13, "30191006002", 4, 9), closed(14, "30191006003", 5, 6),
                                     closed(15, "30191006002", 2, 5)};

}  // namespace

TEST(CallHistory, StartsOnTheCurrentPinsNewestCallNewestFirst) {
  MainDesk d;
  setUp(d, kThreePins, "30191006002");
  int code = d.run({
      [&] { d.type({key::kAltH}); },
      [&] {
        EXPECT_EQ(d.st.at(0, 5, 28), "[ HISTORY OF SUPPORT CALLS ]");
        // The current PIN's calls, newest end date first, from the top of the window.
        EXPECT_EQ(rowsShown(d), (std::vector<std::string>{"13", "15", "11", "12"}));
        EXPECT_EQ(d.st.at(1, 8, 10), "MARY JONES");
        EXPECT_EQ(d.st.at(2, 13, 8), "      13");
        // Reference 13 runs from day 4 to day 9, which gives 5.
        EXPECT_EQ(d.st.at(7, 44, 5), "5    ") << "days from start to end";
        // From 13 over 15 to 11, still the same PIN; the third Down in the next step crosses to
        // 12, which belongs to another holder.
        d.type({key::kDown, key::kDown});
      },
      [&] {
        // The name follows the highlighted call.
        EXPECT_EQ(d.st.at(2, 13, 8), "      11");
        d.type({key::kDown});
      },
      [&] {
        EXPECT_EQ(d.st.at(1, 8, 10), "JOHN SMITH");
        // Clears earlier tones, so that the exact comparison in the next step sees only what F7
        // produced.
        d.takeTones();
        d.type({key::kF7});
      },
      [&] {
        EXPECT_EQ(d.takeTones(), (std::vector<Tone>{{4333, 0.1}}));
        d.type({';'});
      },
      [&] {
        EXPECT_NE(d.st.at(15, 12, 6), "Enter ") << "';' starts no search";
        d.type({'3'});
      },
      [&] {
        EXPECT_EQ(d.st.at(15, 12, 6), "Enter ") << "a data key starts the search";
        // Leaves the search the digit opened, so that F6 reaches the browse and is not taken as
        // input to the search.
        d.type({key::kEsc});
      },
      [&] {
        // F6: the PIN order, whose keys are descending; the PIN's newest call.
        d.type({key::kF6});
        // The highlight was last moved to 12, a call of another PIN, so landing on 13 shows that
        // the search really moved it.
        vt::typeText(d, "30191006002", {key::kEnter});
      },
      [&] {
        EXPECT_EQ(d.st.at(2, 13, 8), "      13");
        d.type({key::kEsc});
      },
      [&] {
        // The relation is gone and the PIN table is back on the current holder.
        data::AreaGuard g(d.st.s);
        data::selectArea(d.st.s, 2);
        EXPECT_EQ(fieldGet(d.st.s, "PIN").asStr(), "30191006002");
        throw vt::ScriptDone{};
      },
  });
  // The script ends by throwing ScriptDone, and run() then returns -1. The check shows that the
  // run was ended by the script's last step.
  EXPECT_EQ(code, -1);
}

TEST(CallHistory, WhereItStartsWithoutACallOrWithoutClosedCalls) {
  struct Case {
    const char* what;
    std::string pin;
  };
  // The second PIN has neither a closed call nor a holder record, so there is nothing of its own
  // to start on. Both cases must end up on the same record, reference 14.
  for (const Case& c : {Case{"no current call: the first of the PIN order", ""},
                        Case{"a current PIN with no closed calls: the top", "30191006009"}}) {
    SCOPED_TRACE(c.what);
    MainDesk d;
    setUp(d, kThreePins, c.pin);
    int code = d.run({
        [&] { d.type({key::kAltH}); },
        [&] {
          // Descending PIN, then newest first: 30191006003 comes first.
          EXPECT_EQ(d.st.at(2, 13, 8), "      14");
          EXPECT_EQ(rowsShown(d).front(), "14");
          EXPECT_EQ(d.st.at(1, 8, 10), "PAUL BAKER");
          throw vt::ScriptDone{};
        },
    });
    EXPECT_EQ(code, -1);
  }
}

TEST(CallHistory, DeletingTheFirstAndTheOnlyRecordAndACallWhosePinIsMissing) {
  MainDesk d;
  // 38888888888 is not among the holders setUp writes. Being the higher PIN, it sorts first
  // although its record is stored second.
  setUp(d, {closed(21, "30191006001", 0, 1), closed(22, "38888888888", 0, 3)}, "");
  int code = d.run({
      [&] { d.type({key::kAltH}); },
      [&] {
        EXPECT_EQ(rowsShown(d), (std::vector<std::string>{"22", "21"}));
        EXPECT_EQ(d.st.at(3, 7, 11), "38888888888");
        EXPECT_EQ(d.st.at(1, 8, 30), std::string(30, ' ')) << "no holder: no name";
        d.type({key::kDel});
      },
      [&] {
        EXPECT_EQ(rowsShown(d), std::vector<std::string>{"21"});
        EXPECT_EQ(d.st.at(2, 13, 8), "      21");
        // Ctrl-U deletes the highlighted record just as Del did in the step before, so both keys
        // are covered.
        d.type({key::kCtrlU});
      },
      [&] {
        EXPECT_TRUE(rowsShown(d).empty()) << "the only record deleted: an empty browse";
        EXPECT_EQ(d.st.at(3, 7, 11), std::string(11, ' '));
        d.type({key::kF2, key::kEnter, key::kDel});  // nothing to edit or delete
      },
      [&] {
        Session& s = d.st.s;
        data::AreaGuard g(s);
        data::selectArea(s, 5);
        WorkArea& a = s.areas().current();
        // Deleting only marks a record. Both are still counted and can still be reached by number,
        // 1 being reference 21 and 2 being reference 22, as setUp stored them.
        EXPECT_EQ(a.recCount(), 2u);
        DBGOTO(s, 1);
        EXPECT_TRUE(a.deleted());
        DBGOTO(s, 2);
        EXPECT_TRUE(a.deleted());
        throw vt::ScriptDone{};
      },
  });
  EXPECT_EQ(code, -1);
}
