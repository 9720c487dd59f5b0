/*
 * Holds the session's printer destination, asks where a report should go, and prints a report form
 * there. At most one destination is open per session: SETPRNT closes the old one before it opens
 * the next, printerWrite and sendControl send to whatever is open, and closePrinter ends it.
 * runForm ties these together: it parses the form, opens the Target that askDestination can fill
 * in, offers the printer options, prints through printerWrite and closes.
 */
#include "reports/output.h"

#include "reports/pdriver.h"

#include <memory>

#include "desk/actions.h"
#include "desk/line24.h"
#include "desk/screen_text.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "printer/printer.h"
#include "runtime/files/files.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/report/frm_format.h"
#include "runtime/report/report_run.h"
#include "runtime/screen/screen.h"
#include "runtime/table/db_api.h"
#include "runtime/ui/entry_field.h"
#include "runtime/ui/form_reader.h"
#include "runtime/value/text.h"

namespace virivu::reports {

using runtime::Value;

namespace {

struct PrinterState {
  // Null means no destination: a write then returns false, and a close succeeds at once.
  std::unique_ptr<printer::Destination> dest;
};

PrinterState& state(Session& s) { return runtime::appStateOf<PrinterState>(s, "reports.printer"); }

std::string failText(const runtime::Failure& f) { return f.message; }

}  // namespace

int reportPort(Session& s) {
  // D_PORT is kept as the text "1" .. "3"; a number is taken as well.
  std::string t = runtime::trimmed(desk::strVar(s, "D_PORT"));
  // A single character is taken as a digit: "2" gives 2, while "7" or a letter falls out of range
  // and becomes 1 below. Blank or longer text is read as a number instead, with 1 as the default.
  int p = t.size() == 1 ? t[0] - '0' : static_cast<int>(desk::numVar(s, "D_PORT", 1));
  return p >= 1 && p <= 3 ? p : 1;
}

bool closePrinter(Session& s) {
  PrinterState& st = state(s);
  if (!st.dest) return true;
  auto r = st.dest->close();
  // Dropped even when the close failed, so a second call finds nothing to close and the failure is
  // shown once.
  st.dest.reset();
  if (!r) {
    desk::LINE24(s, " Printer: " + failText(r.failure()));
    return false;
  }
  return true;
}

bool SETPRNT(Session& s, std::string_view port) {
  // The old destination goes first, so a failure to open below leaves none. A failed close decides
  // the result only for an empty port; otherwise the opening does.
  bool ok = closePrinter(s);
  std::string p = runtime::trimmed(port);
  if (p.empty()) return ok;
  // Result needs a starting value; both branches below replace it.
  runtime::Result<std::unique_ptr<printer::Destination>> d =
      runtime::Failure::make(runtime::FailKind::BadArg, "");
  if (p == "1" || p == "2" || p == "3") {
    int n = p[0] - '0';
    std::string setting = desk::strVar(s, "D_LPT" + p);
    // The setting is resolved before anything is opened, so a bad one is reported under its LPT
    // name.
    auto t = printer::portTarget(n, setting, printer::lpAvailable());
    if (!t) {
      desk::LINE24(s, " LPT" + p + ": " + failText(t.failure()));
      return false;
    }
    d = printer::openTarget(s, *t, "LPT" + p);
  } else {
    d = printer::openFile(s, p);
  }
  if (!d) {
    desk::LINE24(s, " Printer: " + failText(d.failure()));
    return false;
  }
  state(s).dest = std::move(*d);
  return true;
}

bool printerWrite(Session& s, std::string_view bytes) {
  PrinterState& st = state(s);
  if (!st.dest) return false;
  auto r = st.dest->write(bytes);
  if (!r) {
    desk::LINE24(s, " Printer: " + failText(r.failure()));
    return false;
  }
  return true;
}

void sendControl(Session& s, std::string_view expression) {
  std::string text = runtime::trimmed(expression);
  if (text.empty()) return;
  auto e = runtime::Expr::compile(text);
  if (!e) return;  // a control string that is not an expression sends nothing
  // A control string that fails while evaluating sends nothing either.
  auto saved = s.errorHandler();
  // While the expression is evaluated, errors are answered with Default. The saved handler goes
  // back on both the normal and the throwing path, or later errors elsewhere would be answered
  // this way too.
  s.setErrorHandler(
      [](Session&, const runtime::ErrorDescription&) { return runtime::ErrorAction::Default; });
  Value v;
  try {
    e->eval(s, v);
  } catch (...) {
    s.setErrorHandler(saved);
    throw;
  }
  s.setErrorHandler(saved);
  if (v.isStr()) printerWrite(s, v.asStr());
}

std::optional<Target> askDestination(Session& s, int row, std::string_view defaultFile, int nameWidth,
                                     int col,
                                     const std::function<bool(const std::string&)>& acceptFile) {
  runtime::Screen& scr = s.screen();
  Value yn = Value::str("Y");
  scr.say(row, col, "Send Output to Printer?  (Y/N)       ( No -> To File)");
  std::vector<runtime::EntryField> f;
  // Column `col` + 31 falls in the gap after "(Y/N)", so a change to the prompt text must move the
  // field with it.
  f.push_back(runtime::EntryField::over("YN", row, col + 31, yn, "Y"));
  f.back().valid = [](runtime::EntryField& e) {
    std::string v = e.bufferValue().isStr() ? e.bufferValue().asStr() : "";
    return v == "Y" || v == "N";
  };
  runtime::readModal(s, f);
  if (s.keyboard().lastKey() == runtime::key::kEsc) return std::nullopt;
  Target t;
  if (yn.isStr() && yn.asStr() == "Y") {
    t.printer = true;
    return t;
  }
  Value name = Value::str(desk::PAD(defaultFile, nameWidth));
  scr.say(row + 1, col, "Enter File Name: ");
  std::vector<runtime::EntryField> g;
  g.push_back(
      runtime::EntryField::over("FNAME", row + 1, col + 17, name, "@S" + std::to_string(nameWidth)));
  // acceptFile gets the trimmed entry, so a blank name reaches it as an empty string, before the
  // default is filled in below. Capturing it by reference holds because readModal runs within this
  // call.
  if (acceptFile)
    g.back().valid = [&acceptFile](runtime::EntryField& e) {
      const Value v = e.bufferValue();
      return acceptFile(runtime::trimmed(v.isStr() ? v.asStr() : std::string()));
    };
  runtime::readModal(s, g);
  if (s.keyboard().lastKey() == runtime::key::kEsc) return std::nullopt;
  t.file = runtime::trimmed(name.isStr() ? name.asStr() : std::string(defaultFile));
  if (t.file.empty()) t.file = std::string(defaultFile);
  std::string up = runtime::upper(t.file);
  // Case does not matter: "list.csv" becomes "LIST.CSV", whose last four characters match. A bare
  // ".csv" is too short to count.
  t.csv = up.size() > 4 && up.compare(up.size() - 4, 4, ".CSV") == 0;
  return t;
}

bool KILL_FRM(Session& s) { return s.keyboard().poll() != runtime::key::kEsc; }

std::string startFile(Session&, std::string_view name) { return std::string(name); }

std::optional<std::string> readWholeFile(Session& s, std::string_view dosName) {
  auto f = s.files().open(dosName, runtime::Access::Read, runtime::Share::None);
  if (!f) return std::nullopt;
  auto size = f->size();
  if (!size) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(*size), '\0');
  auto n = f->readAt(0, bytes.data(), bytes.size());
  if (!n) return std::nullopt;
  // Cut to what was really read, in case that is less than the reported size.
  bytes.resize(*n);
  return bytes;
}

bool runForm(Session& s, std::string_view formFile, const Target& t, const runtime::Expr& forCond,
             int fpEntry) {
  auto bytes = readWholeFile(s, formFile);
  if (!bytes) {
    desk::LINE24(s, "Could not find report form: " + std::string(formFile));
    return false;
  }
  auto form = runtime::parseFrm(*bytes);
  if (!form) {
    desk::LINE24(s, " " + std::string(formFile) + ": " + form.failure().message);
    return false;
  }
  // The form is parsed by now, so a missing or bad one opens no destination. The printer must be
  // open before FPDRIVER runs, since the options send their control strings straight to it.
  if (t.printer) {
    if (!SETPRNT(s, std::to_string(reportPort(s)))) return false;
    FPDRIVER(s, fpEntry);
  } else {
    if (!SETPRNT(s, t.file)) return false;
  }
  {
    desk::ColorScope c(s, "BINVERSE");
    s.screen().say(23, 0, desk::PAD("Standby!   Printing!   Press Esc to abort...", 80));
  }
  // Set before the move to the top, so that deleted records are already hidden when the first one
  // is looked for.
  HideDeleted hidden(s);
  runtime::ReportRun run;
  run.forCond = forCond;
  run.toPrinter = t.printer;
  run.keepGoing = [&s] { return KILL_FRM(s); };
  bool wrote = true;
  // The write stands left of && so that later pieces are still tried after a failure, while one
  // failure keeps `wrote` false.
  auto sink = [&](std::string_view b) { wrote = printerWrite(s, b) && wrote; };
  runtime::DBGOTOP(s);
  auto r = t.csv ? runtime::printReportCsv(s, *form, run, sink)
                 : runtime::printReportForm(s, *form, run, sink);
  // Closed before the result is looked at, so a run that failed does not leave the destination
  // open.
  bool closed = closePrinter(s);
  if (!r) {
    desk::LINE24(s, " " + std::string(formFile) + ": " + r.failure().message);
    return false;
  }
  return wrote && closed;
}

}  // namespace virivu::reports
