// The reports menu's reports over the demo installation: each writes its file, and
// the records it lists are the ones the table holds, in the order and under the filter
// chosen.
#include <gtest/gtest.h>

#include <set>

#include "reports_support.h"
#include "runtime/files/files.h"
#include "runtime/keys/key_codes.h"
#include "runtime/report/frm_format.h"
#include "setup/report_forms.h"

using namespace virivu;
using namespace virivu::testing;
using runtime::Session;
using runtime::Value;
namespace key = runtime::key;

namespace {

// N, then Enter on the offered file name.
std::vector<int> toDefaultFile() { return {'N', key::kEnter}; }

std::vector<Col> pinListCols() {
  return {
      {fld("PIN"), 11},
      {[](Session& s) { return Value::str(trimmedField(s, "LNAME") + ", " + trimmedField(s, "FNAME")); },
       30},
      {fld("COMPANY"), 25},
      {fld("CUSTOMER"), 6},
      {fld("STARTDATE"), 8},
      {fld("ENDDATE"), 8},
      {fld("CALLS"), 6},
      {fld("LASTDATE"), 8},
      {fld("LASTCAT1"), 20}};
}

bool named(Session& s) { return !(trimmedField(s, "FNAME") + trimmedField(s, "LNAME")).empty(); }

}  // namespace

TEST(Reports, PinListByNameForOnePinTypeToItsDefaultFile) {
  ReportDesk d;
  // Order 3 "Name", filter 2 "Specific PIN Type", entry 301.
  d.run("PINLIST", std::vector<int>{key::kDown, key::kDown, key::kEnter, key::kDown, key::kEnter} +
                       text("301") + std::vector<int>{key::kEnter} + toDefaultFile());
  ASSERT_TRUE(d.st.dir.has("PINLIST.TXT"));
  std::string out = d.file("PINLIST.TXT");
  auto want = expectedLines(
      d.st.s, 2, pinListCols(),
      [](Session& s) { return named(s) && trimmedField(s, "PIN").rfind("301", 0) == 0; },
      [](Session& s) {
        return runtime::fieldGet(s, "LNAME").asStr() + runtime::fieldGet(s, "FNAME").asStr();
      });
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(detailLines(out), want);
  EXPECT_NE(out.find("PIN LIST"), std::string::npos);
  // The work index is gone and the PIN table is back in PIN order.
  EXPECT_TRUE(d.st.s.files().list("TMP*.NTX")->empty());
  runtime::DBSELECTAR(d.st.s, 2);
  EXPECT_EQ(d.st.s.areas().current().order(), 1);
  EXPECT_EQ(d.st.s.areas().current().orderCount(), 4);
}

TEST(Reports, PinListAsCsvHasAHeaderRowAndOneRowPerHolder) {
  ReportDesk d;
  // Ctrl-Y clears the offered file name before the new one is typed. Only that name asks for CSV;
  // the other answers are those of an ordinary file report.
  d.run("PINLIST", std::vector<int>{key::kEnter, key::kEnter, 'N', key::kCtrlY} + text("PINS.CSV") +
                       std::vector<int>{key::kEnter});
  auto lines = splitCrLf(d.file("PINS.CSV"));
  ASSERT_GT(lines.size(), 1u);
  EXPECT_EQ(lines[0], "PIN,Name,Company,Cust. Number,Start Date,End Date,Calls,Last Call,Last Problem");
  auto want = expectedLines(d.st.s, 2, {{fld("PIN"), 11}}, named,
                            [](Session& s) { return runtime::fieldGet(s, "PIN").asStr(); });
  ASSERT_EQ(lines.size(), want.size() + 1);
  // Twelve characters are the 11-character PIN and its comma. substr(2) drops the margin of the
  // expected line, so "  30112000001" is compared as "30112000001,". A shorter PIN would not line
  // up, since expectedLine trims trailing spaces.
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(lines[i + 1].substr(0, 12), want[i].substr(2) + ",") << i;
}

TEST(Reports, EveryListWritesTheRecordsOfItsTable) {
  struct Case {
    const char* proc;
    const char* file;
    int area;  // 0: opened here
    const char* table;
    std::vector<Col> cols;
    const char* sortField;
  };
  std::vector<Case> cases = {
      {"CAT1LIST", "CAT1LIST.TXT", 0, "CAT1", {{fld("CATEGORY"), 30}}, "CATEGORY"},
      {"CAT2LIST", "CAT2LIST.TXT", 0, "CAT2", {{fld("CATEGORY"), 30}}, "CATEGORY"},
      {"RESOLIST", "RESOLIST.TXT", 0, "RESOLUTE", {{fld("RESOLUTION"), 30}}, "RESOLUTION"},
      {"CUSTLIST",
       "CUSTLIST.TXT",
       1,
       "",
       {{fld("CUSTOMER"), 6},
        {fld("NAME"), 30},
        {[](Session& s) {
           return Value::str(trimmedField(s, "CITY") + ", " + runtime::fieldGet(s, "STATE").asStr());
         },
         20},
        {fld("PHONE"), 14}},
       "CUSTOMER"},
      {"OPENLIST",
       "LOGLIST.TXT",
       4,
       "",
       {{fld("PIN"), 11},
        {fld("STATION"), 8},
        {fld("PHONE"), 15},
        {fld("DATE"), 8},
        {fld("TIME"), 8},
        {fld("CATEGORY1"), 20}},
       ""},
  };
  ReportDesk d;
  // Call files become LOG records when the intake imports them; put two there for the list.
  runtime::DBSELECTAR(d.st.s, 4);
  for (const char* pin : {"30112000001", "30112000002"}) {
    ASSERT_TRUE(runtime::DBAPPEND(d.st.s));
    runtime::fieldPut(d.st.s, "PIN", Value::str(pin));
    runtime::fieldPut(d.st.s, "STATION", Value::str("ST1"));
    runtime::fieldPut(d.st.s, "DATE", Value::date(d.st.s.clock().today()));
    runtime::DBUNLOCK(d.st.s);
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.proc);
    d.run(c.proc, toDefaultFile());
    ASSERT_TRUE(d.st.dir.has(c.file));
    int area = c.area;
    if (area == 0) {
      runtime::DBSELECTAR(d.st.s, 8);
      ASSERT_TRUE(runtime::DBUSEAREA(d.st.s, false, "", c.table));
      area = 8;
    }
    std::string sf = c.sortField;
    auto want = expectedLines(d.st.s, area, c.cols, {}, [sf](Session& s) {
      if (sf.empty()) return std::string();
      Value v = runtime::fieldGet(s, sf);
      return v.isNum() ? runtime::strOf(v.asNum(), 10, 0) : v.asStr();
    });
    if (c.area == 0) runtime::DBCLOSEAREA(d.st.s);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(detailLines(d.file(c.file)), want);
  }
}

TEST(Reports, HistoryReportsGroupClosedCallsByPin) {
  ReportDesk d;
  for (const char* proc : {"USAGE", "CALL_LOG"}) {
    SCOPED_TRACE(proc);
    d.run(proc, std::vector<int>{key::kEnter} + toDefaultFile());
    std::string file = std::string(proc) + ".TXT";
    auto body = bodyLines(d.file(file));
    // Every PIN of the history once as a group, in the history's PIN order (descending).
    std::vector<std::string> groups, want;
    for (const std::string& l : body)
      if (l.rfind("  ** PIN ", 0) == 0) groups.push_back(l.substr(9));
    runtime::DBSELECTAR(d.st.s, 5);
    long calls = 0;
    // Unlike expectedLines, this walk keeps the order selected in area 5, because the report's
    // groups are compared with it in sequence.
    for (runtime::DBGOTOP(d.st.s); !d.st.s.areas().current().eof(); runtime::DBSKIP(d.st.s, 1)) {
      std::string pin = runtime::fieldGet(d.st.s, "PIN").asStr();
      if (want.empty() || want.back() != pin) want.push_back(pin);
      ++calls;
    }
    ASSERT_GT(calls, 0);
    EXPECT_EQ(groups, want);
    // Shows that the records of a PIN lie together: A, B, A would give three entries in want but
    // two in the set, and A would head two groups.
    EXPECT_EQ(std::set<std::string>(want.begin(), want.end()).size(), want.size());
    EXPECT_EQ(detailLines(d.file(file), 9).size(), static_cast<std::size_t>(calls));
    if (std::string(proc) == "USAGE") {
      ASSERT_GE(body.size(), 2u);
      EXPECT_EQ(body[body.size() - 2], "  *** Total ***");
      EXPECT_EQ(runtime::trimmed(body.back()), std::to_string(calls));
    }
  }
}

TEST(Reports, OpenCallsPinReportWithNotesProfileAndConfiguration) {
  ReportDesk d;
  d.run("OPENCALL", std::vector<int>{key::kEnter, key::kEnter} + toDefaultFile());
  auto want = expectedLines(
      d.st.s, 3,
      {{fld("REFERENCE"), 8},
       {fld("PIN"), 11},
       {fld("CUSTOMER"), 6},
       {fld("DATE"), 8},
       {fld("TIME"), 8},
       {fld("TECHNICIAN"), 20},
       {fld("CATEGORY1"), 20},
       {fld("CATEGORY2"), 20},
       {fld("COMMENTS"), 40}},
      {}, [](Session& s) { return runtime::strOf(runtime::fieldGet(s, "REFERENCE").asNum(), 8, 0); });
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(detailLines(d.file("OPEN.TXT"), 9), want);

  // The expanded report prints each holder's note beside the record.
  d.run("PINRPT", std::vector<int>{key::kEnter, key::kEnter} + toDefaultFile());
  runtime::DBSELECTAR(d.st.s, 8);
  ASSERT_TRUE(runtime::DBUSEAREA(d.st.s, false, "", "PINMEMO"));
  runtime::DBGOTOP(d.st.s);
  std::string note = runtime::trimmed(runtime::fieldGet(d.st.s, "NOTES").asStr());
  std::string notePin = runtime::fieldGet(d.st.s, "PIN").asStr();
  runtime::DBCLOSEAREA(d.st.s);
  std::string firstWord = note.substr(0, note.find(' '));
  bool found = false;
  for (const std::string& l : detailLines(d.file("PINRPT.TXT")))
    if (l.rfind("  " + notePin, 0) == 0) found = l.find(firstWord) != std::string::npos;
  EXPECT_TRUE(found) << notePin << " " << firstWord;

  // The profile of one PIN: its applications only.
  runtime::DBSELECTAR(d.st.s, 9);
  runtime::DBGOTOP(d.st.s);
  std::string pin = runtime::fieldGet(d.st.s, "PIN").asStr();
  d.run("PINPRO", std::vector<int>{key::kCtrlY} + text(pin) + toDefaultFile());
  auto prof = detailLines(d.file("PROFILE.TXT"));
  auto wantProf = expectedLines(
      d.st.s, 9, {{fld("PIN"), 11}, {fld("CATEGORY"), 30}, {fld("DATE"), 8}, {fld("COUNT"), 6}},
      [pin](Session& s) { return runtime::fieldGet(s, "PIN").asStr() == pin; },
      [](Session& s) { return runtime::fieldGet(s, "CATEGORY").asStr(); });
  ASSERT_FALSE(wantProf.empty());
  EXPECT_EQ(prof, wantProf);

  d.run("CFRPT", toDefaultFile());
  auto cfg = splitCrLf(d.file("CONFIG.TXT"));
  ASSERT_GT(cfg.size(), 30u);
  EXPECT_EQ(cfg[1], "+ MORA SUPPORT CALLS CONFIGURATION REPORT +");
  EXPECT_NE(std::find(cfg.begin(), cfg.end(), "          Report Printer Port: LPT1"), cfg.end());
  EXPECT_NE(std::find(cfg.begin(), cfg.end(), "Replace  9  with"), cfg.end());
}

TEST(Reports, RefusalsAndMissingForms) {
  ReportDesk d;
  // An ending date before the start is refused: the entry stays until Esc.
  d.run("PINLIST",
        std::vector<int>{key::kEnter, key::kDown, key::kDown, key::kDown, key::kEnter, key::kEnter} +
            text("010125") + std::vector<int>{key::kEsc});
  EXPECT_FALSE(d.st.dir.has("PINLIST.TXT"));
  // A configuration report may not overwrite a program or table.
  d.run("CFRPT", std::vector<int>{'N', key::kCtrlY} + text("PIN.DBF") + std::vector<int>{key::kEnter},
        {key::kEsc}, 2);
  EXPECT_TRUE(d.saw24("Not a report file name: PIN.DBF"));
  // A missing form prints nothing and says so.
  ASSERT_TRUE(d.st.s.files().remove("CAT1LIST.FRM").ok());
  d.run("CAT1LIST", toDefaultFile());
  EXPECT_TRUE(d.saw24("Could not find report form: CAT1LIST.FRM"));
  EXPECT_FALSE(d.st.dir.has("CAT1LIST.TXT"));
}

TEST(Reports, LabelsF3PrintsEveryHolderSixLinesEach) {
  ReportDesk d;
  // Points the printer port at a file before the report runs, so that the printed labels can be
  // read back.
  desk::setVar(d.st.s, "D_LPT1", Value::str("file:LABELS.PRN"));
  d.run("PINLAB", {key::kF3, key::kEsc});
  auto lines = splitCrLf(d.file("LABELS.PRN"));
  runtime::DBSELECTAR(d.st.s, 2);
  std::uint32_t n = 0;
  for (runtime::DBGOTOP(d.st.s); !d.st.s.areas().current().eof(); runtime::DBSKIP(d.st.s, 1)) ++n;
  // splitCrLf keeps blank lines, so a holder with a short address still counts as six: 3 holders
  // make 18 lines. The walk has no filter, so PINs without a name are counted too.
  ASSERT_EQ(lines.size(), 6u * n);
  // The counting loop left the area at end of file, so the first record must be made current again
  // before its fields are compared.
  runtime::DBGOTOP(d.st.s);
  EXPECT_EQ(lines[0], trimmedField(d.st.s, "FNAME") + " " + trimmedField(d.st.s, "LNAME"));
  EXPECT_EQ(lines[1], trimmedField(d.st.s, "ADDRESS1"));
}

// A record marked for deletion is in no report, list or label: the PIN list by name
// with "All", a category list, the usage report and the labels printed with F3.
TEST(Reports, DeletedRecordsAreLeftOutOfReportsListsAndLabels) {
  ReportDesk d;
  Session& s = d.st.s;
  auto deleteOne = [&](int area, std::string_view field, std::string_view value) {
    runtime::DBSELECTAR(s, area);
    runtime::WorkArea& a = s.areas().current();
    for (runtime::DBGOTOP(s); !a.eof(); runtime::DBSKIP(s, 1))
      if (runtime::trimmed(runtime::fieldGet(s, field).asStr()) == value) break;
    ASSERT_FALSE(a.eof()) << value;
    ASSERT_TRUE(runtime::RLOCK(s));
    runtime::DBDELETE(s);
    runtime::DBUNLOCK(s);
  };
  // The holder listed first by name, and its place in the other outputs.
  runtime::DBSELECTAR(s, 2);
  auto byName = expectedLines(s, 2, {{fld("PIN"), 11}}, named, [](Session& s) {
    return runtime::fieldGet(s, "LNAME").asStr() + runtime::fieldGet(s, "FNAME").asStr();
  });
  ASSERT_GT(byName.size(), 1u);
  const std::string gone = runtime::trimmed(byName.front());
  std::uint32_t holders = 0;
  for (runtime::DBGOTOP(s); !s.areas().current().eof(); runtime::DBSKIP(s, 1)) ++holders;
  deleteOne(2, "PIN", gone);
  // A past call of the history.
  runtime::DBSELECTAR(s, 5);
  runtime::DBGOTOP(s);
  const std::string callPin = runtime::trimmed(runtime::fieldGet(s, "PIN").asStr());
  long calls = 0;
  for (runtime::DBGOTOP(s); !s.areas().current().eof(); runtime::DBSKIP(s, 1)) ++calls;
  runtime::DBGOTOP(s);
  ASSERT_TRUE(runtime::RLOCK(s));
  runtime::DBDELETE(s);
  runtime::DBUNLOCK(s);
  // A category of CAT1, which the list opens itself.
  std::string category;
  {
    runtime::DBSELECTAR(s, 8);
    ASSERT_TRUE(runtime::DBUSEAREA(s, false, "", "CAT1"));
    runtime::DBGOTOP(s);
    category = runtime::trimmed(runtime::fieldGet(s, "CATEGORY").asStr());
    ASSERT_TRUE(runtime::RLOCK(s));
    runtime::DBDELETE(s);
    runtime::DBUNLOCK(s);
    runtime::DBCLOSEAREA(s);
  }
  ASSERT_FALSE(category.empty());

  d.run("PINLIST", std::vector<int>{key::kDown, key::kDown, key::kEnter, key::kEnter} + toDefaultFile());
  auto listed = detailLines(d.file("PINLIST.TXT"));
  EXPECT_EQ(listed.size(), byName.size() - 1);
  for (const std::string& l : listed) EXPECT_EQ(l.find(gone), std::string::npos) << l;

  d.run("CAT1LIST", toDefaultFile());
  std::string cats = d.file("CAT1LIST.TXT");
  EXPECT_EQ(cats.find(category), std::string::npos) << cats;
  EXPECT_FALSE(detailLines(cats).empty());

  d.run("USAGE", std::vector<int>{key::kEnter} + toDefaultFile());
  auto body = bodyLines(d.file("USAGE.TXT"));
  ASSERT_GE(body.size(), 2u);
  EXPECT_EQ(runtime::trimmed(body.back()), std::to_string(calls - 1)) << "the total of " << callPin;

  desk::setVar(s, "D_LPT1", Value::str("file:LABELS.PRN"));
  d.run("PINLAB", {key::kF3, key::kEsc});
  auto labels = splitCrLf(d.file("LABELS.PRN"));
  EXPECT_EQ(labels.size(), 6u * (holders - 1));
  EXPECT_FALSE(s.set().deleted);  // the desk's setting is back as it was
}

TEST(Reports, KitFormsReadBackWithTheirColumnsHeadingsAndTotals) {
  ReportDesk d;
  const std::map<std::string, int> widths = {
      {"PINLIST.FRM", 132},  {"PINPHONE.FRM", 80}, {"PINRPT.FRM", 155}, {"USAGE.FRM", 132},
      {"CALL_LOG.FRM", 155}, {"PROFILE.FRM", 80},  {"OPEN.FRM", 155}};
  for (const setup::KitForm& k : setup::kitReportForms()) {
    SCOPED_TRACE(k.file);
    auto f = runtime::parseFrm(d.file(k.file));
    ASSERT_TRUE(f.ok()) << f.failure().message;
    EXPECT_EQ(*f, k.form);
    int used = f->leftMargin;
    for (const auto& c : f->columns) used += c.width + 1;
    EXPECT_LE(used - 1, f->pageWidth);
    auto w = widths.find(k.file);
    EXPECT_EQ(f->pageWidth, w == widths.end() ? 80 : w->second);
  }
  auto pinlist = *runtime::parseFrm(d.file("PINLIST.FRM"));
  ASSERT_EQ(pinlist.columns.size(), 9u);
  EXPECT_EQ(pinlist.columns[6].contents, "CALLS");
  EXPECT_TRUE(pinlist.columns[6].total);
  EXPECT_EQ(pinlist.columns[3].heading, "Cust.;Number");
}

// Only Esc leaves the menu (Left and Right come from sideways mouse moves), and the
// menu opens again on the entry chosen last.
TEST(Reports, OnlyEscLeavesTheMenuAndItOpensOnTheEntryChosenLast) {
  ReportDesk d;
  std::map<std::string, int> ran;
  for (const char* p : {"PDRIVER", "PINLIST", "PINLAB"})
    d.st.desk().actions.add(p, [&ran, p](Session&) { ++ran[p]; });
  d.run("REPORTS", {key::kRight, key::kLeft, key::kDown, key::kRight, key::kEnter, key::kEsc});
  EXPECT_EQ(ran["PINLIST"], 1);
  d.run("REPORTS", {key::kEnter, key::kEsc});
  EXPECT_EQ(ran["PINLIST"], 2);
  EXPECT_EQ(ran["PDRIVER"], 0);
  EXPECT_EQ(ran["PINLAB"], 0);
}

// The small lists' destination prompts sit inside their box (columns 10 to 70),
// the Y/N answer takes only Y or N, and the configuration report's refused file
// name is typed again in place, not taken for answers to the Y/N question.
TEST(Reports, DestinationPromptsInsideTheBoxYesNoOnlyAndARefusedNameEnteredAgain) {
  ReportDesk d;
  std::vector<int> script = {'X', 'N', key::kEnter};
  std::vector<std::string> row13, row14;
  d.st.driver.onWait([&] {
    row13.push_back(d.st.row(13));
    row14.push_back(d.st.row(14));
    if (script.empty()) return;
    d.st.driver.type(script.front());
    script.erase(script.begin());
  });
  EXPECT_TRUE(desk::runAction(d.st.s, "CAT1LIST"));
  d.st.driver.onWait({});
  ASSERT_GE(row13.size(), 3u);
  EXPECT_EQ(row13[0].substr(10, 1), "\xBA");
  EXPECT_EQ(row13[0].substr(12, 30), "Send Output to Printer?  (Y/N)");
  EXPECT_EQ(row13[0].substr(49, 16), "( No -> To File)");
  EXPECT_EQ(row13[0].substr(70, 1), "\xBA");
  EXPECT_EQ(row13[1].substr(43, 1), "Y");  // X was not taken
  EXPECT_EQ(row14[2].substr(12, 17), "Enter File Name: ");
  EXPECT_EQ(row14[2].substr(70, 1), "\xBA");
  EXPECT_TRUE(d.st.dir.has("CAT1LIST.TXT"));

  // The notice waits; the name is typed again after it.
  d.run("CFRPT", std::vector<int>{'N', key::kCtrlY} + text("PIN.DBF") + std::vector<int>{key::kEnter},
        std::vector<int>{key::kCtrlY} + text("MINE.TXT") + std::vector<int>{key::kEnter}, 2);
  EXPECT_TRUE(d.saw24("Not a report file name: PIN.DBF"));
  EXPECT_NE(d.file("MINE.TXT").find("+ MORA SUPPORT CALLS CONFIGURATION REPORT +"), std::string::npos);
}

// The label preview keeps its rows: a holder without a second address line shows
// it empty on row 12, the city and state on row 13 and the ZIP on row 14.
TEST(Reports, TheLabelPreviewKeepsItsRowsWhenTheSecondAddressIsEmpty) {
  ReportDesk d;
  Session& s = d.st.s;
  runtime::DBSELECTAR(s, 2);
  runtime::DBGOTOP(s);
  ASSERT_TRUE(runtime::RLOCK(s));
  runtime::fieldPut(s, "FNAME", Value::str("ANN"));
  runtime::fieldPut(s, "LNAME", Value::str("ADAMS"));
  runtime::fieldPut(s, "ADDRESS1", Value::str("1 MAIN ST"));
  runtime::fieldPut(s, "ADDRESS2", Value::str(""));
  runtime::fieldPut(s, "CITY", Value::str("SPRINGFIELD"));
  runtime::fieldPut(s, "STATE", Value::str("IL"));
  runtime::fieldPut(s, "ZIP", Value::str("62701"));
  runtime::DBUNLOCK(s);
  std::vector<std::string> preview;
  s.keyboard().clear();  // the start leaves a key for the main menu
  d.st.driver.onWait([&] {
    if (preview.empty())
      for (int r = 10; r <= 14; ++r) preview.push_back(runtime::rtrimmed(d.st.at(r, 13, 30)));
    d.st.driver.type(key::kEsc);
  });
  EXPECT_TRUE(desk::runAction(s, "PINLAB"));
  d.st.driver.onWait({});
  EXPECT_EQ(preview,
            (std::vector<std::string>{"ANN ADAMS", "1 MAIN ST", "", "SPRINGFIELD, IL", "62701"}));
}
