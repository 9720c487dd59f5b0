// The intake of call files: what a call file becomes in the incoming log and in the
// PIN applications table, the files that are no call files, the drop directory that
// cannot be read, and the claim that keeps two importing stations from taking one
// file twice.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "calls/drop_dir.h"
#include "calls/intake.h"
#include "calls_support.h"
#include "data/call_file.h"
#include "desk/vars.h"
#include "runtime/files/files.h"
#include "runtime/keys/key_codes.h"

using namespace virivu;
using namespace virivu::runtime;
namespace vt = virivu::testing;
using vt::CallDesk;
using vt::Row;

namespace {

// Runs the import once inside the running desk (tables open as the desk keeps them).
calls::ImportResult importNow(CallDesk& c) {
  calls::ImportResult r;
  c.d.run({[&] { r = calls::importCallFiles(c.s(), desk::strVar(c.s(), "D_LOGLOC")); }});
  return r;
}

std::vector<Row> appsOf(CallDesk& c, const std::string& pin) {
  std::vector<Row> out;
  for (Row& r : c.rows("PINAPPS"))
    if (vt::text(r, "PIN") == pin) out.push_back(r);
  return out;
}

}  // namespace

TEST(CallIntake, ACallFileBecomesOneLogEntryWithItsStationAndCategories) {
  CallDesk c;
  std::string pin = c.pin();
  c.drop(CallDesk::nameOf(pin), "0 1 0 1\r\n42\r\n");
  std::string shown;
  c.d.run({[&] {
    calls::importCallFiles(c.s(), desk::strVar(c.s(), "D_LOGLOC"));
    shown = c.row(1);
  }});
  auto log = c.rows("LOG");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(vt::text(log[0], "PIN"), pin);
  EXPECT_EQ(vt::text(log[0], "STATION"), "42");
  EXPECT_EQ(vt::text(log[0], "CATEGORY1"), "NETWORK");      // INLOG record 2
  EXPECT_EQ(vt::text(log[0], "CATEGORY2"), "SPREADSHEET");  // INLOG record 4
  EXPECT_FALSE(vt::flag(log[0], "CLOSED"));
  EXPECT_EQ(vt::text(log[0], "TIME").size(), 8u);
  EXPECT_FALSE(c.d.st.dir.has("LOG/" + CallDesk::nameOf(pin)));
  // The intake window's first row: the PIN, then the station and the categories.
  EXPECT_EQ(shown.substr(1, 11), pin);
  EXPECT_EQ(vt::rtrim(shown.substr(13, 40)), "42         NETWORK   SPREADSHEET");
}

TEST(CallIntake, TheFirstTwoCellsGoToTheLogAndEveryKnownCellToThePinApplications) {
  CallDesk c;
  std::string pin = c.pin(1);
  // Cells 1, 3 and 4 chosen, and cell 6, which has no INLOG record.
  c.drop(CallDesk::nameOf(pin), "1 0 1 1 0 1\r\n7\r\n");
  importNow(c);
  auto log = c.rows("LOG");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(vt::text(log[0], "CATEGORY1"), "PRINTER");
  EXPECT_EQ(vt::text(log[0], "CATEGORY2"), "E-MAIL");
  auto apps = appsOf(c, pin);
  std::vector<std::string> cats;
  for (const Row& r : apps) {
    cats.push_back(vt::text(r, "CATEGORY"));
    EXPECT_EQ(vt::number(r, "COUNT"), 0) << cats.back();
  }
  std::sort(cats.begin(), cats.end());
  EXPECT_EQ(cats, (std::vector<std::string>{"E-MAIL", "PRINTER", "SPREADSHEET"}));

  // The second call with PRINTER makes its COUNT 1; a first cell beyond INLOG leaves
  // category 1 empty and the next cell becomes category 2.
  c.drop(CallDesk::nameOf(pin), "0 0 0 0 0 0 0 0 1 0 1 0 0 0\r\n7\r\n");
  c.drop(CallDesk::nameOf(c.pin(2)), "1\r\n3\r\n");
  importNow(c);
  log = c.rows("LOG");
  ASSERT_EQ(log.size(), 3u);
  const Row& beyond = vt::text(log[1], "PIN") == pin ? log[1] : log[2];
  EXPECT_EQ(vt::text(beyond, "CATEGORY1"), "");
  EXPECT_EQ(vt::text(beyond, "CATEGORY2"), "");
  c.drop(CallDesk::nameOf(pin), "1 0\r\n7\r\n");
  importNow(c);
  for (const Row& r : appsOf(c, pin))
    EXPECT_EQ(vt::number(r, "COUNT"), vt::text(r, "CATEGORY") == "PRINTER" ? 1 : 0)
        << vt::text(r, "CATEGORY");
}

TEST(CallIntake, FilesThatAreNoCallFilesStayUntouchedEveryRun) {
  CallDesk c;
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"1234567.8901", "1\r\n5\r\n"},      // 12 characters, the dot misplaced
      {"1234567.890", "1\r\n5\r\n"},       // 11 characters
      {"123456789.012", "1\r\n5\r\n"},     // 13 characters
      {"1234567A.901", "1\r\n5\r\n"},      // a letter in the PIN
      {"30000000.001", ""},                // empty
      {"30000000.002", "1 0\r\n0\r\n"},    // station 0
      {"30000000.003", "1 0\r\n-4\r\n"},   // negative
      {"30000000.004", "1 0\r\nabc\r\n"},  // no number
      {"30000000.005", "1 0"},             // one line: characters 2-11 are " 0"
      {"30000000.006", std::string("\x7f"
                                   "ELF\x02\x01\x01\0\0\r\n5\r\n\0",
                                   15)},                       // binary
      {"30000000.007", std::string(5000, '1') + "\r\n5\r\n"},  // far too big
  };
  for (const Case& k : cases) c.drop(k.name, k.bytes);
  ASSERT_EQ(::mkdir((c.dir() / "LOG" / "30000000.008").c_str(), 0755), 0);
  struct stat before[std::size(cases)];
  for (std::size_t i = 0; i < std::size(cases); ++i)
    ASSERT_EQ(::stat((c.dir() / "LOG" / cases[i].name).c_str(), &before[i]), 0);
  for (int run = 0; run < 2; ++run) {
    auto r = importNow(c);
    EXPECT_TRUE(r.listed);
    EXPECT_EQ(r.imported, 0);
  }
  EXPECT_TRUE(c.rows("LOG").empty());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    struct stat after;
    ASSERT_EQ(::stat((c.dir() / "LOG" / cases[i].name).c_str(), &after), 0) << cases[i].name;
    EXPECT_EQ(c.d.st.dir.read("LOG/" + std::string(cases[i].name)), cases[i].bytes) << cases[i].name;
    EXPECT_EQ(after.st_mtim.tv_nsec, before[i].st_mtim.tv_nsec) << cases[i].name;
    EXPECT_EQ(after.st_ino, before[i].st_ino) << cases[i].name;
  }
  EXPECT_TRUE(c.d.st.dir.has("LOG/30000000.008"));
  // A line 2 with leading blanks is a number (the station keeps them); what follows
  // line 2 is ignored.
  c.drop("30000000.009", "1\r\n  12 \r\nlater lines\r\n");
  EXPECT_EQ(importNow(c).imported, 1);
  EXPECT_EQ(vt::text(c.rows("LOG").at(0), "STATION"), "  12");
}

TEST(CallIntake, ADropDirectoryThatCannotBeReadImportsNothingAndSaysSo) {
  for (bool isFile : {false, true}) {
    CallDesk c;
    c.drop(CallDesk::nameOf(c.pin()), "1\r\n1\r\n");
    std::string logDir;
    c.d.run({
        [&] {
          logDir = desk::strVar(c.s(), "D_LOGLOC");
          // The directory goes (or a file takes its name) while the desk runs.
          vt::fs::rename(c.dir() / "LOG", c.dir() / "LOG.OLD");
          if (isFile) c.d.st.dir.write("LOG", "not a directory");
          c.type({key::kF3});
        },
        [&] {
          EXPECT_EQ(c.d.st.driver.trimmedRow(24),
                    "Could not read the Incoming Call directory " + logDir + " !");
        },
    });
    EXPECT_TRUE(c.rows("LOG").empty());
    EXPECT_TRUE(c.rows("INCIDENT").empty());
    EXPECT_TRUE(c.d.st.dir.has("LOG.OLD/" + CallDesk::nameOf(c.pin())));
  }
}
