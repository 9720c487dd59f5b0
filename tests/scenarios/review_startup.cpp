// Start-up that cannot reach the menu, and the splash.
#include <gtest/gtest.h>

#include <regex>

#include <cstdio>

#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "runtime/error/error.h"
#include "shell/desk_main.h"
#include "shell/error_menu.h"
#include "shell/logo.h"
#include "shell/startup.h"
#include "startup_fixture.h"

using namespace virivu;
using namespace virivu::testing;

// A start-up that breaks the same way twice ends; the reason must outlive the screen
// (a real terminal takes the desk's screen away as it is given back).
TEST(ReviewStartup, AStartUpThatKeepsFailingLeavesItsReason) {
  TempDir dir;
  makeInstallation(dir.path);
  HooksGuard hooks;
  int heads = 0;
  testHooks().headScreen = [&heads](runtime::Session&) {
    ++heads;
    throw runtime::BreakException("the header cannot be drawn");
  };
  StartStation st(dir.path);
  st.driver.onWait([] {});
  int code = shell::VIRIVU(st.s, {}, shell::StartOptions{false});
  EXPECT_EQ(code, 1);
  EXPECT_EQ(heads, 2);
  EXPECT_EQ(shell::exitNote(st.s), "virivu: start-up failed: the header cannot be drawn");
}

// The splash's last page scrolls in two columns: each right-hand text stays on the
// row of its left-hand title, and nothing of the page before shows between them.
TEST(ReviewStartup, TheSplashsTwoColumnsScrollTogether) {
  TempDir dir;
  StartStation st(dir.path);
  shell::LOGO(st.s);
  auto part = [&](int r, int from, int to) {
    return st.driver.row(r).substr(static_cast<std::size_t>(from),
                                   static_cast<std::size_t>(to - from + 1));
  };
  auto padded = [](std::string t, std::size_t n) {
    t.resize(n, ' ');
    return t;
  };
  EXPECT_EQ(part(18, 2, 24), padded("Reports", 23));
  EXPECT_EQ(part(18, 25, 78), padded("  lists, labels and call reports", 54));
  EXPECT_EQ(part(19, 2, 24), padded("Maintenance", 23));
  EXPECT_EQ(part(19, 25, 78), padded("  VIRIVU INDEX rebuilds every index", 54));
  EXPECT_EQ(part(20, 25, 78), padded("  Loading...", 54));
}

// The maintenance run that could not replace an index another station holds open
// says so and ends with a failure, instead of ending as if every index was rebuilt.
TEST(ReviewStartup, TheMaintenanceRunReportsTheIndexesItCouldNotRebuild) {
  TempDir dir;
  makeInstallation(dir.path);
  {
    HooksGuard hooks;
    StartStation first(dir.path);  // the first start writes the configuration and indexes
    testHooks().mainMenu = [](runtime::Session&) { throw runtime::QuitException{0}; };
    ASSERT_EQ(shell::VIRIVU(first.s, {}, {.logo = false}), 0);
  }
  StartStation other(dir.path);
  ASSERT_TRUE(data::USE_NET(other.s, "CAT1"));
  ASSERT_TRUE(data::setIndex(other.s, "CAT1.NTX"));
  {
    StartStation st(dir.path);
    EXPECT_EQ(shell::VIRIVU(st.s, {"INDEX"}, {.logo = false}), 1);
    EXPECT_NE(shell::exitNote(st.s).find("CAT1.NTX"), std::string::npos) << shell::exitNote(st.s);
  }
  data::closeAll(other.s);
  StartStation again(dir.path);
  EXPECT_EQ(shell::VIRIVU(again.s, {"INDEX"}, {.logo = false}), 0);
  EXPECT_EQ(shell::exitNote(again.s), "");
}

// An error during start-up names where it happened: the box's call chain is not empty.
TEST(ReviewStartup, AnErrorDuringStartUpShowsItsCallChain) {
  TempDir dir;
  makeInstallation(dir.path);
  {
    std::FILE* f = std::fopen(dir.file("PINMEMO.DBF").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("this is not a table", f);
    std::fclose(f);
  }
  HooksGuard hooks;
  testHooks().mainMenu = [](runtime::Session&) { throw runtime::QuitException{0}; };
  StartStation st(dir.path);
  shell::ERRORSYS(st.s);
  std::string box;
  st.driver.onWait([&] {
    std::string screen;
    for (int r = 0; r < 25; ++r) screen += st.driver.row(r) + "\n";
    if (screen.find("Please notify the developer") == std::string::npos) return;
    if (box.empty()) box = screen;
    st.driver.type('I');
  });
  EXPECT_EQ(shell::VIRIVU(st.s, {}, {.logo = false}), 0);
  ASSERT_FALSE(box.empty());
  // Each procedure with the line it stands on in the source (never 0).
  EXPECT_TRUE(std::regex_search(box, std::regex("Called from: USE_NET \\([1-9][0-9]*\\)"))) << box;
  EXPECT_TRUE(std::regex_search(box, std::regex("ALLHERE \\([1-9][0-9]*\\)"))) << box;
  EXPECT_TRUE(std::regex_search(box, std::regex("VIRIVU \\([1-9][0-9]*\\)"))) << box;
}
