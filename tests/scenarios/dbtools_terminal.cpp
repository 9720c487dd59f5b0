// The database tools' RUN (DOS COMMAND) in a real terminal: tmux runs virivu on a
// demo installation after a shell wrote a line; the command gets a clear terminal
// (nothing of that line is left) and the pause after it is blinking red.
// Skipped where tmux or the programs are not there.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/tmux.h"

namespace fs = std::filesystem;
using virivu::testing::run;
using virivu::testing::Tmux;

TEST(DbToolTerminal, RunACommandOnAClearTerminalAndPauseInBlinkingRed) {
  const virivu::testing::DeskPrograms programs = virivu::testing::deskPrograms();
  if (!programs.ready() || !fs::exists("/bin/sh"))
    GTEST_SKIP() << "tmux, /bin/sh or the programs are not there";
  virivu::testing::KitInstallation kit(programs);
  ASSERT_TRUE(kit.made());
  const std::string& inst = kit.inst;
  {
    Tmux t("virivu-run-" + std::to_string(getpid()));
    t.startIn(inst, "echo PREVIOUS-SHELL-LINE && TERM=tmux-256color exec " + programs.desk);
    ASSERT_TRUE(t.waitFor("Esc (Exit)   F1 (Help)   F2 (Edit)", 21)) << t.row(21);
    t.keys("M-z");
    ASSERT_TRUE(t.waitFor("SUPERVISOR OPTIONS", 2)) << t.row(2);
    for (int i = 1; i < 20; ++i) t.keys("Down");  // option 20: the database tools
    t.keys("Enter");
    ASSERT_TRUE(t.waitFor("MISC ROUTINES", 2)) << t.row(2);
    for (int i = 2; i < 14; ++i) t.keys("Down");  // from entry 2 to 14, RUN (DOS COMMAND)
    t.keys("Enter");
    ASSERT_TRUE(t.waitFor(" RUN ", 13)) << t.row(13);
    t.keys("'echo hello-from-run' Enter");
    ASSERT_TRUE(t.waitFor("Press any key to continue..."));
    std::string all;
    for (const std::string& r : t.screen()) all += r + "\n";
    EXPECT_NE(all.find("hello-from-run"), std::string::npos) << all;
    EXPECT_EQ(all.find("PREVIOUS-SHELL-LINE"), std::string::npos) << all;
    EXPECT_EQ(all.find("MISC ROUTINES"), std::string::npos) << all;
    // The pause's colours as the terminal holds them: blinking, red.
    const std::string coloured = run(t.cmd("capture-pane -p -e -t desk"));
    const std::size_t at = coloured.find("Press any key");
    ASSERT_NE(at, std::string::npos);
    // What the line holds before the text: the colour sequences only.
    const std::size_t lineStart = coloured.rfind('\n', at) + 1;
    const std::string before = coloured.substr(lineStart, at - lineStart);
    ASSERT_NE(before.find("\x1b["), std::string::npos) << "no colour for the pause";
    EXPECT_NE(before.find('5'), std::string::npos) << "not blinking: " << before;
    EXPECT_NE(before.find("31"), std::string::npos) << "not red: " << before;
    t.keys("Enter");
    EXPECT_TRUE(t.waitFor("MISC ROUTINES", 2)) << t.row(2);
  }
}
