// Alt Q on the real main screen: the current PIN's applications, and nothing else.
#include <gtest/gtest.h>

#include "main_support.h"
#include "reference/reference_actions.h"
#include "reference_support.h"
#include "runtime/table/work_area.h"

using namespace virivu;
using namespace virivu::runtime;
namespace vt = virivu::testing;
using vt::MainDesk;
using vt::Row;

namespace {

// Drives the main screen with a list of steps, each checking what the keys typed in the step
// before have left on the screen, in the work area and among the tones. setUp() fills the tables
// before the desk runs, since the log-in takes the current PIN from the open call. The last step
// throws ScriptDone to leave the desk, and run() then gives -1.
Row app(const std::string& pin, const std::string& category) {
  return {{"PIN", Value::str(pin)}, {"CATEGORY", Value::str(category)}, {"COUNT", Value::num(1)}};
}

// Two PINs with entries; the first is current through an open call of the operator.
void setUp(MainDesk& d, const std::string& currentPin) {
  vt::fillTable(d.st.dir.path, "PIN",
                {vt::holder("30191006001", "SMITH", "JOHN"), vt::holder("30191006002", "JONES", "MARY"),
                 vt::holder("30191006003", "BAKER", "PAUL")});
  // Stored out of order and with the PINs mixed, so the browse order has to come from the index.
  // By PIN and category, WORD PROCESSOR is followed by the other PIN's DATABASE, which is where
  // the second Down lands.
  vt::fillTable(d.st.dir.path, "PINAPPS",
                {app("30191006002", "SPREADSHEET"), app("30191006001", "WORD PROCESSOR"),
                 app("30191006001", "ACCOUNTING"), app("30191006002", "DATABASE")});
  // An empty PIN adds no open call, so the log-in finds none to make current.
  if (!currentPin.empty())
    vt::fillTable(d.st.dir.path, "INCIDENT",
                  {{{"REFERENCE", Value::num(7)},
                    {"PIN", Value::str(currentPin)},
                    {"TECHNICIAN", Value::str("System Manager")},
                    {"OPEN", Value::logical(true)}}});
  vt::removeIndexes(d.st.dir.path);
}

// Reads the record the browse stands on, not the screen. The cut at 14 characters fits WORD
// PROCESSOR exactly and leaves ACCOUNTING with four trailing blanks, as the checks expect.
std::string appsCategory(MainDesk& d) {
  data::AreaGuard g(d.st.s);
  data::selectArea(d.st.s, 9);
  return fieldGet(d.st.s, "CATEGORY").asStr().substr(0, 14);
}

// The tone expected when the browse snaps back to the PIN's first entry.
const Tone kLow{66, 1};

}  // namespace

TEST(PinApplications, OnlyTheCurrentPinsEntriesAndMovesOffSnapBack) {
  MainDesk d;
  reference::addActions(d.theDesk());
  setUp(d, "30191006001");
  std::string rows1to9;
  int code = d.run({
      [&] {
        EXPECT_EQ(d.var("D_PIN"), "30191006001");
        for (int r = 1; r <= 9; ++r) rows1to9 += d.st.row(r);
        d.type({key::kAltQ});
      },
      [&] {
        EXPECT_EQ(d.st.at(1, 22, 35), "[ PIN APPLICATIONS/SYSTEMS BROWSE ]");
        // Its two entries in PIN + CATEGORY order, starting on the first.
        EXPECT_EQ(d.st.at(4, 1, 11), "30191006001");
        EXPECT_EQ(d.st.at(4, 15, 10), "ACCOUNTING");
        EXPECT_EQ(d.st.at(5, 15, 14), "WORD PROCESSOR");
        EXPECT_EQ(appsCategory(d), "ACCOUNTING    ");
        // Drops the tones so far, so that the next step sees only those of the Down key.
        d.takeTones();
        d.type({key::kDown});
      },
      [&] {
        EXPECT_EQ(appsCategory(d), "WORD PROCESSOR");
        EXPECT_TRUE(d.takeTones().empty());
        d.type({key::kDown});  // onto the next PIN's entry
      },
      [&] {
        EXPECT_EQ(appsCategory(d), "ACCOUNTING    ") << "back on the PIN's first entry";
        EXPECT_EQ(d.takeTones(), std::vector<Tone>{kLow});
        // A search that lands on another PIN's entry is snapped back too.
        d.type({key::kF5});
        vt::typeText(d, "30191006002", {key::kEnter});
      },
      [&] {
        EXPECT_EQ(appsCategory(d), "ACCOUNTING    ");
        auto tones = d.takeTones();
        ASSERT_FALSE(tones.empty());
        // The search may sound tones of its own first, so only the last one has to be the
        // snap-back tone.
        EXPECT_EQ(tones.back(), kLow);
        d.type({key::kF7});  // no index: only a tone
      },
      [&] {
        auto tones = d.takeTones();
        ASSERT_GE(tones.size(), 1u);
        EXPECT_EQ(tones.front(), (Tone{4333, 0.1}));
        d.type({key::kEsc});
      },
      [&] {
        std::string now;
        for (int r = 1; r <= 9; ++r) now += d.st.row(r);
        EXPECT_EQ(now, rows1to9) << "rows 1-9 come back";
        throw vt::ScriptDone{};
      },
  });
  EXPECT_EQ(code, -1);
}

TEST(PinApplications, NothingWithoutACurrentPinOrWithoutEntries) {
  // The second PIN has a holder and an open call but no PINAPPS record, so it is current with
  // nothing to browse.
  for (const std::string pin : {"", "30191006003"}) {
    SCOPED_TRACE(pin.empty() ? "no current PIN" : "a PIN without entries");
    MainDesk d;
    reference::addActions(d.theDesk());
    setUp(d, pin);
    std::string before;
    int code = d.run({
        [&] {
          for (int r = 1; r <= 9; ++r) before += d.st.row(r);
          d.takeTones();
          d.type({key::kAltQ});
        },
        [&] {
          std::string now;
          for (int r = 1; r <= 9; ++r) now += d.st.row(r);
          EXPECT_EQ(now, before);
          EXPECT_TRUE(d.takeTones().empty()) << "no refusal: Alt Q does nothing";
          throw vt::ScriptDone{};
        },
    });
    EXPECT_EQ(code, -1);
  }
}
