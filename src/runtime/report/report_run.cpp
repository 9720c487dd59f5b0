/*
 * Prints a form over the current work area, either laid out in pages or as CSV rows, and passes
 * the bytes to a sink. Both ways compile the column texts, then step through the area with DBSKIP
 * until eof, asking keepGoing before each record. For the paged layout a Printer evaluates a whole
 * record into cells_ before writing its lines, because the line count decides whether a page break
 * comes first. The same evaluation adds to the running sums, so the subtotals of a finished group
 * go out before the next record is computed. emit() and header() keep the line and page counts
 * that room() relies on.
 */
#include "runtime/report/report_run.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "runtime/clock/clock.h"
#include "runtime/screen/cp437.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/work_area.h"
#include "runtime/value/date.h"
#include "runtime/value/format.h"
#include "runtime/value/text.h"

namespace virivu::runtime {

namespace {

// Gives one part more than there are separators: "A;;B" yields A, an empty part and B, and an
// empty text yields one empty part.
std::vector<std::string> splitLines(std::string_view t, char sep) {
  std::vector<std::string> out;
  std::size_t a = 0;
  for (;;) {
    std::size_t b = t.find(sep, a);
    out.emplace_back(t.substr(a, b == std::string_view::npos ? std::string_view::npos : b - a));
    if (b == std::string_view::npos) break;
    a = b + 1;
  }
  return out;
}

// The lines of one column of a record. The strings are kept from record to record
// and only the first `used` count, so that a report allocates nothing per record once
// its buffers have grown.
struct CellLines {
  std::vector<std::string> lines;
  std::size_t used = 0;

  void reset() { used = 0; }
  // A new, empty last line.
  std::string& next() {
    // Growing the vector can move its strings, so a reference from an earlier next() must not be
    // used after this call.
    if (used == lines.size()) lines.emplace_back();
    std::string& l = lines[used++];
    l.clear();
    return l;
  }
  // Columns of one record differ in height; a row past this column's last line reads as empty, and
  // text left from an earlier record stays hidden.
  std::string_view at(std::size_t r) const {
    return r < used ? std::string_view(lines[r]) : std::string_view();
  }
};

// Word-wraps one paragraph to `width`, appending its lines.
void wrap(std::string_view text, int width, CellLines& out) {
  // A width of 0 would cut nothing off a long word and the loop below would not end, so at least
  // one character goes on a line.
  const std::size_t w = static_cast<std::size_t>(std::max(width, 1));
  // The first line is taken before any word is seen, so an empty paragraph still takes up one
  // blank line.
  std::string* line = &out.next();
  std::size_t i = 0;
  bool any = false;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    // Words are parted at blanks alone, and a run of blanks between two words shrinks to the
    // single one added below.
    std::size_t j = text.find(' ', i);
    if (j == std::string_view::npos) j = text.size();
    std::string_view word = text.substr(i, j - i);
    i = j;
    while (!word.empty()) {
      // The length the line would have with this word and its joining blank. With width 8, "a
      // verylongword" needs 1 + 1 + 12 = 14, so the long word moves to a new line, where it is cut
      // into "verylong" and "word".
      std::size_t need = line->empty() ? word.size() : line->size() + 1 + word.size();
      if (need <= w) {
        if (!line->empty()) *line += ' ';
        *line += word;
        word = {};
      } else if (line->empty()) {  // a word longer than the column is cut
        line->assign(word.substr(0, w));
        any = true;
        word.remove_prefix(w);
        line = &out.next();
      } else {
        any = true;
        line = &out.next();
      }
    }
  }
  if (line->empty() && any) --out.used;  // the line begun last stayed empty
}

// Calls f with each part of t between the separators (one empty part for "").
template <typename F>
void eachPart(std::string_view t, char sep, F&& f) {
  // The parts are views into t, so f has to finish with each one before the text behind t changes.
  std::size_t a = 0;
  for (;;) {
    std::size_t b = t.find(sep, a);
    f(t.substr(a, b == std::string_view::npos ? std::string_view::npos : b - a));
    if (b == std::string_view::npos) break;
    a = b + 1;
  }
}

// Returns a view into the argument, empty when the text is all blanks.
std::string_view rtrimView(std::string_view t) {
  std::size_t b = t.find_last_not_of(' ');
  return b == std::string_view::npos ? std::string_view() : t.substr(0, b + 1);
}

// A form column with its compiled expression and sums. The numeric flag is set once by types() and
// decides heading alignment and whether a total is shown; the detail lines go by the type of each
// value instead.
struct Column {
  // Points into the form's own column list, so the form must stay alive and unchanged during the
  // run.
  const ReportColumn* def;
  Expr expr;
  bool numeric = false;
  // Every number of a totalled column is added to all three sums; subtotal() clears the one it has
  // just printed, so the levels do not disturb each other.
  double total = 0, subtotal = 0, subsubtotal = 0;
};

// Serves a single run: it keeps references to the session, form, run and sink, and run() may be
// called only after compile() has succeeded, since that fills the columns and group expressions.
class Printer {
 public:
  Printer(Session& s, const ReportForm& f, const ReportRun& r, const ReportSink& out)
      : s_(s),
        f_(f),
        r_(r),
        out_(out),
        margin_(static_cast<std::size_t>(std::max(f.leftMargin, 0)), ' ') {}

  Status compile() {
    for (const ReportColumn& c : f_.columns) {
      // A column without a text is compiled as an empty string literal, so it keeps its place and
      // width in the line.
      auto e = Expr::compile(c.contents.empty() ? "\"\"" : c.contents);
      if (!e)
        return Failure::make(FailKind::BadArg, "column " + c.contents + ": " + e.failure().message);
      cols_.push_back(Column{&c, std::move(e.value())});
    }
    for (auto [text, slot] :
         {std::pair{&f_.groupExpr, &group_}, std::pair{&f_.subgroupExpr, &subgroup_}}) {
      // The expression then stays empty, which is what run() tests to leave out that group level.
      if (text->empty()) continue;
      auto e = Expr::compile(*text);
      if (!e) return Failure::make(FailKind::BadArg, "group " + *text + ": " + e.failure().message);
      *slot = std::move(e.value());
    }
    anyTotal_ =
        std::any_of(f_.columns.begin(), f_.columns.end(), [](const ReportColumn& c) { return c.total; });
    return {};
  }

  // Column types from the record the report starts on (the blank record when none).
  void types() {
    Value v;
    for (Column& c : cols_) {
      // This comes on top of the evaluation in compute(), so a column expression runs once more
      // than there are printed records.
      c.expr.eval(s_, v);
      c.numeric = v.isNum();
    }
  }

  ReportResult run() {
    types();
    // Fixed for the whole run, so all pages carry the same date even when printing passes
    // midnight.
    date_ = r_.date ? r_.date : s_.clock().today();
    // Counts in the result's lines but not against the first page, since header() sets lineNo_
    // back to 0.
    line("");
    if (r_.toPrinter && !(f_.options & kFrmNoEjectBefore)) out_("\f");
    header();
    std::string gval, sval;
    bool first = true;
    Value v;
    WorkArea& area = s_.areas().current();
    while (!area.eof()) {
      // Asked for records the filter drops as well, so a long search can be stopped. After a stop
      // the subtotals and totals of what was printed still follow.
      if (r_.keepGoing && !r_.keepGoing()) {
        res_.stopped = true;
        break;
      }
      if (r_.forCond.empty() || r_.forCond.test(s_)) {
        std::string g = group_.empty() ? std::string() : groupText(group_);
        std::string sg = subgroup_.empty() ? std::string() : groupText(subgroup_);
        // The first record needs its own test because gval starts empty and a first group value
        // may be empty too.
        bool gChange = !group_.empty() && (first || g != gval);
        // A new group also starts a new subgroup, even when the subgroup value is the same as
        // before.
        bool sChange = !subgroup_.empty() && (first || gChange || sg != sval);
        if (!first) {
          // The inner level closes before the outer one, and both before compute() adds the new
          // record to the sums.
          if (sChange) subtotal("* Subsubtotal *", &Column::subsubtotal);
          if (gChange) {
            subtotal("** Subtotal **", &Column::subtotal);
            if (f_.ejectAfterGroup) newPage();
          }
        }
        // Needed in a summary report too, since this is where the sums grow. It must run once per
        // record or the totals would count it twice.
        std::size_t rows = compute(v);
        int need = static_cast<int>(f_.summary ? 0 : rows);
        if (gChange) {
          // Room for the blank line and heading, two more for a subgroup heading, and the record
          // itself, so that a heading is not left alone at the foot of a page. With a subgroup and
          // a record of 3 lines that is 2 + 2 + 3 = 7.
          room(2 + (sChange ? 2 : 0) + need);
          line("");
          line("** " + f_.groupHeading + " " + g);
          gval = g;
        }
        if (sChange) {
          room(2 + need);
          line("");
          line("* " + f_.subgroupHeading + " " + sg);
          sval = sg;
        }
        first = false;
        detail(rows);
        ++res_.records;
      }
      DBSKIP(s_, 1);
    }
    // When no record was printed there is no group to close, but the grand total below still
    // prints if a column is totalled.
    if (!first) {
      if (!subgroup_.empty()) subtotal("* Subsubtotal *", &Column::subsubtotal);
      if (!group_.empty()) subtotal("** Subtotal **", &Column::subtotal);
    }
    if (anyTotal_) {
      room(3);
      line("");
      line("*** Total ***");
      totals(&Column::total);
    }
    if (r_.toPrinter && (f_.options & kFrmEjectAfter)) out_("\f");
    res_.pages = page_;
    return res_;
  }

 private:
  // Group changes are judged on this text, so values are compared in the form the heading shows.
  // Types not handled here give an empty text.
  std::string groupText(const Expr& e) {
    Value v;
    e.eval(s_, v);
    if (v.isDate()) return dateToText(v.asDate(), s_.set().century);
    if (v.isLogical()) return v.asLogical() ? "T" : "F";
    if (v.isNum()) {
      std::string t;
      formatNumberDefault(t, v, s_.set());
      return t;
    }
    return v.isStr() ? v.asStr() : std::string();
  }

  // Overwrites buf_ first, so text must not be a view into it.
  void line(std::string_view text) {
    buf_.assign(margin_);
    buf_ += text;
    emit();
  }

  // Writes buf_ (margin included) as a line: trailing blanks dropped, CR LF added.
  void emit() {
    // The margin goes too when nothing follows it, so a blank line is written as CR LF alone.
    std::size_t b = buf_.find_last_not_of(' ');
    buf_.resize(b == std::string::npos ? 0 : b + 1);
    buf_ += "\r\n";
    // The sink sees a view of buf_, which the next line overwrites; a sink that keeps the bytes
    // must copy them.
    out_(buf_);
    ++lineNo_;
    ++res_.lines;
  }

  // Either the run or the form can turn paging off, which drops both headers and page breaks.
  bool paged() const { return !(r_.plain || (f_.options & kFrmPlain)); }

  // Starts a new page when fewer than n lines are left on this one.
  void room(int n) {
    if (!paged()) return;
    // The second test keeps a page with nothing under its header from being left, so a record
    // longer than a page starts here and runs on.
    if (lineNo_ + n > f_.linesPerPage && lineNo_ > headerLines_) newPage();
  }

  void newPage() {
    if (!paged()) return;
    if (r_.toPrinter) out_("\f");
    lineNo_ = 0;
    header();
  }

  void header() {
    lineNo_ = 0;
    // Counted before the paging test, so an unpaged report ends with one page.
    ++page_;
    if (!paged()) return;
    std::string pn;
    formatNumber(pn, page_, 6, 0);
    line("Page No. " + pn);
    line(dateToText(date_, s_.set().century));
    int avail = f_.pageWidth - f_.leftMargin - f_.rightMargin;
    if (!f_.pageHeading.empty())
      for (const std::string& h : splitLines(f_.pageHeading, ';')) {
        std::string t = trimmed(h);
        // A page width of 40 with a left margin of 2 and no right margin leaves 38, so a heading
        // of 6 characters gets (38 - 6) / 2 = 16 blanks. One wider than the space gets none and is
        // not cut.
        int pad = std::max(0, (avail - static_cast<int>(t.size())) / 2);
        line(std::string(static_cast<std::size_t>(pad), ' ') + t);
      }
    line("");
    std::vector<std::vector<std::string>> heads;
    std::size_t rows = 0;
    for (const Column& c : cols_) {
      // Split as it stands, an empty heading would count as one row; with no headings at all, no
      // heading row is printed.
      heads.push_back(c.def->heading.empty() ? std::vector<std::string>{}
                                             : splitLines(c.def->heading, ';'));
      rows = std::max(rows, heads.back().size());
    }
    for (std::size_t r = 0; r < rows; ++r) {
      std::string l;
      for (std::size_t i = 0; i < cols_.size(); ++i) {
        if (i) l += ' ';
        std::string h = r < heads[i].size() ? heads[i][r] : std::string();
        l += cell(h, cols_[i].def->width, cols_[i].numeric);
      }
      line(l);
    }
    line("");
    line("");
    // Marks where the page's own content begins, for the test in room().
    headerLines_ = lineNo_;
  }

  static std::string cell(std::string t, int width, bool right) {
    std::size_t w = static_cast<std::size_t>(std::max(width, 0));
    // Cutting comes first, so the subtraction below cannot go under zero.
    if (t.size() > w) t.resize(w);
    if (right) return std::string(w - t.size(), ' ') + t;
    t.resize(w, ' ');
    return t;
  }

  // Evaluates the columns of the record into cells_ (and the totals); its line count.
  std::size_t compute(Value& v) {
    cells_.resize(cols_.size());
    std::size_t rows = 1;
    for (std::size_t i = 0; i < cols_.size(); ++i) {
      Column& c = cols_[i];
      c.expr.eval(s_, v);
      int w = c.def->width;
      CellLines& out = cells_[i];
      out.reset();
      if (v.isNum()) {
        formatNumber(out.next(), v.asNum(), w, c.def->decimals);
        if (c.def->total) {
          c.total += v.asNum();
          c.subtotal += v.asNum();
          c.subsubtotal += v.asNum();
        }
      } else if (v.isStr()) {
        if (v.isMemo()) {
          memo_.assign(v.asStr());
          for (char& ch : memo_)
            if (ch == static_cast<char>(0x8D)) ch = ' ';  // soft line ends join
          // With CR gone, splitting at LF alone handles line ends written as CR LF.
          std::erase(memo_, '\r');
          eachPart(memo_, '\n', [&](std::string_view p) { wrap(p, w, out); });
        } else {
          eachPart(rtrimView(v.asStr()), ';', [&](std::string_view p) { wrap(p, w, out); });
        }
      } else if (v.isDate()) {
        out.next() = dateToText(v.asDate(), s_.set().century);
      } else if (v.isLogical()) {
        out.next() = v.asLogical() ? "T" : "F";
      } else {
        out.next();
      }
      rows = std::max(rows, out.used);
    }
    return rows;
  }

  void detail(std::size_t rows) {
    if (!f_.summary) {
      // Asks for the whole record at once, so it is not split across pages when a page can hold
      // it.
      room(static_cast<int>(rows) + (f_.doubleSpace ? 1 : 0));
      for (std::size_t r = 0; r < rows; ++r) {
        buf_.assign(margin_);
        for (std::size_t i = 0; i < cols_.size(); ++i) {
          if (i) buf_ += ' ';
          // The cell cut or padded to the column's width.
          std::size_t w = static_cast<std::size_t>(std::max(cols_[i].def->width, 0));
          std::string_view t = cells_[i].at(r);
          // Besides keeping the columns aligned, the cut keeps w - t.size() from wrapping round to
          // a huge count.
          if (t.size() > w) t = t.substr(0, w);
          buf_ += t;
          buf_.append(w - t.size(), ' ');
        }
        emit();
      }
      if (f_.doubleSpace) line("");
    }
  }

  // Prints the sum that the member pointer selects; other columns are filled with blanks so that
  // the figures stand under their own columns.
  void totals(double Column::*which) {
    std::string l;
    for (std::size_t i = 0; i < cols_.size(); ++i) {
      if (i) l += ' ';
      const Column& c = cols_[i];
      if (c.def->total && c.numeric) {
        std::string t;
        formatNumber(t, c.*which, c.def->width, c.def->decimals);
        l += t;
      } else {
        l += std::string(static_cast<std::size_t>(std::max(c.def->width, 0)), ' ');
      }
    }
    line(l);
  }

  void subtotal(const char* title, double Column::*which) {
    if (!anyTotal_) return;
    room(3);
    line("");
    line(title);
    totals(which);
    // Only this level starts again; the grand total is not passed here and runs to the end.
    for (Column& c : cols_) c.*which = 0;
  }

  Session& s_;
  const ReportForm& f_;
  const ReportRun& r_;
  const ReportSink& out_;
  std::string margin_;
  std::vector<Column> cols_;
  std::vector<CellLines> cells_;
  std::string buf_;   // the line being written
  std::string memo_;  // a memo's text being prepared for wrapping
  Expr group_, subgroup_;
  bool anyTotal_ = false;
  std::int32_t date_ = 0;
  // lineNo_ counts the lines on the current page, header included; headerLines_ is its value right
  // after the header.
  int lineNo_ = 0, headerLines_ = 0, page_ = 0;
  ReportResult res_;
};

}  // namespace

std::string textToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char ch : cp437) {
    auto b = static_cast<unsigned char>(ch);
    // Other control bytes go through the code page table, as bytes from 80h up do, and come out as
    // their screen symbols.
    if (b < 0x80 && (b >= 0x20 || b == '\t' || b == '\r' || b == '\n')) out += ch;
    else appendUtf8(out, cp437ToUnicode(b));
  }
  return out;
}

std::string csvField(std::string_view t) {
  if (t.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(t);
  std::string q = "\"";
  for (char c : t) {
    // A quote inside the field is doubled, so Odd, "name" becomes "Odd, ""name""".
    if (c == '"') q += '"';
    q += c;
  }
  q += '"';
  return q;
}

Result<ReportResult> printReportForm(Session& s, const ReportForm& form, const ReportRun& run,
                                     const ReportSink& out) {
  Printer p(s, form, run, out);
  if (auto st = p.compile(); !st) return st.takeFailure();
  return p.run();
}

Result<ReportResult> printReportCsv(Session& s, const ReportForm& form, const ReportRun& run,
                                    const ReportSink& out) {
  std::vector<Expr> cols;
  for (const ReportColumn& c : form.columns) {
    auto e = Expr::compile(c.contents.empty() ? "\"\"" : c.contents);
    if (!e) return Failure::make(FailKind::BadArg, "column " + c.contents + ": " + e.failure().message);
    cols.push_back(std::move(e.value()));
  }
  ReportResult res;
  std::string row;
  for (std::size_t i = 0; i < form.columns.size(); ++i) {
    if (i) row += ',';
    std::string h;
    for (const std::string& part : splitLines(form.columns[i].heading, ';')) {
      std::string t = trimmed(part);
      // Skipping empty heading lines avoids double blanks: "PIN;Number" and "PIN;;Number" both
      // give PIN Number.
      if (t.empty()) continue;
      if (!h.empty()) h += ' ';
      h += t;
    }
    row += csvField(textToUtf8(h));
  }
  row += "\r\n";
  out(row);
  ++res.lines;
  Value v;
  std::string t;
  WorkArea& area = s.areas().current();
  while (!area.eof()) {
    if (run.keepGoing && !run.keepGoing()) {
      res.stopped = true;
      break;
    }
    if (run.forCond.empty() || run.forCond.test(s)) {
      row.clear();
      for (std::size_t i = 0; i < cols.size(); ++i) {
        if (i) row += ',';
        cols[i].eval(s, v);
        if (v.isNum()) {
          formatNumber(t, v.asNum(), form.columns[i].width, form.columns[i].decimals);
          t = trimmed(t);
        } else if (v.isStr()) {
          t = rtrimmed(v.asStr());
        } else if (v.isDate()) {
          t.clear();
          // A day number of 0 or less has no calendar date to convert and leaves the field empty.
          if (v.asDate() > 0) {
            Ymd d = ymdFromJulian(v.asDate());
            char b[16];
            std::snprintf(b, sizeof b, "%04d-%02d-%02d", d.year, d.month, d.day);
            t = b;
          }
        } else if (v.isLogical()) {
          t = v.asLogical() ? "T" : "F";
        } else {
          t.clear();
        }
        // Each field is converted and quoted on its own, so the commas between fields stay outside
        // the quotes.
        row += csvField(textToUtf8(t));
      }
      row += "\r\n";
      out(row);
      ++res.records;
      // Counts rows; line ends inside a quoted memo are not added.
      ++res.lines;
    }
    DBSKIP(s, 1);
  }
  return res;
}

}  // namespace virivu::runtime
