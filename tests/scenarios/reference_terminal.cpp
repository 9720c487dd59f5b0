// The open-call road and the reference screens in a real terminal: tmux runs the
// desk on a demo installation; a call is opened by hand in the open-calls list for a
// holder found with fast find, its applications are browsed with Alt Q, it is edited
// and closed, and the history shows it first among its PIN's calls; a customer is
// added with the next free number. The tables are read back with virivu-db. Skipped
// where tmux or the programs are not there.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "support/tmux.h"

namespace fs = std::filesystem;
using virivu::testing::run;
using virivu::testing::Tmux;

namespace {

// The values of one field in every record of a dump.
std::vector<std::string> values(const std::string& dump, const std::string& field) {
  std::vector<std::string> out;
  for (std::size_t a = 0; (a = dump.find(" " + field + "=", a)) != std::string::npos;) {
    a += field.size() + 2;
    std::size_t b = dump.find_first_of(" \n", a);
    out.push_back(dump.substr(a, b - a));
  }
  return out;
}

}  // namespace

TEST(ReferenceTerminal, ACallOpenedByHandThenTheHistoryAndANewCustomer) {
  const virivu::testing::DeskPrograms programs = virivu::testing::deskPrograms();
  const std::string &desk = programs.desk, &db = programs.db;
  if (!programs.ready()) GTEST_SKIP() << "tmux or the programs are not there";
  virivu::testing::KitInstallation kit(programs, "--demo");
  ASSERT_TRUE(kit.made());
  const std::string& inst = kit.inst;
  // A holder with closed calls and applications, when the demo has one.
  std::vector<std::string> closed = values(run(db + " dump " + inst + "/HISTORY.DBF"), "PIN");
  std::set<std::string> withApps;
  for (const std::string& p : values(run(db + " dump " + inst + "/PINAPPS.DBF"), "PIN"))
    withApps.insert(p);
  ASSERT_FALSE(closed.empty());
  std::string pin = closed.front();
  for (const std::string& p : closed)
    if (withApps.count(p)) pin = p;
  std::set<std::string> numbers;
  for (const std::string& n : values(run(db + " dump " + inst + "/CUSTOMER.DBF"), "CUSTOMER"))
    numbers.insert(n);

  Tmux t("virivu-reference-" + std::to_string(getpid()));
  t.startIn(inst, "TERM=tmux-256color " + desk + "; echo the desk has ended; sleep 60");
  ASSERT_TRUE(t.waitFor("Esc (Exit)   F1 (Help)   F2 (Edit)", 21)) << t.row(21);
  // The PIN holders' browser.
  t.keys("M-b");
  ASSERT_TRUE(t.waitFor("[ PIN DATABASE BROWSE ]", 0)) << t.row(0);
  t.keys("Escape");
  ASSERT_TRUE(t.waitFor("Esc (Exit)   F1 (Help)   F2 (Edit)", 21));

  // Open a call by hand: Alt O, Ctrl N, fast find on the PIN, Enter twice.
  t.keys("M-o");
  ASSERT_TRUE(t.waitFor("[ OPEN SUPPORT CALLS ]", 0)) << t.row(0);
  t.keys("C-n");
  ASSERT_TRUE(t.waitFor("[ FULL SCREEN EDIT - ADD SUPPORT CALL/INCIDENT RECORD ]", 1)) << t.row(1);
  t.keys("M-f");
  ASSERT_TRUE(t.waitFor("PIN FAST FIND", 4)) << t.row(4);
  t.keys(pin + " Enter");
  ASSERT_TRUE(t.waitFor(pin, 6)) << t.row(6);
  t.keys("Enter");
  ASSERT_TRUE(t.waitFor("PIN -> " + pin, 4)) << t.row(4);
  t.keys("Enter");
  // The main menu goes into the edit of the new call.
  ASSERT_TRUE(t.waitFor("Comment", 16)) << t.row(16);
  ASSERT_TRUE(t.waitFor(pin, 14)) << t.row(14);
  for (int i = 0; i < 14; ++i) t.keys("Enter");
  t.keys("'Opened by hand' PgDn");
  ASSERT_TRUE(t.waitFor("Opened by hand", 16)) << t.row(16);
  ASSERT_TRUE(t.waitFor("Edit Current Open Support Call Record", 24));
  // Alt Q: the holder's applications.
  if (withApps.count(pin)) {
    t.keys("M-q");
    ASSERT_TRUE(t.waitFor("[ PIN APPLICATIONS/SYSTEMS BROWSE ]", 1)) << t.row(1);
    ASSERT_TRUE(t.waitFor(pin, 4)) << t.row(4);
    t.keys("Escape");
    ASSERT_TRUE(t.waitFor("[ PIN APPLICATIONS/SYSTEMS ]", 1)) << t.row(1);
  }
  // Close it.
  t.keys("F4");
  ASSERT_TRUE(t.waitFor("[ SELECT RESOLUTION ]")) << t.row(3);
  t.keys("Enter");
  ASSERT_TRUE(t.waitFor("Are you sure?  (Y/N)", 7)) << t.row(7);
  t.keys("Y");
  ASSERT_TRUE(t.waitFor("Close Current Support Call", 24));
  // The history, searched by the PIN: the new call first, then its older ones.
  t.keys("M-h");
  ASSERT_TRUE(t.waitFor("[ HISTORY OF SUPPORT CALLS ]", 0)) << t.row(0);
  t.keys("F6");
  ASSERT_TRUE(t.waitFor("Enter DESCEND(PIN+DTOS(ENDDATE)):", 15)) << t.row(15);
  t.keys(pin + " Enter");
  ASSERT_TRUE(t.waitFor("PIN " + pin, 3)) << t.row(3);
  std::string newest = t.row(12), older = t.row(13);
  EXPECT_NE(newest.find(pin), std::string::npos) << newest;
  EXPECT_NE(older.find(pin), std::string::npos) << older;
  const std::string reference = t.row(2);
  t.keys("Escape");
  ASSERT_TRUE(t.waitFor("Esc (Exit)   F1 (Help)   F2 (Edit)", 21));

  // A customer with the next free number.
  t.keys("M-e");
  ASSERT_TRUE(t.waitFor("[ BROWSE THE CUSTOMER DATABASE ]", 11)) << t.row(11);
  t.keys("C-n");
  ASSERT_TRUE(t.waitFor("[ ADD A NEW RECORD - FULL SCREEN EDIT ]", 1)) << t.row(1);
  std::string numberRow = t.row(2);
  t.keys("Down 'NEW HARBOR SUPPLY' PgDn");
  ASSERT_TRUE(t.waitFor("NEW HARBOR SUPPLY", 3)) << t.row(3);
  t.keys("Escape");
  ASSERT_TRUE(t.waitFor("Esc (Exit)   F1 (Help)   F2 (Edit)", 21));
  t.keys("Escape");
  ASSERT_TRUE(t.waitFor("QUIT? (Y/N)", 13));
  t.keys("Y");
  // The desk has ended (the shell says so) once what it writes on its way out,
  // the table stamps under an exclusive open of each table, is done.
  ASSERT_TRUE(t.waitFor("the desk has ended"));

  // The closed call in the history with its comment, under the reference shown.
  std::string history = run(db + " dump " + inst + "/HISTORY.DBF");
  std::size_t at = history.find("COMMENTS=Opened by hand");
  ASSERT_NE(at, std::string::npos);
  std::string rec =
      history.substr(history.rfind('\n', at) + 1, history.find('\n', at) - history.rfind('\n', at) - 1);
  EXPECT_NE(rec.find("PIN=" + pin), std::string::npos) << rec;
  EXPECT_NE(rec.find("CLOSEDBY=System Manager"), std::string::npos) << rec;
  std::size_t r = reference.find("Reference");
  ASSERT_NE(r, std::string::npos);
  std::string refShown = reference.substr(r + 9);
  refShown = refShown.substr(refShown.find_first_not_of(' '));
  refShown = refShown.substr(0, refShown.find(' '));
  EXPECT_NE(rec.find("REFERENCE=" + refShown + " "), std::string::npos) << rec << " / " << reference;
  // The new customer's number was free, and is what the edit showed.
  std::string customers = run(db + " dump " + inst + "/CUSTOMER.DBF");
  std::size_t c = customers.find("NAME=NEW HARBOR SUPPLY");
  ASSERT_NE(c, std::string::npos);
  std::string crec = customers.substr(customers.rfind('\n', c) + 1, c - customers.rfind('\n', c) - 1);
  std::string number = values(" " + crec, "CUSTOMER").at(0);
  EXPECT_EQ(numbers.count(number), 0u) << number;
  EXPECT_NE(numberRow.find(number), std::string::npos) << numberRow;
}
