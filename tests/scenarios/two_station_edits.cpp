// Two stations editing one record: the desk on the real main screen (station B) and
// a second station (A) in the same installation saving its own edit, or closing the
// call, while B's operator is still typing. Nothing either saved is lost without the
// operator's word, and nothing is written into a deleted record.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "calls/call_records.h"
#include "calls/calls_actions.h"
#include "data/areas.h"
#include "data/catalogue.h"
#include "main_support.h"
#include "records/fempedit.h"
#include "reference/reference_actions.h"
#include "reference_support.h"
#include "runtime/memvar/memvar.h"
#include "runtime/term/screen_driver.h"
#include "runtime/value/text.h"
#include "support/station.h"

using namespace virivu;
using namespace virivu::runtime;
namespace vt = virivu::testing;
using vt::MainDesk;
using vt::Row;

namespace {

// Station A: its own session in the installation, drawing on a screen of its own,
// the tables open in the desk's areas with every index of theirs that is there.
struct StationA : vt::SideStation {
  explicit StationA(const std::filesystem::path& dir) : SideStation(dir, true) {
    asOperator("ANNA KOWALSKI");
  }
};

std::string text(Session& s, const char* field) { return rtrimmed(data::fieldValue(s, field)->asStr()); }

std::uint32_t recnoAt(MainDesk& d, int area) {
  data::AreaGuard g(d.st.s);
  data::selectArea(d.st.s, area);
  return data::recno(d.st.s);
}

// The installation of the calls closed under B's hands: one holder and its open call
// (reference 3, ANN's, with its comments when given), an empty history, no indexes
// (the start builds them), and the call screens in B's desk.
void oneOpenCall(MainDesk& d, const char* comments = nullptr) {
  vt::fillTable(d.st.dir.path, "PIN", {vt::holder("30191006001", "SMITH", "JOHN")});
  vt::Row call = {{"REFERENCE", Value::num(3)},
                  {"PIN", Value::str("30191006001")},
                  {"TECHNICIAN", Value::str("ANN")},
                  {"OPEN", Value::logical(true)}};
  if (comments) call["COMMENTS"] = Value::str(comments);
  vt::fillTable(d.st.dir.path, "INCIDENT", {call});
  vt::fillTable(d.st.dir.path, "HISTORY", {});
  vt::removeIndexes(d.st.dir.path);
  calls::addActions(d.theDesk());
  reference::addActions(d.theDesk());
}

// Station A, on the installation, closes the call with the holder current; false when
// the closing failed.
bool closeAtA(std::optional<StationA>& a, const std::filesystem::path& dir) {
  a.emplace(dir);
  a->open(data::kAreaPin, "PIN");
  a->open(data::kAreaIncident, "INCIDENT");
  a->open(data::kAreaHistory, "HISTORY");
  data::selectArea(a->s, data::kAreaPin);
  DBGOTO(a->s, 1);
  data::selectArea(a->s, data::kAreaIncident);
  DBGOTO(a->s, 1);
  return calls::closeCurrentCall(a->s);
}

}  // namespace

// Alt B, F2 on one holder at both stations: A saves first, then B. Changes to
// different fields both stay without a question; a field both changed is asked
// about, naming it, and the operator's choice is stored.
TEST(TwoStationEdits, AHolderEditedAtTwoStationsKeepsBothChangesOrTheOperatorsChoice) {
  struct Case {
    const char* what;
    int aEnters;  // A's field: 4 COMPANY, 5 ADDRESS1 (after PIN, CUSTOMER, FNAME, LNAME)
    const char* aText;
    int bEnters;
    const char* bText;
    int answer;  // B's answer to the question; 0: no question expected
    const char* company;
    const char* address;
  };
  const Case cases[] = {
      {"different fields", 4, "AAAA", 5, "BBBB", 0, "AAAA", "BBBB"},
      {"the same field, theirs kept", 4, "AAAA", 4, "BBBB", 'T', "AAAA", "OLD ROAD"},
      {"the same field, mine taken", 4, "AAAA", 4, "BBBB", 'M', "BBBB", "OLD ROAD"},
      {"the same field, the same value", 4, "AAAA", 4, "AAAA", 0, "AAAA", "OLD ROAD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MainDesk d;
    calls::addActions(d.theDesk());
    reference::addActions(d.theDesk());
    Row baker = vt::holder("30191006003", "BAKER", "PAUL");
    baker["COMPANY"] = Value::str("OLD CO");
    baker["ADDRESS1"] = Value::str("OLD ROAD");
    vt::fillTable(d.st.dir.path, "PIN", {baker});
    vt::removeIndexes(d.st.dir.path);
    std::optional<StationA> a;
    std::string question;
    std::vector<std::function<void()>> script = {
        [&] { d.type({key::kAltB}); },
        [&] { d.type({key::kF2}); },
        [&] {
          // B is in the form. A edits the same holder and saves.
          a.emplace(d.st.dir.path);
          a->open(data::kAreaPin, "PIN");
          DBGOTO(a->s, recnoAt(d, data::kAreaPin));
          a->driver->onWait([&] {
            for (int i = 0; i < c.aEnters; ++i) a->driver->type(key::kEnter);
            a->driver->typeText(c.aText);
            a->driver->type(key::kPgDn);
          });
          records::FEMPEDIT(a->s);
          for (int i = 0; i < c.bEnters; ++i) d.type({key::kEnter});
          vt::typeText(d, c.bText, {key::kPgDn});
        },
    };
    if (c.answer) {
      script.push_back([&] {
        for (int r = 9; r <= 14; ++r) question += d.st.row(r) + "\n";
        d.type({c.answer});
      });
    }
    script.push_back([&] {
      if (!c.answer) {
        EXPECT_EQ(d.st.row(10).find("Another station changed"), std::string::npos) << "asked";
      }
      StationA check(d.st.dir.path);
      check.open(data::kAreaPin, "PIN");
      DBGOTO(check.s, 1);
      EXPECT_EQ(text(check.s, "COMPANY").substr(0, 4), std::string(c.company).substr(0, 4));
      EXPECT_EQ(text(check.s, "ADDRESS1").substr(0, 4), std::string(c.address).substr(0, 4));
      EXPECT_EQ(text(check.s, "LNAME"), "BAKER");
      throw vt::ScriptDone{};
    });
    int code = d.run(script);
    EXPECT_EQ(code, -1);
    if (c.answer) {
      EXPECT_NE(question.find("Another station changed this record"), std::string::npos) << question;
      EXPECT_NE(question.find("COMPANY"), std::string::npos) << question;
      EXPECT_EQ(question.find("ADDRESS1"), std::string::npos) << question;
    }
  }
}

// B edits an open call (Alt O, F2) while A closes it: B's change goes into the call's
// history record and row 24 says so; the deleted call record is not written.
TEST(TwoStationEdits, AnEditOfACallAnotherStationClosedGoesIntoItsHistoryRecord) {
  MainDesk d;
  oneOpenCall(d, "printer jams");
  std::optional<StationA> a;
  int code = d.run({
      [&] { d.type({key::kAltO}); },
      [&] { d.type({key::kF2}); },
      [&] {
        // B's form stands on TECHNICIAN. A closes the call.
        ASSERT_TRUE(closeAtA(a, d.st.dir.path));
        vt::typeText(d, "BOB", {key::kPgDn});
      },
      [&] {
        EXPECT_NE(d.st.row(24).find("closed this call meanwhile"), std::string::npos) << d.st.row(24);
        StationA check(d.st.dir.path);
        check.open(data::kAreaIncident, "INCIDENT");
        DBGOTO(check.s, 1);
        EXPECT_TRUE(data::deleted(check.s));
        EXPECT_EQ(text(check.s, "TECHNICIAN"), "ANN") << "written into the deleted call record";
        check.open(data::kAreaHistory, "HISTORY");
        ASSERT_EQ(data::recordCount(check.s), 1u);
        DBGOTO(check.s, 1);
        EXPECT_EQ(data::fieldValue(check.s, "REFERENCE")->asNum(), 3);
        EXPECT_EQ(text(check.s, "TECHNICIAN"), "BOB");
        EXPECT_EQ(text(check.s, "COMMENTS"), "printer jams");
        EXPECT_FALSE(data::logicalOf(check.s, "OPEN"));
        EXPECT_EQ(text(check.s, "CLOSEDBY"), "ANNA KOWALSKI");
        throw vt::ScriptDone{};
      },
  });
  EXPECT_EQ(code, -1);
}

// B writes a note on an open call (Alt O, Alt N) while A closes the call: the note goes
// into the call's history record, not into the deleted call record.
TEST(TwoStationEdits, ANoteOnACallAnotherStationClosedGoesIntoItsHistoryRecord) {
  MainDesk d;
  oneOpenCall(d);
  std::optional<StationA> a;
  int code = d.run({
      [&] { d.type({key::kAltO}); },
      [&] { d.type({key::kAltN}); },
      [&] {
        // B is in the note editor. A closes the call; B saves its note (Ctrl W).
        ASSERT_TRUE(closeAtA(a, d.st.dir.path));
        vt::typeText(d, "called back, fixed", {23});
      },
      [&] {
        StationA check(d.st.dir.path);
        check.open(data::kAreaIncident, "INCIDENT");
        DBGOTO(check.s, 1);
        EXPECT_TRUE(data::deleted(check.s));
        EXPECT_EQ(data::textOf(check.s, "NOTES"), "") << "written into the deleted call record";
        check.open(data::kAreaHistory, "HISTORY");
        ASSERT_EQ(data::recordCount(check.s), 1u);
        DBGOTO(check.s, 1);
        EXPECT_EQ(data::textOf(check.s, "NOTES"), "called back, fixed");
        throw vt::ScriptDone{};
      },
  });
  EXPECT_EQ(code, -1);
}
