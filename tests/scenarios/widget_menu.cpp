// The light-bar menu, and the threaded headless driver that later scenarios use.
#include <gtest/gtest.h>

#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/session/session.h"
#include "runtime/term/screen_driver.h"
#include "runtime/ui/menu.h"

namespace virivu::runtime {
namespace {

// Exercises lightBarMenu on four prompts in a two-by-two block, with a ScreenDriver supplying the
// keys. Some tests queue keys and call the menu directly. The others run the program through
// start(), call waitUntilWaiting() before looking at the screen or typing, and call finish()
// before checking what the program stored.
std::vector<MenuPrompt> prompts() {
  return {{21, 0, "Exit", "   Leave the desk   "},
          {21, 20, "F1 (Help)", "Help for this screen"},
          {22, 0, "F2 (Edit)", "Edit the current call"},
          {22, 20, "Alt M (Menu)", "Run External Program"}};
}

struct MenuFixture : ::testing::Test {
  Session s;
  ScreenDriver d{s};
  std::vector<MenuPrompt> p = prompts();
  HotKeyCall call{"VIRIVU", 0, "MAINMENU"};
  MenuFixture() { EXPECT_TRUE(s.screen().setColor("N/R,W+/R")); }
};

TEST_F(MenuFixture, MovesWrapsAndChooses) {
  int opt = 2;
  d.type({key::kDown, key::kDown, key::kDown, key::kEnter});  // 3, 4, wraps to 1
  EXPECT_EQ(lightBarMenu(s, p, opt, call), 1);
  EXPECT_EQ(opt, 1);
  // Without wrapping, the first Up goes from 2 to 1 and the second stays there; wrapping would
  // have ended on 4.
  s.set().wrap = false;
  d.type({key::kUp, key::kUp, key::kEnter});
  opt = 2;
  EXPECT_EQ(lightBarMenu(s, p, opt, call), 1);
  // PgDn chooses the highlighted prompt just as Enter does, so no Enter follows End.
  d.type({key::kEnd, key::kPgDn});
  EXPECT_EQ(lightBarMenu(s, p, opt, call), 4);
  d.type({key::kEsc});
  EXPECT_EQ(lightBarMenu(s, p, opt, call), 0);
  d.type({'f'});  // the first prompt beginning with F
  EXPECT_EQ(lightBarMenu(s, p, opt, call), 2);
}

TEST_F(MenuFixture, HotKeyThatSetsTheChoiceAndPushesEnter) {
  int opt = 1;
  HotKeyCall seen;
  s.keyboard().setKey(key::kF2, [&](Session& s, const HotKeyCall& c) {
    seen = c;
    // The menu holds this same variable by reference and must read it again after the handler
    // returns, so that the pushed Enter chooses 3, not 1.
    opt = 3;
    s.keyboard().push("\r");
  });
  d.type(key::kF2);
  EXPECT_EQ(lightBarMenu(s, p, opt, call), 3);
  EXPECT_EQ(seen.proc, "VIRIVU");
  EXPECT_EQ(seen.var, "MAINMENU");
}

TEST_F(MenuFixture, ThreadedDriverSeesHighlightAndCentredMessage) {
  int result = -1;
  int opt = 1;
  d.start([&](Session& s) { result = lightBarMenu(s, p, opt, call); });
  ASSERT_TRUE(d.waitUntilWaiting());
  // Centring on 80 columns: (80 - 14) / 2 = 33 here, and (80 - 20) / 2 = 30 for the help text
  // below.
  EXPECT_EQ(d.trimmedRow(24), std::string(33, ' ') + "Leave the desk");
  EXPECT_EQ(d.attr(21, 0), 0x4F);   // highlighted: W+/R
  EXPECT_EQ(d.attr(21, 20), 0x40);  // others: N/R
  EXPECT_EQ(d.cursor().row, 21);
  d.type(key::kRight);
  ASSERT_TRUE(d.waitUntilWaiting());
  EXPECT_EQ(d.trimmedRow(24), std::string(30, ' ') + "Help for this screen");
  EXPECT_EQ(d.attr(21, 20), 0x4F);
  d.type(key::kEnter);
  // False means the program ended instead of asking for another key.
  EXPECT_FALSE(d.waitUntilWaiting());
  d.finish();
  EXPECT_EQ(result, 2);
}

TEST_F(MenuFixture, FinishingAWaitingProgramEndsIt) {
  int opt = 1;
  bool returned = false;
  d.start([&](Session& s) {
    lightBarMenu(s, p, opt, call);
    // Reached only if the menu returns normally; the exception unwinds past it.
    returned = true;
  });
  ASSERT_TRUE(d.waitUntilWaiting());
  d.finish();  // the wait ends with KeysExhausted inside the program
  EXPECT_FALSE(returned);
}

TEST_F(MenuFixture, TimedWaitsExpireOnlyWhenTheTestSaysSo) {
  // Starts at -1 so that the 0 from an expired wait can't be mistaken for a wait that never
  // returned.
  int got = -1;
  d.start([&](Session& s) { got = s.keyboard().wait(3.0); });
  ASSERT_TRUE(d.waitUntilWaiting());
  d.expireWait();
  EXPECT_FALSE(d.waitUntilWaiting());
  d.finish();
  EXPECT_EQ(got, 0);
}

}  // namespace
}  // namespace virivu::runtime
