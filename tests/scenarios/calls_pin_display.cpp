// The current call's PIN holder on the main screen (DISPPIN) and the PIN holder's
// standing note (ENOTE5).
#include <gtest/gtest.h>

#include "calls/notes.h"
#include "calls_support.h"
#include "desk/vars.h"
#include "runtime/keys/key_codes.h"
#include "runtime/screen/color.h"
#include "runtime/screen/screen.h"

using namespace virivu;
using namespace virivu::runtime;
namespace vt = virivu::testing;
using vt::CallDesk;
using vt::Row;

TEST(PinDisplay, TheCurrentCallsHolderWithFourteenApplicationsAndTheCallLimitReached) {
  CallDesk c;
  std::string pin = c.pin();
  // CALLS equals CALLIMIT here, so the test covers the exact point at which the limit is reached,
  // not a count beyond it.
  c.change("PIN", "PIN", pin,
           {{"CALLIMIT", Value::num(5)},
            {"CALLS", Value::num(5)},
            {"LNAME", Value::str("OKONKWO")},
            {"PHONE2", Value::str("555-0199")},
            {"LASTCAT1", Value::str("SCANNER")}});
  {
    // The applications are written through a session of their own, which closes its tables and
    // ends with this block before the desk runs.
    virivu::testing::SideStation side(c.dir());
    Session& s = side.s;
    data::selectArea(s, 1);
    ASSERT_TRUE(data::openTable(s, "PINAPPS.DBF", false));
    // Fifteen records, APP00 to APP14, are one more than the panel shows. The leading zero keeps
    // the names equally long and in the same order as text and as numbers.
    for (int i = 0; i < 15; ++i) {
      ASSERT_TRUE(data::appendBlank(s));
      data::putField(s, "PIN", Value::str(pin));
      data::putField(s, "CATEGORY",
                     Value::str("APP" + std::string(i < 10 ? "0" : "") + std::to_string(i)));
      data::unlock(s);
    }
    data::closeAll(s);
  }
  c.openCall(pin);
  std::vector<std::string> rows;
  std::uint8_t callsAttr = 0, mblink = 0;
  c.d.run({[&] {
    for (int r = 0; r < 21; ++r) rows.push_back(c.row(r));
    // This is the first cell of the five-character CALLS field that is checked on row 19 below.
    callsAttr = c.d.st.driver.attr(19, 74);
    std::string setting = desk::colorOf(c.s(), "MBLINK");
    // Only the pair before the first comma is parsed. Without a comma, find gives npos and substr
    // keeps the whole setting. A setting that does not parse leaves 0 to compare with.
    auto pair = parseColorPair(setting.substr(0, setting.find(',')));
    mblink = pair ? *pair : 0;
  }});
  ASSERT_EQ(rows.size(), 21u);
  EXPECT_NE(rows[1].find("[ PIN APPLICATIONS/SYSTEMS ]"), std::string::npos);
  EXPECT_EQ(rows[2].substr(3, 5), "APP00");
  // Rows 2 to 8 with two columns, at 3 and 43, give 14 places, and this is the last of them.
  EXPECT_EQ(rows[8].substr(43, 5), "APP13");  // the fourteenth, and no more
  for (const std::string& r : rows) EXPECT_EQ(r.find("APP14"), std::string::npos);
  EXPECT_EQ(rows[10].substr(5, 7), "OKONKWO");
  EXPECT_EQ(rows[10].substr(71, 3), "500");  // the call's reference
  EXPECT_EQ(rows[14].substr(49, 11), pin);
  EXPECT_EQ(rows[15].substr(49, 8), "555-0199");
  EXPECT_EQ(rows[17].substr(11, 8), "SCANNER ");  // the holder's latest problem
  EXPECT_NE(rows[18].find("Call Limit"), std::string::npos);
  EXPECT_EQ(rows[19].substr(74, 5), "    5");
  EXPECT_EQ(callsAttr, mblink);  // CALLS has reached CALLIMIT: blinking
}

TEST(PinNote, AHolderWithoutANoteGetsOneOnFirstUse) {
  CallDesk c;
  std::string pin = c.pin(2);
  bool ok = false;
  std::string header;
  c.d.run({
      [&] {
        data::selectArea(c.s(), 2);
        // The seek needs the PIN table's first order, and it puts the table on the holder. ENOTE5
        // is given nothing but the session, so it depends on that position.
        data::setOrder(c.s(), 1);
        ASSERT_TRUE(runtime::DBSEEK(c.s(), Value::str(pin), false));
        // ENOTE5 waits for keys inside this step. The next step runs during that wait, and its Esc
        // lets the call return and set ok.
        ok = calls::ENOTE5(c.s());
      },
      [&] {
        header = c.row(2).substr(3, 15);
        c.typeText("Prefers e-mail");
        c.type({key::kEsc});
      },
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(header, "PIN " + pin);
  // Counting the holder's records catches both a note that was never stored and a second record
  // made for the same PIN.
  int notes = 0;
  for (const Row& r : c.rows("PINMEMO"))
    if (vt::text(r, "PIN") == pin) {
      ++notes;
      EXPECT_EQ(vt::text(r, "NOTES"), "Prefers e-mail");
    }
  EXPECT_EQ(notes, 1);
}
