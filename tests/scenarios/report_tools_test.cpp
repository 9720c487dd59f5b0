// The tools beside the reports over the demo installation: the printer set-up screen
// and its model browse, the pre-print options picker, the report viewer and the
// calculator, driven by keys one wait at a time and read off the screen.
#include <gtest/gtest.h>

#include "desk/config.h"
#include "reports/output.h"
#include "reports/pdriver.h"
#include "reports_support.h"
#include "runtime/keys/keyboard.h"
#include "runtime/memvar/memvar.h"
#include "runtime/memvar/varfile.h"

using namespace virivu;
using namespace virivu::testing;
using runtime::Value;
namespace key = runtime::key;

namespace {

// At a wait, type nothing: a timed wait (a row-24 notice) runs out.
constexpr int kLetItPass = -1;

// What the screen showed at each wait of a scripted run.
struct Seen {
  std::vector<std::string> row0, row5, row6, row7, row23, row24;
};

// Runs a procedure typing one key of `keys` at each wait, so that a notice's timed
// wait never eats the next key; every key must be used and nothing may wait after.
Seen script(ReportDesk& d, const std::function<void()>& proc, std::vector<int> keys) {
  Seen seen;
  std::size_t next = 0;
  d.st.s.keyboard().clear();  // a first start leaves a key for the main menu
  d.st.driver.onWait([&] {
    auto& drv = d.st.driver;
    seen.row0.push_back(drv.trimmedRow(0));
    seen.row5.push_back(drv.trimmedRow(5));
    seen.row6.push_back(drv.trimmedRow(6));
    seen.row7.push_back(drv.trimmedRow(7));
    seen.row23.push_back(drv.trimmedRow(23));
    seen.row24.push_back(drv.trimmedRow(24));
    if (next < keys.size()) {
      int k = keys[next++];
      if (k != kLetItPass) drv.type(k);
    }
  });
  try {
    proc();
  } catch (const runtime::KeysExhausted&) {
    ADD_FAILURE() << "waits for a key after its script; row 24: " << d.st.driver.trimmedRow(24);
  }
  d.st.driver.onWait({});
  EXPECT_EQ(next, keys.size()) << "keys left over";
  return seen;
}

Seen scriptAction(ReportDesk& d, const char* proc, std::vector<int> keys) {
  return script(
      d, [&] { EXPECT_TRUE(desk::runAction(d.st.s, proc)) << proc; }, std::move(keys));
}

bool anyHas(const std::vector<std::string>& rows, const std::string& t) {
  for (const auto& r : rows)
    if (r.find(t) != std::string::npos) return true;
  return false;
}

int tonesOf(ReportDesk& d, double hz) {
  int n = 0;
  for (const auto& t : d.st.driver.tones()) n += t.hz == hz;
  return n;
}

// LPT1 goes to a file of the start directory.
void printToFile(ReportDesk& d, const char* name) {
  desk::setVar(d.st.s, "D_LPT1", Value::str(std::string("file:") + name));
  desk::setVar(d.st.s, "D_PORT", Value::num(1));
}

// A current printer whose control strings send their own entry's tag, "<PD_n>".
void tagPrinter(ReportDesk& d) {
  runtime::Memvars& m = d.st.s.memvars();
  m.declarePublic("PD_NAME");
  m.assign("PD_NAME", Value::str("Tag Printer"));
  for (int i = 1; i <= 16; ++i) {
    std::string n = "PD_" + std::to_string(i);
    m.declarePublic(n);
    m.assign(n, Value::str("'<" + n + ">'"));
  }
  m.assign("PD_4", Value::str("1 + 1"));      // not a text: nothing is sent
  m.assign("PD_5", Value::str("CHR(27) +"));  // not even an expression: nothing either
  ASSERT_TRUE(runtime::saveVariables(d.st.s, desk::kPrinterConfigFile, "pd_*").ok());
}

std::string preprint(ReportDesk& d, int first, std::vector<int> keys) {
  printToFile(d, "PRE.PRN");
  (void)d.st.s.files().remove("PRE.PRN");
  script(
      d,
      [&] {
        ASSERT_TRUE(reports::SETPRNT(d.st.s, "1"));
        reports::FPDRIVER(d.st.s, first);
        EXPECT_TRUE(reports::closePrinter(d.st.s));
      },
      std::move(keys));
  return d.st.dir.has("PRE.PRN") ? d.file("PRE.PRN") : std::string();
}

}  // namespace

TEST(ReportTools, NoPrinterOpensTheModelBrowseAtOnceAndEnterMakesTheDefault) {
  ReportDesk d;
  printToFile(d, "LPT1.PRN");
  ASSERT_NE(desk::strVar(d.st.s, "PD_NAME").find("NO Printer"), std::string::npos);
  // Down to the second model, Enter makes it the default, Esc back to the list, Esc.
  Seen seen = scriptAction(d, "PDRIVER", {key::kDown, key::kEnter, key::kEsc, key::kEsc});
  ASSERT_GE(seen.row23.size(), 4u);
  // The very first wait is already in the browse.
  EXPECT_NE(seen.row23[0].find("Enter/Return (Make Default)"), std::string::npos) << seen.row23[0];
  EXPECT_EQ(desk::strVar(d.st.s, "PD_NAME"), "HP Laser & Compatibles");
  EXPECT_EQ(desk::strVar(d.st.s, "PD_9"), "CHR(27)+CHR(38)+CHR(108)+CHR(48)+CHR(79)");
  // Saved: read back from pdriver.cfg over other values.
  d.st.s.memvars().assign("PD_NAME", Value::str("x"));
  ASSERT_TRUE(runtime::loadVariables(d.st.s, desk::kPrinterConfigFile).ok());
  EXPECT_EQ(desk::strVar(d.st.s, "PD_NAME"), "HP Laser & Compatibles");

  // With a printer chosen the list comes up; "Print Landscape" sends the landscape
  // string (not the portrait one) with the 500 Hz tone.
  int before = tonesOf(d, 500);
  std::vector<int> keys(8, key::kDown);
  keys.push_back(key::kEnter);
  keys.push_back(key::kEsc);
  seen = scriptAction(d, "PDRIVER", keys);
  EXPECT_EQ(seen.row23[0].find("Make Default"), std::string::npos);
  EXPECT_EQ(d.file("LPT1.PRN"), "\x1b&l0O");
  EXPECT_EQ(tonesOf(d, 500), before + 1);
}

TEST(ReportTools, CtrlNAddsAModelThatEnterThenMakesTheDefault) {
  ReportDesk d;
  // The browse opens at once (no printer yet): Ctrl N appends a model and opens its
  // edit; the name typed and PgDn saves; Enter makes it the current printer.
  std::vector<int> keys = {key::kCtrlN};
  keys = keys + text("Test Printer") + std::vector<int>{key::kPgDn, key::kEnter, key::kEsc, key::kEsc};
  Seen seen = scriptAction(d, "PDRIVER", keys);
  EXPECT_TRUE(anyHas(seen.row24, "Press   Esc  to Abort,  PgUp/PgDn  to Save and Exit"));
  EXPECT_EQ(desk::strVar(d.st.s, "PD_NAME"), "Test Printer");
  runtime::DBSELECTAR(d.st.s, 8);
  ASSERT_TRUE(runtime::DBUSEAREA(d.st.s, false, "", "PDRIVER"));
  runtime::DBGOBOTTOM(d.st.s);
  EXPECT_EQ(trimmedField(d.st.s, "NAME"), "Test Printer");
  runtime::DBCLOSEAREA(d.st.s);
}

TEST(ReportTools, TheModelBrowseMarksAndRecallsAModel) {
  ReportDesk d;
  tagPrinter(d);
  // Change Default Printer (entry 18), Ctrl U on the first model, Esc, Exit.
  std::vector<int> keys(17, key::kDown);
  keys.insert(keys.end(), {key::kEnter, key::kCtrlU, key::kEsc, key::kEsc});
  scriptAction(d, "PDRIVER", keys);
  runtime::DBSELECTAR(d.st.s, 8);
  ASSERT_TRUE(runtime::DBUSEAREA(d.st.s, false, "", "PDRIVER"));
  runtime::DBGOTOP(d.st.s);
  EXPECT_TRUE(d.st.s.areas().current().deleted());
  runtime::DBCLOSEAREA(d.st.s);
  // The same key again recalls it.
  scriptAction(d, "PDRIVER", keys);
  runtime::DBSELECTAR(d.st.s, 8);
  ASSERT_TRUE(runtime::DBUSEAREA(d.st.s, false, "", "PDRIVER"));
  runtime::DBGOTOP(d.st.s);
  EXPECT_FALSE(d.st.s.areas().current().deleted());
  runtime::DBCLOSEAREA(d.st.s);
  EXPECT_EQ(desk::strVar(d.st.s, "PD_NAME"), "Tag Printer");  // Ctrl U chose nothing
}

TEST(ReportTools, PrePrintPickerSendsEachEntryOnceAndClosesAfterFourteen) {
  ReportDesk d;
  tagPrinter(d);
  // From entry 3: Enter sends 3 ("Normal Size", PD_2) and greys it; the highlight is
  // on 4.
  std::string out = preprint(
      d, 3, {key::kEnter, key::kUp, key::kEnter, key::kEnter, key::kEnter, key::kEnter, key::kEsc});
  // 3 -> PD_2; Up skips 3 to 2 -> PD_1; the highlight skips 3 to 4 -> PD_3;
  // 5 -> PD_4 (a number: nothing); 6 -> PD_5 (malformed: nothing).
  EXPECT_EQ(out, "<PD_2><PD_1><PD_3>");

  // Fourteen choices close the picker without Esc; entries 9 and 10 are landscape and
  // portrait; entry 1 is a form feed.
  out = preprint(d, 1, std::vector<int>(14, key::kEnter));
  EXPECT_EQ(out, "\f<PD_1><PD_2><PD_3><PD_6><PD_7><PD_9><PD_8><PD_10><PD_11><PD_12><PD_13>");

  // After 16 the highlight goes round to 1; a greyed entry is never chosen twice.
  out = preprint(d, 15,
                 {key::kEnter, key::kEnter, key::kEnter, key::kUp, key::kUp, key::kEnter, key::kEsc});
  // 15 -> PD_14, 16 -> PD_15, 1 -> form feed, then Up from 2 has nowhere to go but 2.
  EXPECT_EQ(out, "<PD_14><PD_15>\f<PD_1>");

  // An entry out of range, or no pdriver.cfg, returns at once.
  EXPECT_EQ(preprint(d, 16, {}), "");
  EXPECT_EQ(preprint(d, 0, {}), "");
  ASSERT_TRUE(d.st.s.files().remove(desk::kPrinterConfigFile).ok());
  EXPECT_EQ(preprint(d, 1, {}), "");
}

TEST(ReportTools, ViewerRefusesAnEmptyFileAndListsTheReports) {
  ReportDesk d;
  // No .TXT file yet: an empty prompt says so with its tone.
  Seen seen = scriptAction(d, "VIEWRPT", {key::kEnter, kLetItPass});
  EXPECT_EQ(tonesOf(d, 2422), 1);
  EXPECT_TRUE(anyHas(seen.row24, "No .TXT files to edit!    Go print a report to disk first!"));
  d.st.dir.write("EMPTY.TXT", "");
  seen = scriptAction(d, "VIEWRPT", text("EMPTY.TXT") + std::vector<int>{key::kEnter, kLetItPass});
  EXPECT_TRUE(anyHas(seen.row24, "Having Problem Loading This File!"));
  EXPECT_FALSE(anyHas(seen.row0, "Report Viewer"));
  EXPECT_TRUE(d.st.dir.has("EMPTY.TXT"));

  // The list: Del erases the highlighted file (2333 Hz); the list comes back without
  // it; Esc leaves.
  d.st.dir.write("A.TXT", "alpha\r\n");
  seen = scriptAction(d, "VIEWRPT", {key::kEnter, key::kDel, key::kEsc});
  EXPECT_FALSE(d.st.dir.has("A.TXT"));
  EXPECT_TRUE(d.st.dir.has("EMPTY.TXT"));
  EXPECT_EQ(tonesOf(d, 2333), 1);
  EXPECT_TRUE(anyHas(seen.row24, "Enter/Return (View)"));
}

TEST(ReportTools, ViewerSearchesAndAFailedSearchStaysPut) {
  ReportDesk d;
  std::string bytes;
  for (int i = 1; i <= 60; ++i) {
    bytes += "row " + std::to_string(i);
    if (i == 10 || i == 40) bytes += " MARK";
    bytes += "\r\n";
  }
  d.st.dir.write("LONG.TXT", bytes);
  std::vector<int> keys = text("LONG.TXT");
  keys.push_back(key::kEnter);
  // waits: 0 view at line 1; Alt F; "MARK" Enter -> 10; Alt R -> 40; Alt R -> not found
  // (the notice's wait runs out) and stays at 40; Alt F "nothing" -> stays; PgDn -> the
  // last line (60); End -> the last 22 (39); Home; Esc.
  std::vector<int> view = {key::kAltF};
  view = view + text("MARK") +
         std::vector<int>{key::kEnter, key::kAltR, key::kAltR, kLetItPass, key::kAltF};
  view = view + text("nothing") +
         std::vector<int>{key::kEnter, kLetItPass, key::kPgDn, key::kEnd, key::kHome, key::kEsc};
  Seen seen = scriptAction(d, "VIEWRPT", keys + view);
  // The "Line: n" of row 0 at each wait of the view.
  std::vector<std::string> lines;
  for (const auto& r : seen.row0) {
    auto p = r.find("Line: ");
    if (p != std::string::npos && (lines.empty() || lines.back() != r.substr(p + 6)))
      lines.push_back(r.substr(p + 6));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"1", "10", "40", "60", "39", "1"}));
  EXPECT_TRUE(anyHas(seen.row24, "MARK could not be found!"));
  EXPECT_TRUE(anyHas(seen.row24, "nothing could not be found!"));
  EXPECT_TRUE(anyHas(seen.row0, "Report: LONG.TXT"));
}

TEST(ReportTools, CalculatorArithmeticLimitsAndDivisionByZero) {
  struct Case {
    const char* name;
    std::string keys;
    std::string running;  // row 5 at the last wait, trimmed of its leading blanks
    std::string entry;    // row 7 likewise
    int lowTones;         // 250 Hz refusals
  } cases[] = {
      {"sum", "12+3=", "15.000000", "0", 0},
      {"chain", "2+3*4=", "20.000000", "0", 0},
      {"division by zero keeps the value", "10/0=", "10.000000", "0", 0},
      {"decimals", "1.5*2=", "3.000000", "0", 0},
      {"ten integer digits, the eleventh refused", "12345678901", "0.000000", "1234567890", 1},
      {"six decimals, the seventh refused", "0.1234567", "0.000000", "0.123456", 1},
      {"a second point refused", "1.2.3", "0.000000", "1.23", 1},
      {"overflow refused, the value stays", "9999999999+9=", "9999999999.000000", "0", 1},
      {"negating the entry", "5S", "0.000000", "-5", 0},
      {"negating the running value", "7=S", "-7.000000", "0", 0},
      {"square root of the entry", "16R", "0.000000", "4.000000", 0},
      {"clear entry keeps the running value", "8+5E", "8.000000", "0", 0},
      {"clear", "8+5C", "0.000000", "0", 0},
      {"backspace", "123\b4", "0.000000", "124", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReportDesk d;
    std::vector<int> keys(c.keys.begin(), c.keys.end());
    for (int& k : keys)
      if (k == '\b') k = key::kBackspace;
    keys.push_back(key::kEsc);
    Seen seen = scriptAction(d, "CALCU", keys);
    ASSERT_GE(seen.row5.size(), 2u);
    auto lastAt = [&](const std::vector<std::string>& rows, int col) {
      std::string r = rows[rows.size() - 1];  // the wait that read Esc
      r = r.size() > static_cast<std::size_t>(col) ? r.substr(static_cast<std::size_t>(col)) : "";
      return runtime::trimmed(r.substr(0, 21));
    };
    EXPECT_EQ(lastAt(seen.row5, 28), c.running);
    EXPECT_EQ(lastAt(seen.row7, 28), c.entry);
    EXPECT_EQ(tonesOf(d, 250), c.lowTones);
  }
}

TEST(Reports, PinPhoneListByNameWritesTheHoldersWithATelephone) {
  ReportDesk d;
  // Order 3 "Name", every holder, to its default file.
  d.run("PINPHONE",
        std::vector<int>{key::kDown, key::kDown, key::kEnter, key::kEnter, 'N', key::kEnter});
  ASSERT_TRUE(d.st.dir.has("PINPHONE.TXT"));
  std::string out = d.file("PINPHONE.TXT");
  auto want = expectedLines(
      d.st.s, 2,
      {{fld("PIN"), 11},
       {[](runtime::Session& s) {
          return Value::str(runtime::rtrimmed(runtime::fieldGet(s, "LNAME").asStr()) + ", " +
                            runtime::fieldGet(s, "FNAME").asStr());
        },
        30},
       {fld("PHONE1"), 16},
       {fld("PHONE2"), 16}},
      [](runtime::Session& s) {
        return !(trimmedField(s, "PHONE1") + trimmedField(s, "PHONE2")).empty();
      },
      [](runtime::Session& s) {
        return runtime::fieldGet(s, "LNAME").asStr() + runtime::fieldGet(s, "FNAME").asStr();
      });
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(detailLines(out), want);
  EXPECT_NE(out.find("PIN PHONE LIST"), std::string::npos);
}

// The set-up screen: the words PRINTER DRIVER in block letters and the list's
// "Select Option ->" prompt, whole.
TEST(ReportTools, TheSetUpScreenShowsPrinterDriverAndItsWholePrompt) {
  ReportDesk d;
  tagPrinter(d);
  d.st.s.keyboard().clear();
  std::vector<std::string> rows;
  d.st.driver.onWait([&] {
    if (rows.empty())
      for (int r = 0; r < 25; ++r) rows.push_back(d.st.row(r));
    d.st.driver.type(key::kEsc);
  });
  EXPECT_TRUE(desk::runAction(d.st.s, "PDRIVER"));
  d.st.driver.onWait({});
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_NE(rows[9].find("Select Option ->"), std::string::npos) << rows[9];
  // "D" of DRIVER is the ninth letter: five columns each from column 2.
  EXPECT_EQ(rows[2].substr(42, 4), "\xDB\xDB\xDB ") << rows[2];
  EXPECT_EQ(rows[2].substr(2, 4), "\xDB\xDB\xDB ") << rows[2];  // P
}
