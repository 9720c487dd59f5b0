// The PIN holders' browser on the real main screen: the panel, where it starts and
// ends, the keys; and PIN.VEZ kept current, seen by a second station at once.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "calls/calls_actions.h"
#include "fulltext/bind/fastfind_search.h"
#include "fulltext/engine/lexi_station.h"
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

constexpr int kAltB = key::kAltB;

bool blinks(MainDesk& d, int r, int c) { return (d.st.driver.attr(r, c) & 0x80) != 0; }

std::int32_t today(MainDesk& d) { return d.st.s.clock().today(); }

void threeHolders(MainDesk& d) {
  Row smith = vt::holder("30191006001", "SMITH", "JOHN");
  smith["CALLIMIT"] = Value::num(5);
  smith["CALLS"] = Value::num(5);
  smith["ENDDATE"] = Value::date(today(d));
  Row jones = vt::holder("30191006002", "JONES", "MARY");
  jones[vt::kDeleted] = Value();
  Row baker = vt::holder("30191006003", "BAKER", "PAUL");
  baker["CALLS"] = Value::num(5);  // no call limit: never blinks
  baker["ENDDATE"] = Value::date(today(d) + 10);
  // Record order differs from PIN order: BAKER is record 1.
  vt::fillTable(d.st.dir.path, "PIN", {baker, jones, smith});
  vt::removeIndexes(d.st.dir.path);
}

// Adds an open call of the operator, so the log-in scan makes its PIN current.
void openCallFor(MainDesk& d, const std::string& pin) {
  vt::fillTable(d.st.dir.path, "INCIDENT",
                {{{"REFERENCE", Value::num(7)},
                  {"PIN", Value::str(pin)},
                  {"TECHNICIAN", Value::str("System Manager")},
                  {"OPEN", Value::logical(true)}}});
}

std::string areaPin(MainDesk& d) {
  data::AreaGuard g(d.st.s);
  data::selectArea(d.st.s, 2);
  auto v = data::fieldValue(d.st.s, "PIN");
  return v && v->isStr() ? v->asStr() : std::string();
}

}  // namespace

TEST(PinBrowser, PanelStartEndAndKeysWithNoCurrentCall) {
  MainDesk d;
  reference::addActions(d.theDesk());
  threeHolders(d);
  int code = d.run({
      [&] { d.type({kAltB}); },
      [&] {
        // The first holder in PIN order, whatever its record number.
        EXPECT_EQ(d.st.at(5, 12, 11), "30191006001");
        EXPECT_EQ(d.st.at(1, 8, 30), "JOHN SMITH                    ");
        EXPECT_EQ(d.st.at(1, 47, 5), "    5");
        EXPECT_TRUE(blinks(d, 1, 51)) << "calls at the limit";
        EXPECT_TRUE(blinks(d, 6, 31)) << "support ending today";
        EXPECT_EQ(d.st.at(0, 5, 23), "[ PIN DATABASE BROWSE ]");
        // The deleted holder is not among the rows.
        EXPECT_EQ(d.st.at(12, 0, 11), "30191006001");
        EXPECT_EQ(d.st.at(13, 0, 11), "30191006003");
        EXPECT_EQ(d.st.at(14, 0, 11), std::string(11, ' '));
        d.type({key::kDown});
      },
      [&] {
        EXPECT_EQ(d.st.at(1, 8, 10), "PAUL BAKER");
        EXPECT_FALSE(blinks(d, 1, 51)) << "no call limit";
        EXPECT_FALSE(blinks(d, 6, 31));
        d.takeTones();
        d.type({key::kF9});
      },
      [&] {
        EXPECT_EQ(d.takeTones(), (std::vector<Tone>{{4333, 0.1}}));
        EXPECT_EQ(d.st.at(5, 12, 11), "30191006003") << "F9 leaves the browser where it was";
        d.type({key::kEsc});
      },
      [&] {
        EXPECT_TRUE(runtime::trimmed(d.var("D_PIN")).empty());
        EXPECT_EQ(areaPin(d), "30191006001") << "back on the first holder";
        throw vt::ScriptDone{};
      },
  });
  EXPECT_EQ(code, -1);
}

TEST(PinBrowser, StartsAndEndsOnTheCurrentPinAndKeySearchesByLastName) {
  MainDesk d;
  reference::addActions(d.theDesk());
  threeHolders(d);
  openCallFor(d, "30191006003");
  int code = d.run({
      [&] {
        EXPECT_EQ(d.var("D_PIN"), "30191006003");
        d.type({kAltB});
      },
      [&] {
        EXPECT_EQ(d.st.at(5, 12, 11), "30191006003");
        // F8: the last-name order; a prefix finds the first name that begins with it.
        d.type({key::kF8});
        vt::typeText(d, "SMI", {key::kEnter});
      },
      [&] {
        EXPECT_EQ(d.st.at(5, 12, 11), "30191006001");
        d.type({key::kEsc});
      },
      [&] {
        EXPECT_EQ(d.var("D_PIN"), "30191006003") << "browsing changes no current PIN";
        EXPECT_EQ(areaPin(d), "30191006003");
        throw vt::ScriptDone{};
      },
  });
  EXPECT_EQ(code, -1);
}

// One station adds and edits PIN holders in the browser; a second station, which
// has searched PIN.VEZ before and keeps what it read, finds them by their new
// words at its next search. A holder another program appended without the index
// is found by the first station's fast find.
TEST(PinBrowser, AddedAndEditedHoldersAreFoundAtOnceOnAnotherStation) {
  MainDesk d;
  reference::addActions(d.theDesk());
  threeHolders(d);

  virivu::testing::SideStation bSide(d.st.dir.path);
  Session& b = bSide.s;
  int handle = -1;
  auto find = [&](const std::string& q) {
    std::vector<std::string> pins;
    fulltext::fastFindSearch(b, handle, q, 0, [&](const std::string& line) {
      pins.push_back(line.substr(0, 11));
      return true;
    });
    return pins;
  };
  auto stationB = [&] {
    data::selectArea(b, 2);
    ASSERT_TRUE(data::openTable(b, "PIN.DBF", false));
    const std::string vez = (d.st.dir.path / "PIN.VEZ").string();
    // A file long settled: its signatures are kept between searches.
    std::filesystem::last_write_time(
        vez, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    handle = fulltext::lexiEngine(b).open(vez, 32, false);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(find("BAKER"), std::vector<std::string>{"30191006003"});
  };

  int code = d.run({
      [&] {
        stationB();
        d.type({kAltB});
      },
      [&] {
        d.type({key::kCtrlN});
        // PIN (full: the form moves on), CUSTOMER, FNAME, LNAME, then save.
        vt::typeText(d, "30191006009", {key::kEnter});
        vt::typeText(d, "ZELDA", {key::kEnter});
        vt::typeText(d, "QUIXOTE", {key::kEnter, key::kPgDn});
      },
      [&] {
        EXPECT_EQ(d.st.at(5, 12, 11), "30191006009");
        EXPECT_EQ(find("QUIXOTE ZELDA"), std::vector<std::string>{"30191006009"});
        // Edit it: the last name becomes ZANZIBAR.
        d.type({key::kF2});
        d.type({key::kEnter, key::kEnter, key::kEnter});
        vt::typeText(d, "ZANZIBAR", {key::kPgDn});
      },
      [&] {
        EXPECT_EQ(d.st.at(1, 8, 14), "ZELDA ZANZIBAR");
        EXPECT_EQ(find("ZANZIBAR"), std::vector<std::string>{"30191006009"});
        EXPECT_TRUE(find("QUIXOTE").empty()) << "the old signature is gone";
        EXPECT_EQ(find("BAKER"), std::vector<std::string>{"30191006003"});
        // Another program appends a holder to PIN.DBF (and its indexes) without
        // touching PIN.VEZ.
        for (const char* ntx : {"PIN.NTX", "PINCUST.NTX", "PINFNAME.NTX", "PINLNAME.NTX"})
          ASSERT_TRUE(data::setIndex(b, ntx));
        ASSERT_TRUE(data::appendBlank(b));
        data::putField(b, "PIN", Value::str("30191006010"));
        data::putField(b, "LNAME", Value::str("ODDBALL"));
        data::unlock(b);
        d.type({key::kAltF});
        vt::typeText(d, "ODDBALL", {key::kEnter});
      },
      [&] {
        EXPECT_EQ(d.st.at(6, 3, 19), "30191006010 ODDBALL");
        d.type({key::kEnter});
      },
      [] {},  // fast find's closing wait
      [&] {
        EXPECT_EQ(d.st.at(5, 12, 11), "30191006010");
        EXPECT_EQ(find("ODDBALL"), std::vector<std::string>{"30191006010"});
        throw vt::ScriptDone{};
      },
  });
  EXPECT_EQ(code, -1);
  if (handle >= 0) fulltext::lexiEngine(b).close(handle);
  data::closeAll(b);
}

// The edit of the current call changes its holder's names on the main screen: the
// holder is found by the new name at once, on another station too.
TEST(PinBrowser, ANameChangedInTheCallEditIsFoundAtOnce) {
  MainDesk d;
  calls::addActions(d.theDesk());
  reference::addActions(d.theDesk());
  threeHolders(d);
  openCallFor(d, "30191006003");
  virivu::testing::SideStation bSide(d.st.dir.path);
  Session& b = bSide.s;
  std::vector<std::string> found;
  int code = d.run({
      [&] {
        EXPECT_EQ(d.var("D_PIN"), "30191006003");
        // The edit starts on the third field; two up is the last name.
        d.type({key::kF2});
        d.type({key::kUp, key::kUp});
        vt::typeText(d, "ZANZIBAR", {key::kPgDn});
      },
      [&] {
        data::selectArea(b, 2);
        ASSERT_TRUE(data::openTable(b, "PIN.DBF", false));
        const int h = fulltext::lexiEngine(b).open((d.st.dir.path / "PIN.VEZ").string(), 32, false);
        ASSERT_GE(h, 0);
        fulltext::fastFindSearch(b, h, "ZANZIBAR PAUL", 0, [&](const std::string& line) {
          found.push_back(line.substr(0, 11));
          return true;
        });
        fulltext::lexiEngine(b).close(h);
        data::closeAll(b);
        throw vt::ScriptDone{};
      },
  });
  EXPECT_EQ(code, -1);
  EXPECT_EQ(found, std::vector<std::string>{"30191006003"});
}

// An empty PIN table: the panel is blank, F2 edits nothing and a data key starts no
// search; Ctrl N still adds the first holder.
TEST(PinBrowser, AnEmptyTable) {
  MainDesk d;
  reference::addActions(d.theDesk());
  vt::fillTable(d.st.dir.path, "PIN", {});
  vt::removeIndexes(d.st.dir.path);
  int code = d.run({
      [&] { d.type({kAltB}); },
      [&] {
        EXPECT_EQ(d.st.at(5, 12, 11), std::string(11, ' '));
        EXPECT_EQ(d.st.at(1, 8, 30), std::string(30, ' '));
        EXPECT_EQ(d.st.at(24, 58, 6), "<NONE>");
        d.type({key::kF2, 'A'});
      },
      [&] {
        EXPECT_NE(d.st.at(1, 20, 25), "[ FULL SCREEN EDIT - PIN ") << "nothing to edit";
        EXPECT_NE(d.st.at(15, 12, 6), "Enter ") << "no search";
        d.type({key::kCtrlN});
        vt::typeText(d, "30191006042", {key::kPgDn});
      },
      [&] {
        EXPECT_EQ(d.st.at(5, 12, 11), "30191006042");
        d.type({key::kEsc});
      },
      [&] { throw vt::ScriptDone{}; },
  });
  EXPECT_EQ(code, -1);
}

// Another station deletes the holder under the cursor: editing it still works on
// the record, and once the browser moves the holder is no longer listed.
TEST(PinBrowser, AHolderDeletedUnderTheCursorByAnotherStation) {
  MainDesk d;
  reference::addActions(d.theDesk());
  threeHolders(d);
  virivu::testing::SideStation bSide(d.st.dir.path);
  Session& b = bSide.s;
  int code = d.run({
      [&] { d.type({kAltB}); },
      [&] {
        EXPECT_EQ(d.st.at(5, 12, 11), "30191006001");
        data::selectArea(b, 2);
        ASSERT_TRUE(data::openTable(b, "PIN.DBF", false));
        DBGOTO(b, 3);  // SMITH, under the cursor
        ASSERT_TRUE(data::recordLock(b));
        DBDELETE(b);
        data::unlock(b);
        data::closeAll(b);
        d.type({key::kF2, key::kPgDn});
      },
      [&] {
        EXPECT_EQ(d.st.at(5, 12, 11), "30191006001");
        d.type({key::kDown, key::kUp, key::kF9});  // F9: a tone, and the rows read again
      },
      [&] {
        EXPECT_EQ(d.st.at(5, 12, 11), "30191006003") << "only BAKER is left";
        EXPECT_EQ(d.st.at(12, 0, 11), "30191006003");
        EXPECT_EQ(d.st.at(13, 0, 11), std::string(11, ' '));
        d.type({key::kEsc});
      },
      [&] { throw vt::ScriptDone{}; },
  });
  EXPECT_EQ(code, -1);
}
