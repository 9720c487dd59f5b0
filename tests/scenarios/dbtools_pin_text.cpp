// The database tools keep the PIN holders' fast-find index in step with the PIN
// table: a holder edited in the table browser, holders appended from another table
// and a pack that renumbers the holders are all found as the table now has them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbtools/dbtools.h"
#include "dbtools_support.h"
#include "fulltext/bind/fastfind_search.h"
#include "fulltext/bind/lexi_bind.h"
#include "fulltext/engine/lexi_engine.h"
#include "fulltext/engine/lexi_station.h"
#include "runtime/keys/key_codes.h"

using namespace virivu;
using namespace virivu::runtime;
using virivu::testing::ToolStation;

namespace {

const std::vector<FieldDef> kHolder = {
    {"PIN", 'C', 11}, {"LNAME", 'C', 15}, {"FNAME", 'C', 15}, {"PHONE1", 'C', 20}, {"ZIP", 'C', 10}};

struct PinTextStation : ToolStation {
  PinTextStation() {
    fulltext::registerFulltext();
    table("PIN.DBF", kHolder,
          {{"30725000001", "ADAMS", "ANN", "555-0001", "10001"},
           {"30725000002", "BAKER", "BOB", "555-0002", "10002"},
           {"30725000003", "CLARK", "CARL", "555-0003", "10003"}});
    data::selectArea(s, 1);
    EXPECT_TRUE(data::openTable(s, "PIN", false));
    const int h = fulltext::LEXI_INDEX(s, "PIN.VEZ", 32, "iastring", true);
    EXPECT_GE(h, 0);
    fulltext::LEXI_CLOSE(s, h);
    data::closeAll(s);
  }
  // The PINs fast find lists for the query, as the PIN table and its index stand.
  std::vector<std::string> found(const std::string& query) {
    std::vector<std::string> pins;
    data::selectArea(s, 2);
    EXPECT_TRUE(data::openTable(s, "PIN", false));
    const int h = fulltext::lexiEngine(s).open((dir.path / "PIN.VEZ").string(), 32, false);
    EXPECT_GE(h, 0);
    fulltext::fastFindSearch(s, h, query, 0, [&](const std::string& line) {
      pins.push_back(line.substr(0, 11));
      return true;
    });
    fulltext::lexiEngine(s).close(h);
    data::closeAll(s);
    return pins;
  }
};

using Pins = std::vector<std::string>;

TEST(DbToolPinText, AHolderEditedInTheBrowserIsFoundByItsNewName) {
  PinTextStation st;
  // PIN, then LNAME: typing starts the edit in place over the old name.
  st.text("PIN");
  st.keys({key::kEnter, key::kRight});
  st.text("ZORRO");
  st.keys({key::kEnter, key::kEsc});
  dbtools::BROWSEIT(st.s);
  EXPECT_TRUE(st.allRead());
  EXPECT_EQ(st.records("PIN")[0], " 30725000001|ZORRO|ANN|555-0001|10001");
  EXPECT_EQ(st.found("ZORRO"), Pins{"30725000001"});
  EXPECT_EQ(st.found("ADAMS"), Pins{});
  for (auto& e : st.errors) ADD_FAILURE() << e;
}

TEST(DbToolPinText, HoldersAppendedFromAnotherTableAreFound) {
  PinTextStation st;
  st.table("MORE.DBF", kHolder,
           {{"30725000004", "DAVIS", "DAN", "555-0004", "10004"},
            {"30725000005", "EVANS", "EVE", "555-0005", "10005"}});
  st.text("PIN");
  st.keys({key::kEnter, key::kEnter});
  st.text("MORE");
  st.keys({key::kEnter});
  dbtools::FAPPEND(st.s);
  EXPECT_EQ(st.records("PIN").size(), 5u);
  EXPECT_EQ(st.found("DAVIS"), Pins{"30725000004"});
  EXPECT_EQ(st.found("EVANS EVE"), Pins{"30725000005"});
  for (auto& e : st.errors) ADD_FAILURE() << e;
}

TEST(DbToolPinText, APackThatRenumbersTheHoldersLeavesEachFoundAndZapLeavesNone) {
  PinTextStation st;
  data::selectArea(st.s, 1);
  ASSERT_TRUE(data::openTable(st.s, "PIN", true));
  ASSERT_TRUE(st.s.areas().current().goTo(2).ok());
  DBDELETE(st.s);
  data::closeAll(st.s);
  st.text("PIN");
  st.keys({key::kEnter});
  st.text("Y");
  dbtools::PACKIT(st.s);
  ASSERT_EQ(st.records("PIN").size(), 2u);
  // CLARK is record 2 now.
  EXPECT_EQ(st.found("CLARK"), Pins{"30725000003"});
  EXPECT_EQ(st.found("ADAMS"), Pins{"30725000001"});
  EXPECT_EQ(st.found("BAKER"), Pins{});
  st.text("PIN");
  st.keys({key::kEnter});
  st.text("Y");
  dbtools::FZAP(st.s);
  EXPECT_TRUE(st.allRead());
  EXPECT_EQ(st.found("555"), Pins{});
  for (auto& e : st.errors) ADD_FAILURE() << e;
}

}  // namespace
