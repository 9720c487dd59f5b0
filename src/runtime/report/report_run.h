// Printing a report form: the records of the current work area, from its current
// record (the caller goes to the top first) to the end in the controlling order, laid
// out by a ReportForm, written to a sink as bytes.
//
// The layout: one blank line, a form feed unless the form says no eject (form feeds
// only when printing to a printer); on every page the header (unless plain) with
// "Page No." and the page number in 6 columns, the date, the page-heading lines
// centred between the margins, a blank line, the column headings (numeric columns
// right-aligned) and two blank lines. A group or subgroup whose value changes gets a
// blank line and "** " + heading + " " + value ("* " for a subgroup), and before the
// change, when any column is totalled, "** Subtotal **" ("* Subsubtotal *") and the
// totals line; at the end "*** Total ***" and the totals. Numbers print as STR() in
// the column's width and decimals, texts and memos word-wrapped to the width (";" in
// a text breaks the line, as do a memo's line ends), dates as MM/DD/YY, logicals T/F.
// Every line starts with the left margin, has its trailing blanks cut and ends with
// CR LF. A record that does not fit the page starts a new one.
//
// The CSV form (RFC 4180): one header row of the column headings (their lines joined
// by a blank), one row per record with each column's value (texts and memos trimmed
// on the right, numbers as their trimmed STR(), dates as YYYY-MM-DD, logicals T/F),
// fields quoted when they hold a comma, a quote or a line end, rows ending CR LF,
// code page 437 turned into UTF-8; no groups and no totals.
//
// The column, group and filter expressions are compiled first; a text that does not
// compile fails the run before anything is written. Errors while evaluating go to
// the session's error handler, as every evaluation does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "runtime/error/result.h"
#include "runtime/expr/expr.h"
#include "runtime/report/frm_format.h"

namespace virivu::runtime {

class Session;

using ReportSink = std::function<void(std::string_view bytes)>;

struct ReportRun {
  Expr forCond;                     // the records printed (empty: every visible one)
  std::function<bool()> keepGoing;  // asked before each record: false stops the report
  bool toPrinter = false;           // form feeds go out
  bool plain = false;               // no page headers
  std::int32_t date = 0;            // the header's date (0: the session's today)
};

struct ReportResult {
  long records = 0;  // records printed
  long lines = 0;    // lines written
  int pages = 0;
  bool stopped = false;  // keepGoing answered false
};

Result<ReportResult> printReportForm(Session& s, const ReportForm& form, const ReportRun& run,
                                     const ReportSink& out);
Result<ReportResult> printReportCsv(Session& s, const ReportForm& form, const ReportRun& run,
                                    const ReportSink& out);

// Code page 437 bytes as UTF-8, with tab, CR and LF kept as themselves.
std::string textToUtf8(std::string_view cp437);
// One CSV field, quoted when it must be.
std::string csvField(std::string_view utf8);

}  // namespace virivu::runtime
