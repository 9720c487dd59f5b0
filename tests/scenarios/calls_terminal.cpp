// One support call's road in a real terminal: tmux runs the desk on a demo
// installation; a call file dropped into LOG is taken with F3 and Enter, edited,
// noted and closed with F4, and the tables are read back with virivu-db. Skipped
// where tmux or the programs are not there.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/tmux.h"

namespace fs = std::filesystem;
using virivu::testing::run;
using virivu::testing::Tmux;

namespace {

// The dump line of the record whose text holds `key`.
std::string recordWith(const std::string& dump, const std::string& key) {
  std::size_t at = dump.find(key);
  if (at == std::string::npos) return "";
  std::size_t a = dump.rfind('\n', at), b = dump.find('\n', at);
  return dump.substr(a == std::string::npos ? 0 : a + 1, b == std::string::npos ? b : b - a - 1);
}

}  // namespace

TEST(CallTerminal, ACallDroppedIntoLogIsTakenEditedNotedAndClosed) {
  const virivu::testing::DeskPrograms programs = virivu::testing::deskPrograms();
  const std::string &desk = programs.desk, &db = programs.db;
  if (!programs.ready()) GTEST_SKIP() << "tmux or the programs are not there";
  virivu::testing::KitInstallation kit(programs);
  ASSERT_TRUE(kit.made());
  const std::string& inst = kit.inst;
  // Only our call waits: the demo's own call files go, one of its PINs calls.
  std::string dump = run(db + " dump " + inst + "/PIN.DBF");
  std::size_t p = dump.find("PIN=");
  ASSERT_NE(p, std::string::npos);
  std::string pin = dump.substr(p + 4, 11);
  for (auto& e : fs::directory_iterator(inst + "/LOG")) fs::remove(e.path());
  std::ofstream(inst + "/LOG/" + pin.substr(0, 8) + "." + pin.substr(8)) << "1 0 0\r\n7\r\n";

  Tmux t("virivu-calls-" + std::to_string(getpid()));
  t.startIn(inst, "TERM=tmux-256color " + desk + "; echo the desk has ended; sleep 60");
  ASSERT_TRUE(t.waitFor("Esc (Exit)   F1 (Help)   F2 (Edit)", 21)) << t.row(21);
  t.keys("F3");
  ASSERT_TRUE(t.waitFor("[ SELECT INCOMING PHONE CALL ]", 0)) << t.row(0);
  ASSERT_TRUE(t.waitFor(pin, 3)) << t.row(3);
  t.keys("Enter");
  // The edit opens at once on the company field: a comment, then PgDn saves.
  ASSERT_TRUE(t.waitFor("Comment", 16)) << t.row(16);
  for (int i = 0; i < 14; ++i) t.keys("Enter");
  t.keys("'Wants a call back' PgDn");
  ASSERT_TRUE(t.waitFor("Wants a call back", 16)) << t.row(16);
  ASSERT_TRUE(t.waitFor("Edit Current Open Support Call Record", 24));
  t.keys("M-n");
  ASSERT_TRUE(t.waitFor("Esc (Exit)   F1 (Help)   F2 (Import)")) << t.row(23);
  t.keys("'Printer offline since Monday' Escape");
  ASSERT_TRUE(t.waitFor("Esc (Exit)   F1 (Help)   F2 (Edit)", 21));
  t.keys("F4");
  ASSERT_TRUE(t.waitFor("[ SELECT RESOLUTION ]")) << t.row(3);
  t.keys("Enter");
  ASSERT_TRUE(t.waitFor("Are you sure?  (Y/N)", 7)) << t.row(7);
  t.keys("Y");
  ASSERT_TRUE(t.waitFor("Close Current Support Call", 24));
  t.keys("Escape");
  ASSERT_TRUE(t.waitFor("QUIT? (Y/N)", 13));
  t.keys("Y");
  // The desk has ended (the shell says so) once what it writes on its way out,
  // the table stamps under an exclusive open of each table, is done.
  ASSERT_TRUE(t.waitFor("the desk has ended"));

  // The history holds the call with its end and closing user; the PIN holder its
  // categories and resolution; the call table no longer lists it.
  std::string history =
      recordWith(run(db + " dump " + inst + "/HISTORY.DBF"), "COMMENTS=Wants a call back");
  EXPECT_NE(history.find("PIN=" + pin), std::string::npos) << history;
  EXPECT_NE(history.find("NOTES=Printer offline since Monday"), std::string::npos) << history;
  EXPECT_NE(history.find("CLOSEDBY=System Manager"), std::string::npos) << history;
  EXPECT_NE(history.find("OPEN=F"), std::string::npos) << history;
  EXPECT_EQ(history.find("ENDDATE= "), std::string::npos) << history;
  EXPECT_EQ(history.find("ENDTIME= "), std::string::npos) << history;
  auto field = [](const std::string& rec, const std::string& name) {
    std::size_t a = rec.find(" " + name + "=");
    if (a == std::string::npos) return std::string("?");
    a += name.size() + 2;
    std::size_t b = rec.find('=', a);
    b = b == std::string::npos ? rec.size() : rec.rfind(' ', b);
    return rec.substr(a, b - a);
  };
  std::string holder = recordWith(run(db + " dump " + inst + "/PIN.DBF"), "PIN=" + pin);
  EXPECT_EQ(field(holder, "LASTCAT1"), field(history, "CATEGORY1")) << holder;
  EXPECT_EQ(field(holder, "LASTRESOLU"), field(history, "RESOLUTION")) << holder;
  EXPECT_NE(field(history, "RESOLUTION"), "");
  std::string call =
      recordWith(run(db + " dump " + inst + "/INCIDENT.DBF"), "COMMENTS=Wants a call back");
  EXPECT_TRUE(call.empty() || call.find(" * ") != std::string::npos) << call;  // deleted
  EXPECT_TRUE(fs::is_empty(inst + "/LOG"));
  std::error_code ec;
  fs::remove_all(fs::path(inst).parent_path(), ec);
}
