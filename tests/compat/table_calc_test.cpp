// The desk's tables in a spreadsheet and back: LibreOffice Calc (headless, the dBase
// filter with the DOS (US) 437 character set) reads what the desk wrote, field for
// field, notes included; and a pick list edited through Calc's CSV round trip comes
// back as a table the desk opens, notices was changed elsewhere, shows in its browse
// and dates right.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "compat_support.h"
#include "runtime/error/error.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/value/date.h"
#include "setup/installation.h"
#include "support/temp_dir.h"
#include "support/tmux.h"

namespace fs = std::filesystem;
using namespace virivu::runtime;
using virivu::testing::TempDir;

namespace {

using virivu::testing::compat::DumpOptions;
using virivu::testing::compat::dumpOurs;
using virivu::testing::compat::kDir;
using virivu::testing::compat::run;
using virivu::testing::compat::Station;

// Calc with its dBase driver (libreoffice-calc-nogui and libreoffice-base-drivers).
bool haveCalc() {
  std::string out;
  return run("command -v soffice", out) && fs::exists("/usr/lib/libreoffice/program/libdbaselo.so");
}

// Code page 437 bytes where 437 and Calc's default (850) differ: ¢ ¥ α Σ ╡ ≥ √ ⁿ ₧.
const std::string k437Only = "\x9B\x9D\xE0\xE4\xB5\xF2\xFB\xFC\x9E";

void makeDemo(const TempDir& d) {
  virivu::setup::SetupOptions o;
  o.demo = true;
  o.pins = 40;
  o.today = julianFromYmd(2026, 12, 21);
  ASSERT_TRUE(virivu::setup::makeInstallation(d.path.string(), o));
}

// Changes to a table of the installation, opened exclusively.
template <class F>
void change(const TempDir& d, const std::string& table, F f) {
  Station st;
  ASSERT_TRUE(DBUSEAREA(st.s, false, "", d / table, "", false));
  f(st.s);
  DBCLOSEAREA(st.s);
}

std::string calcDump(const std::string& path) {
  std::string out;
  EXPECT_TRUE(run("/usr/bin/python3 " + kDir + "table_calc_read.py " + path, out)) << out;
  return out;
}

std::string ourDump(const std::string& path) {
  Station st;
  EXPECT_TRUE(DBUSEAREA(st.s, false, "", path, "", true));
  // Calc leaves deleted records out and gives memo line ends as LF.
  std::string out = dumpOurs(st.s, DumpOptions{.deleted = false, .lfMemos = true});
  DBCLOSEAREA(st.s);
  return out;
}

// `virivu INDEX` in the installation, in a terminal of tmux's: rebuilds every index and
// ends (leaving the tables' stamps). False when it did not end within a minute.
bool reindex(const virivu::testing::Tmux& t, const virivu::testing::DeskPrograms& p, const TempDir& d) {
  virivu::testing::run(
      t.cmd("new-session -d -s desk -x 80 -y 25 -c " + d.path.string() + " '" + p.desk + " INDEX'"));
  for (int i = 0; i < 1200; ++i) {
    if (virivu::testing::run(t.cmd("has-session -t desk 2>&1")).find("can't find") !=
            std::string::npos ||
        virivu::testing::run(t.cmd("list-sessions 2>&1")).find("desk:") == std::string::npos)
      return true;
    ::usleep(50000);
  }
  return false;
}

}  // namespace

TEST(SpreadsheetCompat, CalcReadsEveryFieldOfPinHistoryWithNotesAndCustomer) {
  if (!haveCalc()) GTEST_SKIP() << "LibreOffice Calc with its dBase driver is not installed";
  TempDir d;
  makeDemo(d);
  // Characters only code page 437 holds, notes of several lines, a deleted call.
  change(d, "CUSTOMER.DBF", [](Session& s) {
    DBGOTO(s, 2);
    fieldPut(s, "NAME", Value::str("CAF\x82 " + k437Only));
  });
  change(d, "PIN.DBF", [](Session& s) {
    DBGOTO(s, 3);
    fieldPut(s, "LNAME", Value::str("M\x81LLER " + k437Only));
  });
  change(d, "HISTORY.DBF", [](Session& s) {
    DBGOTO(s, 1);
    fieldPut(s, "NOTES", Value::str("Asked to try another cable.\r\nIt worked: \x9B 5 refund."));
    DBGOTO(s, 4);
    fieldPut(s, "NOTES", Value::str(std::string(900, 'n') + "\r\nend"));
    DBGOTO(s, 2);
    DBDELETE(s);
  });
  for (const char* table : {"PIN.DBF", "HISTORY.DBF", "CUSTOMER.DBF"}) {
    const std::string ours = ourDump(d / table);
    ASSERT_FALSE(ours.empty()) << table;
    EXPECT_EQ(calcDump(d / table), ours) << table;
  }
}

TEST(SpreadsheetCompat, APickListEditedInCalcComesBackToTheDesk) {
  if (!haveCalc()) GTEST_SKIP() << "LibreOffice Calc with its dBase driver is not installed";
  virivu::testing::DeskPrograms p = virivu::testing::deskPrograms();
  if (!p.ready()) GTEST_SKIP() << "tmux or the desk's programs are missing";
  TempDir d;
  makeDemo(d);
  std::string out;
  virivu::testing::Tmux t("virivu-calc-" + std::to_string(::getpid()));
  // The desk has run here: every index is built and dated today.
  ASSERT_TRUE(reindex(t, p, d));
  ASSERT_TRUE(fs::exists(d.path / "CAT1.NTX"));

  // Calc: the pick list out to CSV (UTF-8), three categories added, back to dBase 437.
  const std::string calc =
      "soffice -env:UserInstallation=file://" + d.path.string() + "/calc-profile --headless ";
  fs::create_directories(d.path / "calc");
  ASSERT_TRUE(
      run("cd " + d.path.string() + "/calc && " + calc +
              "--infilter=dBase:3 --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' ../CAT1.DBF",
          out))
      << out;
  std::ifstream in(d.path / "calc" / "CAT1.csv");
  std::string csv((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(csv.substr(0, 15), "\"CATEGORY,C,30\"");
  std::ofstream(d.path / "calc" / "CAT1.csv", std::ios::app)
      << "PRINTER JAM \u00A2\nWI-FI \u03B1\u03A3\nTONER\n";
  fs::create_directories(d.path / "calc" / "back");
  ASSERT_TRUE(run("cd " + d.path.string() + "/calc && " + calc +
                      "--infilter='Text - txt - csv (StarCalc):44,34,76,1' --convert-to dbf:dBase:3 "
                      "--outdir back CAT1.csv",
                  out))
      << out;
  // Saved over the table, as Calc's Save does.
  fs::rename(d.path / "calc" / "back" / "CAT1.dbf", d.path / "CAT1.DBF");

  // The table as the desk reads it: 13 categories, the new ones in 437.
  const std::string ours = ourDump(d / "CAT1.DBF");
  EXPECT_NE(ours.find("PRINTER JAM \x9B\n"), std::string::npos) << ours;
  EXPECT_NE(ours.find("WI-FI \xE0\xE4\n"), std::string::npos) << ours;
  // Calc dated the header with the year within its century; it reads as this year.
  ASSERT_TRUE(run(p.db + " info " + d / "CAT1.DBF", out)) << out;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char year[32];
  std::snprintf(year, sizeof year, "Updated:     %04d-", local.tm_year + 1900);
  EXPECT_NE(out.find(year), std::string::npos) << out;
  EXPECT_NE(out.find("Records:     13"), std::string::npos) << out;

  // The desk's next start finds the table changed by another program (its stamp no
  // longer matches) and rebuilds its index: the browse of category 1 shows the new
  // list in order.
  virivu::testing::run(t.cmd("new-session -d -s desk -x 80 -y 25 -c " + d.path.string() + " " + p.desk));
  ASSERT_TRUE(t.waitFor("Time On"));
  t.keys("M-z");
  ASSERT_TRUE(t.waitFor("SUPERVISOR OPTIONS"));
  for (int i = 0; i < 8; ++i) t.keys("Down");
  t.keys("Enter");
  ASSERT_TRUE(t.waitFor("BROWSE PROBLEM CATEGORY #1"));
  EXPECT_TRUE(t.waitFor("PRINTER JAM \u00A2"));
  EXPECT_TRUE(t.waitFor("TONER"));
  EXPECT_TRUE(t.waitFor("/13"));
  // The browse shows twelve rows: the last category comes into view further down.
  for (int i = 0; i < 12; ++i) t.keys("Down");
  EXPECT_TRUE(t.waitFor("WI-FI \u03B1\u03A3"));
  if (::testing::Test::HasFailure())
    for (const std::string& r : t.screen()) ADD_FAILURE() << r;

  // The desk's own change, then a clean quit: the next start keeps the index as it is.
  t.keys("C-n");
  ASSERT_TRUE(t.waitFor("FULL SCREEN EDIT - ADD RECORD"));
  t.bytes("FAX MACHINE");
  t.keys("PageDown");
  ASSERT_TRUE(t.waitFor("FAX MACHINE"));
  for (const char* k : {"Escape", "Escape", "Escape"}) {
    ::usleep(300000);
    t.keys(k);
  }
  ASSERT_TRUE(t.waitFor("QUIT? (Y/N)"));
  t.keys("Y");
  for (int i = 0;
       i < 200 && virivu::testing::run(t.cmd("list-sessions 2>&1")).find("desk:") != std::string::npos;
       ++i)
    ::usleep(50000);
  const auto inode = [&] {
    struct stat st {};
    ::stat((d.path / "CAT1.NTX").c_str(), &st);
    return st.st_ino;
  };
  const auto before = inode();
  virivu::testing::run(t.cmd("new-session -d -s desk -x 80 -y 25 -c " + d.path.string() + " " + p.desk));
  ASSERT_TRUE(t.waitFor("Time On"));
  EXPECT_EQ(inode(), before) << "the index was rebuilt after the desk's own change";
  // virivu-db check: the table and its index agree.
  std::string check;
  EXPECT_TRUE(run(p.db + " check " + d / "CAT1.DBF" + " " + d / "CAT1.NTX", check)) << check;
}
