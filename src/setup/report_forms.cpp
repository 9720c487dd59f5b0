/*
 * Describes the supplied reports as data: each entry pairs a .FRM file name with a form whose
 * columns are expressions over table fields. make builds the list through the helpers form and
 * col, and kitReportForms keeps it for makeInstallation, which walks it once to check names and
 * once to encode and write the files. No expression is evaluated here, so a misspelt field name
 * would go unnoticed by this code.
 */
#include "setup/report_forms.h"

namespace virivu::setup {

namespace {

using runtime::ReportColumn;
using runtime::ReportForm;

// A form of the given width with a left margin of 2 and the columns given.
ReportForm form(const char* heading, int width, std::vector<ReportColumn> cols) {
  // Members not set here keep the ReportForm defaults; grouping is added by the caller after this
  // returns.
  ReportForm f;
  f.pageHeading = heading;
  f.pageWidth = width;
  f.leftMargin = 2;
  f.rightMargin = 0;
  f.linesPerPage = 58;
  f.columns = std::move(cols);
  return f;
}

ReportColumn col(const char* contents, const char* heading, int width, bool total = false, int dec = 0) {
  // The parameters put the total flag before the decimals, the reverse of ReportColumn's order, so
  // a plain total column can leave the decimals out.
  return ReportColumn{contents, heading, width, dec, total};
}

std::vector<KitForm> make() {
  std::vector<KitForm> v;
  // The columns must fit the page: these nine add up to 122, and with the left margin of 2 and
  // eight single gaps they make exactly 132. A semicolon in a heading starts a new heading line,
  // as in "Start;Date" over a column 8 wide.
  v.push_back({"PINLIST.FRM", form("PIN LIST", 132,
                                   {col("PIN", "PIN", 11), col("TRIM(LNAME)+\", \"+FNAME", "Name", 30),
                                    col("COMPANY", "Company", 25), col("CUSTOMER", "Cust.;Number", 6),
                                    col("STARTDATE", "Start;Date", 8), col("ENDDATE", "End;Date", 8),
                                    col("CALLS", "Calls", 6, true), col("LASTDATE", "Last;Call", 8),
                                    col("LASTCAT1", "Last Problem", 20)})});
  v.push_back({"PINPHONE.FRM", form("PIN PHONE LIST", 80,
                                    {col("PIN", "PIN", 11), col("TRIM(LNAME)+\", \"+FNAME", "Name", 30),
                                     col("PHONE1", "Phone #1", 16), col("PHONE2", "Phone #2", 16)})});
  // The address is one expression with semicolons as line breaks, and TRIM drops the padding of
  // the fields. NOTES is read through the alias PINMEMO, so that table has to be open, and on the
  // matching record, while the report prints.
  v.push_back({"PINRPT.FRM",
               form("EXPANDED PIN REPORT", 155,
                    {col("PIN", "PIN", 11), col("TRIM(FNAME)+\" \"+LNAME", "Name", 25),
                     col("COMPANY", "Company", 25),
                     col("TRIM(ADDRESS1)+\";\"+TRIM(ADDRESS2)+\";\"+TRIM(CITY)+\", \"+STATE+\" \"+ZIP",
                         "Address", 30),
                     col("PHONE1", "Phone", 15), col("ENDDATE", "End;Date", 8),
                     col("CALLS", "Calls", 5, true), col("PINMEMO->NOTES", "Notes", 25)})});
  // The last column's expression is the constant 1, so its total counts the calls: a PIN with
  // three records gets 3.
  ReportForm usage = form("PIN USAGE & HISTORY REPORT", 132,
                          {col("REFERENCE", "Ref. #", 8), col("DATE", "Date", 8), col("TIME", "Time", 8),
                           col("TECHNICIAN", "Technician", 20), col("CATEGORY1", "Problem #1", 20),
                           col("CATEGORY2", "Problem #2", 20), col("RESOLUTION", "Resolution", 20),
                           col("ENDDATE", "Closed", 8), col("1", "Calls", 5, true)});
  // A new group begins when the value of PIN changes, so the records have to come in PIN order;
  // otherwise one PIN would be split over several groups.
  usage.groupExpr = "PIN";
  usage.groupHeading = "PIN";
  v.push_back({"USAGE.FRM", usage});
  ReportForm callLog = form(
      "CALL LOG (HISTORY) REPORT", 155,
      {col("REFERENCE", "Ref. #", 8), col("DATE", "Date", 8), col("TECHNICIAN", "Technician", 18),
       col("CATEGORY1", "Problem #1", 18), col("CATEGORY2", "Problem #2", 18),
       col("RESOLUTION", "Resolution", 18), col("COMMENTS", "Comments", 25), col("NOTES", "Notes", 30)});
  callLog.groupExpr = "PIN";
  callLog.groupHeading = "PIN";
  v.push_back({"CALL_LOG.FRM", callLog});
  v.push_back({"PROFILE.FRM", form("PIN PROFILE REPORT", 80,
                                   {col("PIN", "PIN", 11), col("CATEGORY", "Application", 30),
                                    col("DATE", "Date", 8), col("COUNT", "Calls", 6, true)})});
  v.push_back({"LOGLIST.FRM", form("OPEN INCOMING PHONE LOG LISTING", 80,
                                   {col("PIN", "PIN", 11), col("STATION", "Station", 8),
                                    col("PHONE", "Phone", 15), col("DATE", "Date", 8),
                                    col("TIME", "Time", 8), col("CATEGORY1", "Category", 20)})});
  v.push_back(
      {"OPEN.FRM", form("OPEN SUPPORT CALLS REPORT", 155,
                        {col("REFERENCE", "Ref. #", 8), col("PIN", "PIN", 11),
                         col("CUSTOMER", "Cust.", 6), col("DATE", "Date", 8), col("TIME", "Time", 8),
                         col("TECHNICIAN", "Technician", 20), col("CATEGORY1", "Problem #1", 20),
                         col("CATEGORY2", "Problem #2", 20), col("COMMENTS", "Comments", 40)})});
  v.push_back(
      {"CAT1LIST.FRM", form("CATEGORY #1 PROBLEM LISTING", 80, {col("CATEGORY", "Category #1", 30)})});
  v.push_back(
      {"CAT2LIST.FRM", form("CATEGORY #2 PROBLEM LISTING", 80, {col("CATEGORY", "Category #2", 30)})});
  v.push_back({"RESOLIST.FRM", form("RESOLUTION LISTING", 80, {col("RESOLUTION", "Resolution", 30)})});
  v.push_back({"CUSTLIST.FRM",
               form("CUSTOMER LISTING", 80,
                    {col("CUSTOMER", "Number", 6), col("NAME", "Name", 30),
                     col("TRIM(CITY)+\", \"+STATE", "City, State", 20), col("PHONE", "Phone", 14)})});
  return v;
}

}  // namespace

const std::vector<KitForm>& kitReportForms() {
  // Built once on first use; later calls return the same list, so the names checked and the files
  // written cannot differ.
  static const std::vector<KitForm> forms = make();
  return forms;
}

}  // namespace virivu::setup
