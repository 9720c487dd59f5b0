// The road of one call on the desk, driven by keys: taking a waiting call with F3
// and Enter, the edit of the current call and its pick lists, closing it with F4, and
// its notes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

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

// For a table that must hold exactly one record. A wrong count fails the test but does not stop
// it, and an empty result gives an empty Row because front() on an empty vector is undefined.
Row only(const std::vector<Row>& rows) {
  EXPECT_EQ(rows.size(), 1u);
  return rows.empty() ? Row{} : rows.front();
}

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Searches as many rows as the screen has at the moment. Each row is searched by itself, so a text
// that runs over two rows is not found.
bool onScreen(CallDesk& c, const std::string& text) {
  for (int r = 0; r < c.s().screen().rows(); ++r)
    if (c.row(r).find(text) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(CallRoad, F3AndEnterTakeTheCallAndOpenItsEditAtOnce) {
  CallDesk c;
  std::string pin = c.pin();
  c.change("PIN", "PIN", pin,
           {{"STARTDATE", Value::date(0)}, {"DAYS", Value::num(30)}, {"CALLS", Value::num(2)}});
  double calls = vt::number(c.rows("PIN").at(0), "CALLS");
  double refer = vt::number(c.rows("REFER.CFG").at(0), "REFERENCE");
  c.drop(CallDesk::nameOf(pin), "0 1 0 1\r\n42\r\n");
  std::int32_t today = c.s().clock().today();
  c.d.run({
      [&] { c.type({key::kF3}); },
      [&] {
        // The log browse with the imported call under the bar.
        EXPECT_NE(c.row(0).find("[ SELECT INCOMING PHONE CALL ]"), std::string::npos);
        EXPECT_NE(c.row(3).find(pin), std::string::npos);
        EXPECT_EQ(c.row(21).substr(1, 53), "Esc (Exit)   F1 (Help)   Enter (Select)   F2 (Expand)");
        c.type({key::kEnter});
      },
      [&] {
        // The edit of the call, the cursor on the company field.
        EXPECT_EQ(c.s().screen().row(), 11);
        EXPECT_EQ(c.s().screen().col(), 5);
        EXPECT_EQ(c.d.var("D_PIN"), pin);
        EXPECT_EQ(c.d.var("D_START").size(), 8u);
        c.type({key::kEsc});
      },
      [] {},
  });
  Row call = only(c.live("INCIDENT"));
  EXPECT_EQ(vt::number(call, "REFERENCE"), refer + 1);
  EXPECT_TRUE(vt::flag(call, "OPEN"));
  EXPECT_EQ(vt::text(call, "PIN"), pin);
  EXPECT_EQ(vt::text(call, "CATEGORY1"), "NETWORK");
  EXPECT_EQ(vt::text(call, "CATEGORY2"), "SPREADSHEET");
  EXPECT_EQ(vt::text(call, "TECHNICIAN"), "ANNA KOWALSKI");
  EXPECT_EQ(vt::text(call, "RESOLUTION"), "");
  EXPECT_EQ(call.at("DATE").asDate(), today);
  Row holder = c.rows("PIN").at(0);
  EXPECT_EQ(vt::number(call, "CUSTOMER"), vt::number(holder, "CUSTOMER"));
  EXPECT_EQ(vt::number(holder, "CALLS"), calls + 1);
  EXPECT_EQ(vt::text(holder, "LASTCAT1"), "NETWORK");
  EXPECT_EQ(vt::text(holder, "LASTCAT2"), "SPREADSHEET");
  EXPECT_EQ(holder.at("LASTDATE").asDate(), today);
  EXPECT_EQ(holder.at("STARTDATE").asDate(), today);
  EXPECT_EQ(holder.at("ENDDATE").asDate(), today + 30);
  Row entry = only(c.rows("LOG"));
  EXPECT_TRUE(vt::flag(entry, "CLOSED"));
  EXPECT_TRUE(vt::flag(entry, "_DELETED"));
  EXPECT_EQ(vt::number(c.rows("REFER.CFG").at(0), "REFERENCE"), refer + 1);
}

TEST(CallRoad, AnUnknownPinTakenWithEscInThePickerOpensAnInvalidCallOfNoHolder) {
  CallDesk c;
  auto before = c.rows("PIN");
  const std::string pinFile = (c.dir() / "PIN.DBF").string();
  const std::string pinBytes = bytesOf(pinFile);
  c.drop("99999999.999", "1\r\n3\r\n");
  c.d.run({
      [&] { c.type({key::kF3}); },
      [&] { c.type({key::kEnter}); },
      [&] { EXPECT_EQ(c.d.st.driver.trimmedRow(24), " PIN not found!  Invalid PIN!  Check it out..."); },
      [&] {
        EXPECT_TRUE(onScreen(c, "LNAME"));  // the PIN table's browse, all fields
        c.type({key::kEsc});
      },
      [&] {
        // The picker's Esc was the last key: the menu does not open the edit.
        EXPECT_EQ(c.d.var("D_PIN"), "99999999999");
        // The call has no holder: no holder's name on the PIN panel.
        for (const Row& holder : before)
          for (int r = 1; r <= 9; ++r)
            EXPECT_EQ(c.row(r).find(vt::text(holder, "LNAME")), std::string::npos)
                << r << ": " << c.row(r);
        c.type({key::kF4});
      },
      [&] {
        c.type({key::kDown, key::kEnter});
      },  // a resolution from the list
      [&] {
        EXPECT_NE(c.row(3).find("You are about to CLOSE this support call!"), std::string::npos);
        c.typeText("Y");
      },
      [&] { EXPECT_EQ(c.d.var("D_PIN"), std::string(11, ' ')); },
  });
  // Closed into the history, and no PIN record touched.
  ASSERT_FALSE(c.rows("HISTORY").empty());
  EXPECT_EQ(vt::text(c.rows("HISTORY").back(), "PIN"), "99999999999");
  EXPECT_NE(vt::text(c.rows("HISTORY").back(), "RESOLUTION").rfind("*** INVALID PIN", 0), 0u);
  EXPECT_TRUE(c.live("INCIDENT").empty());
  EXPECT_TRUE(bytesOf(pinFile) == pinBytes) << "a PIN record was written";
  Row call = c.rows("HISTORY").back();
  EXPECT_EQ(vt::number(call, "CUSTOMER"), 0);
}

TEST(CallRoad, OnlyTheLastFiftyLogEntriesAreLookedAtAndEscTakesNothing) {
  for (int closedAfter : {50, 49}) {
    CallDesk c;
    {
      virivu::testing::SideStation side(c.dir());
      Session& s = side.s;
      data::selectArea(s, 1);
      ASSERT_TRUE(data::openTable(s, "LOG.DBF", false));
      for (int i = 0; i <= closedAfter; ++i) {
        ASSERT_TRUE(data::appendBlank(s));
        data::putField(s, "PIN", Value::str(c.pin()));
        data::putField(s, "STATION", Value::str(std::to_string(i)));
        data::putField(s, "CLOSED", Value::logical(i > 0));
        data::unlock(s);
      }
      data::closeAll(s);
    }
    std::vector<std::function<void()>> steps{[&] { c.type({key::kF3}); }};
    if (closedAfter == 50) {
      steps.push_back(
          [&] { EXPECT_EQ(c.d.st.driver.trimmedRow(24), " Incoming Phone Log Is Empty..."); });
    } else {
      steps.push_back([&] {
        // The browse starts on the waiting entry; Esc leaves it waiting.
        EXPECT_NE(c.row(3).find(c.pin()), std::string::npos);
        EXPECT_EQ(c.d.st.driver.trimmedRow(24).substr(58), "1/50");
        c.type({key::kEsc});
      });
      steps.push_back([&] { EXPECT_EQ(c.d.num("OPT"), 4); });
    }
    c.d.run(steps);
    EXPECT_TRUE(c.rows("INCIDENT").empty());
    EXPECT_FALSE(vt::flag(c.rows("LOG").at(0), "CLOSED"));
  }
}
