// The open-calls list on the real main screen: its order, Enter on open and closed
// calls, a call opened by hand, deleting, the field-by-field edit, bad input.
#include <gtest/gtest.h>

#include "calls/calls_actions.h"
#include "main_support.h"
#include "reference/reference_actions.h"
#include "reference_support.h"
#include "runtime/table/work_area.h"
#include "runtime/value/text.h"

using namespace virivu;
using namespace virivu::runtime;
namespace vt = virivu::testing;
using vt::MainDesk;
using vt::Row;

namespace {

Row call(double ref, const std::string& pin, bool open, const std::string& tech = "ANN") {
  return {{"REFERENCE", Value::num(ref)},
          {"PIN", Value::str(pin)},
          {"TECHNICIAN", Value::str(tech)},
          {"OPEN", Value::logical(open)}};
}

void setUp(MainDesk& d, const std::vector<Row>& calls) {
  Row unstarted = vt::holder("30191006002", "JONES", "MARY");
  unstarted["DAYS"] = Value::num(30);
  unstarted["PHONE1"] = Value::str("614-555-1663");
  vt::fillTable(d.st.dir.path, "PIN", {vt::holder("30191006001", "SMITH", "JOHN"), unstarted});
  vt::fillTable(d.st.dir.path, "INCIDENT", calls);
  vt::removeIndexes(d.st.dir.path);
  calls::addActions(d.theDesk());
  reference::addActions(d.theDesk());
}

double referNow(MainDesk& d) {
  virivu::testing::SideStation side(d.st.dir.path);
  Session& s = side.s;
  data::selectArea(s, 15);
  EXPECT_TRUE(data::openTable(s, "REFER.CFG", false));
  data::goTop(s);
  const double r = fieldGet(s, "REFERENCE").asNum();
  data::closeAll(s);
  return r;
}

struct CallRow {
  double reference;
  std::string pin, tech;
  bool open, deleted;
};
std::vector<CallRow> callsNow(MainDesk& d) {
  Session& s = d.st.s;
  data::AreaGuard g(s);
  data::selectArea(s, 3);
  WorkArea& a = s.areas().current();
  std::vector<CallRow> out;
  const std::uint32_t back = a.recno();
  for (std::uint32_t r = 1; r <= a.recCount(); ++r) {
    DBGOTO(s, r);
    out.push_back({fieldGet(s, "REFERENCE").asNum(), fieldGet(s, "PIN").asStr(),
                   trimmed(fieldGet(s, "TECHNICIAN").asStr()), fieldGet(s, "OPEN").asLogical(),
                   a.deleted()});
  }
  DBGOTO(s, back);
  return out;
}

}  // namespace

TEST(OpenCalls, OpenCallsFirstEnterOnClosedIsRefusedEnterOnOpenMakesItCurrent) {
  MainDesk d;
  setUp(d, {call(5, "30191006001", false), call(4, "30191006002", true), call(3, "30191006001", true),
            call(6, "39999999999", true)});
  int code = d.run({
      [&] { d.type({key::kAltO}); },
      [&] {
        EXPECT_EQ(d.st.at(0, 5, 22), "[ OPEN SUPPORT CALLS ]");
        // Open calls in reference order, then the closed one.
        EXPECT_EQ(d.st.at(12, 0, 8), "       3");
        EXPECT_EQ(d.st.at(13, 0, 8), "       4");
        EXPECT_EQ(d.st.at(14, 0, 8), "       6");
        EXPECT_EQ(d.st.at(15, 0, 8), "       5");
        EXPECT_EQ(d.st.at(1, 48, 8), "<OPEN>  ");
        EXPECT_EQ(d.st.at(1, 8, 10), "JOHN SMITH");
        EXPECT_EQ(d.st.at(2, 13, 8), "3       ");
        d.type({key::kDown, key::kDown});
      },
      [&] {
        // A call whose PIN holder is not in the PIN table: no name, no failure.
        EXPECT_EQ(d.st.at(3, 7, 11), "39999999999");
        EXPECT_EQ(d.st.at(1, 8, 30), std::string(30, ' '));
        d.type({key::kDown});
      },
      [&] {
        EXPECT_EQ(d.st.at(1, 48, 8), "<CLOSED>");
        d.type({key::kEnter});
      },
      [&] { EXPECT_EQ(d.st.at(24, 0, 37), " This record has already been Closed!"); },
      [&] {
        EXPECT_EQ(d.st.at(0, 5, 22), "[ OPEN SUPPORT CALLS ]") << "the list stays";
        d.type({key::kUp, key::kUp, key::kEnter});
      },
      [&] {
        EXPECT_EQ(d.var("D_PIN"), "30191006002");
        EXPECT_EQ(d.num("OPT"), 3);
        throw vt::ScriptDone{};
      },
  });
  EXPECT_EQ(code, -1);
}

TEST(OpenCalls, AnEmptyListAndADataKeyThatStartsNoSearch) {
  MainDesk d;
  setUp(d, {});
  int code = d.run({
      [&] { d.type({key::kAltO}); },
      [&] {
        EXPECT_EQ(d.st.at(12, 0, 20), std::string(20, ' '));
        EXPECT_EQ(d.st.at(1, 48, 8), std::string(8, ' '));
        d.takeTones();
        d.type({'7'});
      },
      [&] {
        EXPECT_EQ(d.st.at(15, 12, 6), std::string(6, ' ')) << "no search box";
        EXPECT_TRUE(d.takeTones().empty());
        d.type({key::kF2, key::kDel});
      },
      [&] {
        EXPECT_TRUE(callsNow(d).empty());
        d.type({key::kEsc});
      },
      [&] {
        EXPECT_TRUE(runtime::trimmed(d.var("D_PIN")).empty());
        throw vt::ScriptDone{};
      },
  });
  EXPECT_EQ(code, -1);
}

// Ctrl N, then Esc in the PIN list: nothing changes. Ctrl N and a holder (found with
// fast find) without a start date: the support period starts, the call is made with the next reference
// and becomes current, and the main menu goes into its edit.
TEST(OpenCalls, ACallOpenedByHand) {
  MainDesk d;
  setUp(d, {call(3, "30191006001", true)});
  d.fake("EDITPIN");
  const double refer = referNow(d);
  int code = d.run({
      [&] { d.type({key::kAltO}); },
      [&] { d.type({key::kCtrlN}); },
      [&] {
        EXPECT_EQ(d.st.at(1, 12, 55), "[ FULL SCREEN EDIT - ADD SUPPORT CALL/INCIDENT RECORD ]");
        EXPECT_EQ(d.st.at(4, 11, 11), "30191006001") << "the PIN list from its first holder";
        d.type({key::kEsc});
      },
      [&] {
        EXPECT_EQ(d.st.at(0, 5, 22), "[ OPEN SUPPORT CALLS ]");
        EXPECT_EQ(callsNow(d).size(), 1u);
        EXPECT_EQ(referNow(d), refer);
        // This time the holder is found with fast find.
        d.type({key::kCtrlN, key::kAltF});
        vt::typeText(d, "JONES", {key::kEnter});
      },
      [&] {
        EXPECT_EQ(d.st.at(6, 3, 17), "30191006002 JONES");
        d.type({key::kEnter});
      },
      [] {},  // fast find's closing wait
      [&] {
        EXPECT_EQ(d.st.at(4, 11, 11), "30191006002") << "the PIN list on the holder found";
        EXPECT_EQ(d.st.at(24, 58, 3), "2/2");
        d.type({key::kEnter});
      },
      [&] {
        // Back on the main menu, in the edit of the new call.
        EXPECT_EQ(d.calls["EDITPIN"], 1);
        EXPECT_EQ(d.var("D_PIN"), "30191006002");
        EXPECT_EQ(referNow(d), refer + 1);
        std::vector<CallRow> now = callsNow(d);
        ASSERT_EQ(now.size(), 2u);
        EXPECT_EQ(now[1].reference, refer + 1);
        EXPECT_EQ(now[1].pin, "30191006002");
        EXPECT_EQ(now[1].tech, "System Manager");
        EXPECT_TRUE(now[1].open);
        Session& s = d.st.s;
        data::AreaGuard g(s);
        data::selectArea(s, 3);
        DBGOTO(s, 2);
        EXPECT_EQ(trimmed(fieldGet(s, "PHONE").asStr()), "614-555-1663");
        EXPECT_EQ(fieldGet(s, "DATE").asDate(), s.clock().today());
        data::selectArea(s, 2);
        data::setOrder(s, 1);
        ASSERT_TRUE(DBSEEK(s, Value::str("30191006002")));
        EXPECT_EQ(fieldGet(s, "STARTDATE").asDate(), s.clock().today());
        EXPECT_EQ(fieldGet(s, "ENDDATE").asDate(), s.clock().today() + 30);
        throw vt::ScriptDone{};
      },
  });
  EXPECT_EQ(code, -1);
}

TEST(OpenCalls, DeletingTheFirstCallAndTheFieldByFieldEdit) {
  MainDesk d;
  setUp(d, {call(3, "30191006001", true), call(4, "30191006002", true), call(5, "30191006001", true)});
  int code = d.run({
      [&] { d.type({key::kAltO}); },
      [&] { d.type({key::kCtrlU}); },
      [&] {
        // The deleted call left the list; the cursor is on the new first call.
        EXPECT_EQ(d.st.at(12, 0, 8), "       4");
        EXPECT_EQ(d.st.at(2, 13, 8), "4       ");
        EXPECT_TRUE(callsNow(d)[0].deleted);
        // F2: the editor starts at the seventh field, TECHNICIAN.
        d.type({key::kF2});
        vt::typeText(d, "BOB", {key::kPgDn});
      },
      [&] {
        EXPECT_EQ(d.st.at(8, 14, 3), "BOB");
        EXPECT_EQ(callsNow(d)[1].tech, "BOB");
        EXPECT_EQ(callsNow(d)[2].tech, "ANN");
        d.type({key::kDown, key::kDel});
      },
      [&] {
        // The last call deleted: the cursor moves to the one before it.
        EXPECT_EQ(d.st.at(2, 13, 8), "4       ");
        EXPECT_EQ(d.st.at(13, 0, 8), std::string(8, ' '));
        d.type({key::kEsc});
      },
      [&] { throw vt::ScriptDone{}; },
  });
  EXPECT_EQ(code, -1);
}

// Left with Esc, the list makes no call current: the call table is back on the
// current call, which the edit and the close work on, not on the last one shown.
TEST(OpenCalls, EscLeavesTheCurrentCallCurrent) {
  MainDesk d;
  setUp(d, {call(3, "30191006002", true), call(4, "30191006001", true, "System Manager")});
  int code = d.run({
      [&] {
        EXPECT_EQ(d.var("D_PIN"), "30191006001");
        d.type({key::kAltO});
      },
      [&] {
        EXPECT_EQ(d.st.at(2, 13, 8), "3       ");  // the list starts on the first call
        d.type({key::kEsc});
      },
      [&] {
        EXPECT_EQ(d.var("D_PIN"), "30191006001");
        data::AreaGuard g(d.st.s);
        data::selectArea(d.st.s, 3);
        EXPECT_EQ(fieldGet(d.st.s, "REFERENCE").asNum(), 4);
        throw vt::ScriptDone{};
      },
  });
  EXPECT_EQ(code, -1);
}
