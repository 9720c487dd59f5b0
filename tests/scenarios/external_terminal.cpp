// Outside programs and the mouse in a real terminal: tmux runs virivu on a demo
// installation; a shell is run from the program menu and left again, and mouse
// reports (as a terminal sends them) move the main menu's light bar and choose a
// prompt. Skipped where tmux or the programs are not there.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "data/workarea_ops.h"
#include "desk/screen_text.h"
#include "runtime/files/files.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "support/tmux.h"

namespace fs = std::filesystem;
using namespace virivu;
using virivu::testing::run;
using virivu::testing::Tmux;

namespace {

// The menu entry for the shell, added to the installation's MENU table.
void addShellEntry(const std::string& inst) {
  runtime::Session s;
  ASSERT_TRUE(s.files().mapDrive('C', inst).ok());
  data::selectArea(s, 8);
  ASSERT_TRUE(data::openTable(s, "MENU.DBF", false));
  ASSERT_TRUE(data::appendBlank(s));
  data::putField(s, "FILENAME", runtime::Value::str("SH"));
  data::putField(s, "LOCATION", runtime::Value::str("\\bin"));
  data::putField(s, "DESC", runtime::Value::str("Command shell"));
  data::putField(s, "RUNS", runtime::Value::num(0));
  data::unlock(s);
  data::closeAll(s);
}

double shellRuns(const std::string& inst) {
  runtime::Session s;
  EXPECT_TRUE(s.files().mapDrive('C', inst).ok());
  data::selectArea(s, 8);
  EXPECT_TRUE(data::openTable(s, "MENU.DBF", false));
  double runs = -1;
  runtime::WorkArea& a = s.areas().current();
  for (runtime::DBGOTOP(s); !a.eof(); runtime::DBSKIP(s, 1))
    if (desk::trimmed(runtime::fieldGet(s, "FILENAME").asStr()) == "SH")
      runs = runtime::fieldGet(s, "RUNS").asNum();
  data::closeAll(s);
  return runs;
}

// How many of the desk's table files its process holds open.
int openTables(int pid) {
  std::string n = run("ls -l /proc/" + std::to_string(pid) + "/fd 2>/dev/null | grep -c '\\.DBF'");
  return std::atoi(n.c_str());
}

bool eventually(const std::function<bool()>& f) {
  for (int i = 0; i < 200; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// An SGR mouse report: motion without a button (35), or the left button (0) going
// down (M) or up (m), at a 0-based row and column.
std::string sgr(int code, int row, int col, char final = 'M') {
  return "\x1b[<" + std::to_string(code) + ";" + std::to_string(col + 1) + ";" +
         std::to_string(row + 1) + final;
}

}  // namespace

TEST(ExternalTerminal, AShellFromTheMenuAndBackThenAMouseClickChoosesAPrompt) {
  const virivu::testing::DeskPrograms programs = virivu::testing::deskPrograms();
  const std::string& desk = programs.desk;
  if (!programs.ready() || !fs::exists("/bin/sh"))
    GTEST_SKIP() << "tmux, /bin/sh or the programs are not there";
  virivu::testing::KitInstallation kit(programs);
  ASSERT_TRUE(kit.made());
  const std::string& inst = kit.inst;
  addShellEntry(inst);
  Tmux t("virivu-ext-" + std::to_string(getpid()));
  t.startIn(inst, "COMSPEC=/bin/sh PS1='shell> ' TERM=tmux-256color exec " + desk);
  int pid = std::atoi(run(t.cmd("list-panes -t desk -F '#{pane_pid}'")).c_str());
  ASSERT_TRUE(t.waitFor("Esc (Exit)   F1 (Help)   F2 (Edit)", 21)) << t.row(21);
  EXPECT_GT(openTables(pid), 0);

  // Alt M: the program menu; a typed S finds the shell's entry, Enter runs it.
  t.keys("M-m");
  ASSERT_TRUE(t.waitFor("[ 'RUN ANOTHER APPLICATION' MENU ]", 10));
  t.keys("S");
  t.keys("Enter");
  ASSERT_TRUE(t.waitFor("SH", 13)) << t.row(13);
  t.keys("Enter");
  // The shell has the terminal: the desk's screen is gone and its tables are closed.
  ASSERT_TRUE(t.waitFor("shell>")) << [&] {
    std::string all;
    for (const std::string& r : t.screen()) all += r + "\n";
    return all;
  }();
  EXPECT_EQ(t.row(21).find("Esc (Exit)"), std::string::npos);
  t.keys("'echo \"tables open: $(ls -l /proc/$PPID/fd | grep -c DBF) overlayed=$OVERLAYED\"' Enter");
  EXPECT_TRUE(t.waitFor("tables open: 0 overlayed=Y"));
  t.keys("'exit' Enter");

  // Back: the main screen as it was, the tables open again, the run counted.
  ASSERT_TRUE(t.waitFor("Esc (Exit)   F1 (Help)   F2 (Edit)", 21)) << t.row(21);
  EXPECT_NE(t.row(0).find(" VIRIVU Help Desk   Version 4.00"), std::string::npos);
  EXPECT_NE(t.row(8).find("User System Manager"), std::string::npos);
  EXPECT_TRUE(eventually([&] { return openTables(pid) > 0; }));
  EXPECT_EQ(shellRuns(inst), 1);
  ASSERT_TRUE(t.waitFor("Run External Program", 24));

  // The mouse: two motion reports give one arrow key in the direction travelled
  // (the first pair stays put: no key), so down moves the light bar to the next
  // prompt and up back; then the pointer goes onto the Alt M prompt and a click is
  // Enter on it.
  t.bytes(sgr(35, 0, 0));
  t.bytes(sgr(35, 0, 0));
  t.bytes(sgr(35, 5, 0));
  t.bytes(sgr(35, 10, 0));
  ASSERT_TRUE(t.waitFor("Reports, Lists, Labels & Routines", 24)) << t.row(24);
  t.bytes(sgr(35, 7, 0));
  t.bytes(sgr(35, 3, 0));
  ASSERT_TRUE(t.waitFor("Run External Program", 24)) << t.row(24);
  t.bytes(sgr(35, 22, 4));
  t.bytes(sgr(0, 22, 4));
  t.bytes(sgr(0, 22, 4, 'm'));
  ASSERT_TRUE(t.waitFor("[ 'RUN ANOTHER APPLICATION' MENU ]", 10)) << t.row(10);
  // The right button is Esc: the menu closes.
  t.bytes(sgr(2, 22, 4));
  t.bytes(sgr(2, 22, 4, 'm'));
  ASSERT_TRUE(t.waitFor("Run External Program", 24)) << t.row(24);
  EXPECT_EQ(t.row(10).find("RUN ANOTHER"), std::string::npos);

  t.keys("Escape");
  ASSERT_TRUE(t.waitFor("QUIT? (Y/N)", 13));
  t.keys("Y");
}
