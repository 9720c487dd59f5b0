/*
 * Tests the form's file format, the paged layout and the CSV output. The printing tests share a
 * Fixture, a table of three records in customer groups 1, 1 and 2, and mostly collect the sink's
 * bytes in a string to compare. A run leaves the table at its end, so printing it again needs
 * DBGOTOP first. The expected page header depends on the fixed day the Fixture gives the clock.
 */
#include "runtime/report/report_run.h"

#include <gtest/gtest.h>

#include "runtime/clock/clock.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/table_test_util.h"
#include "runtime/value/date.h"

using namespace virivu::runtime;
using virivu::runtime::testing::TempDir;

namespace {

// The base form the tests vary: grouped by CUST, with FEE as the only totalled column. The NOTE
// column is 8 wide, narrow enough for the longer notes to wrap.
ReportForm sampleForm() {
  ReportForm f;
  f.pageHeading = "SAMPLE;LIST";
  f.groupExpr = "CUST";
  f.groupHeading = "Customer";
  f.pageWidth = 40;
  f.leftMargin = 2;
  f.linesPerPage = 58;
  f.columns = {
      {"PIN", "PIN;Number", 11, 0, false}, {"NOTE", "Note", 8, 0, false}, {"FEE", "Fee", 8, 2, true}};
  return f;
}

// A CR LF at the end adds no empty last line, while text after the last CR LF is kept as a line.
std::vector<std::string> lines(const std::string& bytes) {
  std::vector<std::string> out;
  std::size_t a = 0;
  while (a < bytes.size()) {
    std::size_t b = bytes.find("\r\n", a);
    if (b == std::string::npos) b = bytes.size();
    out.push_back(bytes.substr(a, b - a));
    a = b + 2;
  }
  return out;
}

struct Fixture {
  // Declared before the session so that it is destroyed after it, while the session still has a
  // table open in the directory.
  TempDir d;
  Session s;
  Fixture() {
    installTestClock(s, julianFromYmd(2026, 12, 21), 36000);
    EXPECT_TRUE(
        DbfFile::create(d / "T.DBF",
                        {{"PIN", 'C', 11}, {"NOTE", 'C', 20}, {"FEE", 'N', 8, 2}, {"CUST", 'N', 3}},
                        julianFromYmd(2026, 1, 1))
            .ok());
    EXPECT_TRUE(DBUSEAREA(s, false, "", d / "T", "", false));
    struct R {
      const char* pin;
      const char* note;
      double fee;
      int cust;
    };
    // The second note tests both breaks: "two words" is 9 characters and wraps at width 8, and the
    // semicolon then starts "next". The third holds a word of 12 characters that must be cut.
    for (R r : {R{"30112000001", "short", 1.5, 1}, R{"30112000002", "two words;next", 2.25, 1},
                R{"30112000003", "a verylongword", 10, 2}}) {
      EXPECT_TRUE(DBAPPEND(s));
      fieldPut(s, "PIN", Value::str(r.pin));
      fieldPut(s, "NOTE", Value::str(r.note));
      fieldPut(s, "FEE", Value::num(r.fee));
      fieldPut(s, "CUST", Value::num(r.cust));
    }
    DBCOMMIT(s);
    // Printing starts at the current record, which after the appends is the last one.
    DBGOTOP(s);
  }
};

}  // namespace

TEST(ReportForm, FileRoundTripAndDamage) {
  ReportForm f = sampleForm();
  // The sample sets none of these three, so they are filled in here to have the round trip cover
  // them.
  f.subgroupExpr = "NOTE";
  f.summary = true;
  f.options = kFrmEjectAfter | kFrmPlain;
  auto bytes = encodeFrm(f);
  ASSERT_TRUE(bytes.ok());
  ASSERT_EQ(bytes->size(), kFrmSize);
  EXPECT_EQ(static_cast<unsigned char>((*bytes)[1982]), 3);  // column count
  auto back = parseFrm(*bytes);
  ASSERT_TRUE(back.ok()) << back.failure().message;
  EXPECT_EQ(*back, f);

  std::string bad = *bytes;
  bad[0] = 3;
  EXPECT_FALSE(parseFrm(bad).ok());
  EXPECT_FALSE(parseFrm(bytes->substr(0, 1000)).ok());
  bad = *bytes;
  bad[4] = static_cast<char>(0xFF);  // expression 0 runs past the pool
  bad[5] = 0x05;
  EXPECT_FALSE(parseFrm(bad).ok());

  // Encoding has to fail as well, once for too many columns and once for too much text.
  ReportForm big;
  big.columns.assign(25, ReportColumn{"PIN", "H", 5, 0, false});
  EXPECT_FALSE(encodeFrm(big).ok());
  ReportForm full;
  full.columns.assign(20, ReportColumn{std::string(80, 'X'), "H", 5, 0, false});
  EXPECT_FALSE(encodeFrm(full).ok());  // 1640 bytes do not fit the pool
}

TEST(ReportForm, PrintsHeadersGroupsWrappingAndTotals) {
  Fixture fx;
  std::string out;
  auto r = printReportForm(fx.s, sampleForm(), {}, [&](std::string_view b) { out += b; });
  ASSERT_TRUE(r.ok()) << r.failure().message;
  EXPECT_EQ(r->records, 3);
  // The fees 1.50 and 2.25 give the first subtotal of 3.75; with the second group's 10.00 the
  // total is 13.75. Each subtotal stands before the next heading, and the last one before the
  // total.
  std::vector<std::string> want = {
      "",
      "  Page No.      1",
      "  12/21/26",
      "                  SAMPLE",
      "                   LIST",
      "",
      "  PIN         Note          Fee",
      "  Number",
      "",
      "",
      "",
      "  ** Customer   1",
      "  30112000001 short        1.50",
      "  30112000002 two          2.25",
      "              words",
      "              next",
      "",
      "  ** Subtotal **",
      "                           3.75",
      "",
      "  ** Customer   2",
      "  30112000003 a           10.00",
      "              verylong",
      "              word",
      "",
      "  ** Subtotal **",
      "                          10.00",
      "",
      "  *** Total ***",
      "                          13.75",
  };
  EXPECT_EQ(lines(out), want);
  EXPECT_EQ(out.find('\f'), std::string::npos);  // no form feeds into a file
}

TEST(ReportForm, PagesBreakFiltersApplyAndEscStops) {
  Fixture fx;
  ReportForm f = sampleForm();
  // Without groups and totals, only the header and the records use up the page.
  f.groupExpr.clear();
  f.columns[2].total = false;
  f.linesPerPage = 14;  // the header takes 10 lines, the records 1, 3 and 3: two pages
  ReportRun run;
  run.toPrinter = true;
  std::string out;
  auto r = printReportForm(fx.s, f, run, [&](std::string_view b) { out += b; });
  ASSERT_TRUE(r.ok());
  // The header leaves the line count at 9 and the first two records bring it to 9 + 1 + 3 = 13.
  // The third needs 3 more, which is over 14, so it opens page two.
  EXPECT_EQ(r->pages, 2);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\f'), 2);  // before the report, at the break
  EXPECT_NE(out.find("Page No.      2"), std::string::npos);

  DBGOTOP(fx.s);
  run = {};
  // Passes the fees 2.25 and 10 and drops 1.50, the first record.
  run.forCond = *Expr::compile("FEE > 2");
  out.clear();
  r = printReportForm(fx.s, f, run, [&](std::string_view b) { out += b; });
  EXPECT_EQ(r->records, 2);
  EXPECT_EQ(out.find("30112000001"), std::string::npos);

  DBGOTOP(fx.s);
  int asked = 0;
  run.forCond = {};
  // True for the first record and false for the second, so exactly one is printed.
  run.keepGoing = [&] { return ++asked < 2; };
  r = printReportForm(fx.s, f, run, [](std::string_view) {});
  EXPECT_TRUE(r->stopped);
  EXPECT_EQ(r->records, 1);

  // An incomplete expression fails to compile before any record is read, so the table need not go
  // back to the top.
  f.columns[0].contents = "PIN +";
  EXPECT_FALSE(printReportForm(fx.s, f, {}, [](std::string_view) {}).ok());
}

TEST(ReportForm, CsvHasOneHeaderRowAndQuotedFields) {
  Fixture fx;
  ReportForm f = sampleForm();
  f.columns.push_back({"\"Zoë \x82\"", "Odd, \"name\"", 6, 0, false});
  f.columns.back().contents = "\"Z\x89\"";  // Zë in code page 437
  std::string out;
  auto r = printReportCsv(fx.s, f, {}, [&](std::string_view b) { out += b; });
  ASSERT_TRUE(r.ok());
  auto l = lines(out);
  // The header row and one row for each of the three records.
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0], "PIN Number,Note,Fee,\"Odd, \"\"name\"\"\"");
  EXPECT_EQ(l[1], "30112000001,short,1.50,Z\xC3\xAB");
  // The semicolon that breaks a line in the printed report stays in the field here and needs no
  // quotes.
  EXPECT_EQ(l[2], "30112000002,two words;next,2.25,Z\xC3\xAB");
}
