// The desk in a real terminal: tmux runs virivu on a demo installation made by
// virivu-setup; keys go in with send-keys and the screen comes back with
// capture-pane. Skipped where tmux or the programs are not there.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/tmux.h"

namespace fs = std::filesystem;

using virivu::testing::run;
using virivu::testing::Tmux;

TEST(MainTerminal, TheMainScreenHelpManualAndQuitInTmux) {
  const virivu::testing::DeskPrograms programs = virivu::testing::deskPrograms();
  const std::string& desk = programs.desk;
  if (!programs.ready()) GTEST_SKIP() << "tmux or the programs are not there";
  virivu::testing::KitInstallation kit(programs);
  ASSERT_TRUE(kit.made());
  const std::string& inst = kit.inst;
  Tmux t("virivu-test-" + std::to_string(getpid()));
  t.startIn(inst, "TERM=tmux-256color " + desk + "; sleep 60");

  // The main screen: header, calendar box, user and time, the menu on rows 21-23.
  ASSERT_TRUE(t.waitFor("Esc (Exit)   F1 (Help)   F2 (Edit)", 21)) << t.row(21);
  EXPECT_EQ(t.row(0).find(" VIRIVU Help Desk   Version 4.00"), 0u);
  EXPECT_EQ(t.column(0, "\u250C"), 58);  // the calendar box, columns 58-79
  EXPECT_EQ(t.column(9, "\u2534"), 58);  // its joint on row 9 around the clock
  EXPECT_NE(t.row(1).find("S  M  T  W  T  F  S"), std::string::npos);
  EXPECT_NE(t.row(8).find("User System Manager"), std::string::npos) << t.row(8);
  EXPECT_NE(t.row(8).find("Time On "), std::string::npos);
  EXPECT_EQ(t.row(22).find("Alt M (Menu)   Alt R (Reports)"), 0u);
  EXPECT_NE(t.row(23).find("Alt F10 (Memory)"), std::string::npos);

  // F1: the help note editor of the main menu's context.
  t.keys("F1");
  ASSERT_TRUE(t.waitFor("No Online Help Messages Exist for this prompt...", 11));
  EXPECT_NE(t.row(1).find("[ MORA HELP    Called by Program: VIRIVU   Variable: OPT ]"),
            std::string::npos)
      << t.row(1);
  t.keys("Space");
  ASSERT_TRUE(t.waitFor("Esc  (Exit)   Ctrl W (Save Changes)   F1 (Read Manual)", 22));
  EXPECT_EQ(t.column(22, "Esc  (Exit)"), 5);
  EXPECT_EQ(t.column(21, "\u251C\u2500\u2500"), 0);  // the divider above it

  // F1 in the editor: the manual viewer, its top line and the manual's text.
  t.keys("F1");
  ASSERT_TRUE(t.waitFor(" Esc (Exit)   F1 (Help)   F5 (Find)   PgUp/PgDn", 0));
  EXPECT_TRUE(t.waitFor("TABLE OF CONTENTS"));
  t.keys("Escape");
  ASSERT_TRUE(t.waitFor("F1 (Read Manual)", 22));
  t.keys("Escape");
  ASSERT_TRUE(t.waitFor("Esc (Exit)", 21));

  // Esc: the quit confirmation in the middle of the screen; N goes back, Y ends.
  t.keys("Escape");
  ASSERT_TRUE(t.waitFor("QUIT? (Y/N)", 13));
  EXPECT_EQ(t.column(13, "QUIT? (Y/N)"), 35) << t.row(13);
  EXPECT_EQ(t.column(10, "\u2554\u2550\u2550"), 32);  // the outer double box, rows 10-16
  EXPECT_EQ(t.column(16, "\u255A\u2550\u2550"), 32);
  t.keys("Y");
  EXPECT_TRUE([&] {
    for (int i = 0; i < 200; ++i) {
      if (t.row(21).find("Esc (Exit)") == std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }());
  std::error_code ec;
  fs::remove_all(fs::path(inst).parent_path(), ec);
}
