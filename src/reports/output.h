// Where a report goes, and running a report form there.
//
// The station's printer destination (_SETPRNT): "1" to "3" the ports LPT1-LPT3, each
// mapped by the setting D_LPT1 .. D_LPT3 (see printer/printer.h: "lp", "lp:QUEUE",
// "file:NAME", "" for the default); "" none; anything else a file name. Output sent
// to the printer goes to that destination until it is set again; a queue's job is
// handed to the spooler when the destination changes or closes.
//
// The destination dialog of every report: "Send Output to Printer?" Y or N; N asks
// for a file name (the report's default offered). A file name ending in ".CSV" writes
// the report as CSV (one header row of the column headings, one row per record, no
// totals) instead of the printed layout.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/expr/expr.h"
#include "runtime/session/session.h"

namespace virivu::reports {

using runtime::Session;

// _SETPRNT(port): true when the destination could be opened (errors go to row 24).
bool SETPRNT(Session& s, std::string_view port);
// Sends bytes to the printer destination (nothing when there is none).
bool printerWrite(Session& s, std::string_view bytes);
// Evaluates a control string and sends its value when it is a character value.
void sendControl(Session& s, std::string_view expression);
// Closes the printer destination (the queue's job is spooled); false on a failure,
// which has been shown on row 24.
bool closePrinter(Session& s);
// The printer port of the reports (D_PORT, 1 to 3; 1 when it is anything else).
int reportPort(Session& s);

struct Target {
  bool printer = false;
  std::string file;  // DOS-style name when not to the printer
  bool csv = false;
};

// The destination prompts at `row` (and `row` + 1 for the file name) from column
// `col`; nullopt on Esc. The Y/N answer takes only Y or N. A file name that
// `acceptFile` refuses (it says why) is entered again in place.
std::optional<Target> askDestination(Session& s, int row, std::string_view defaultFile,
                                     int nameWidth = 40, int col = 2,
                                     const std::function<bool(const std::string&)>& acceptFile = {});

// Records marked for deletion are hidden (SET DELETED ON) while the guard lives:
// no report, list or label shows a deleted record. The setting comes back after.
class HideDeleted {
 public:
  explicit HideDeleted(Session& s) : s_(s), was_(s.set().deleted) { s.set().deleted = true; }
  ~HideDeleted() { s_.set().deleted = was_; }
  HideDeleted(const HideDeleted&) = delete;
  HideDeleted& operator=(const HideDeleted&) = delete;

 private:
  Session& s_;
  bool was_;
};

// KILL_FRM: reads a key without waiting; false (stop) when it was Esc.
bool KILL_FRM(Session& s);

// Runs the report form `formFile` (in the start directory) over the current work
// area from its first record, with `forCond`, to the target; deleted records are
// left out. To the printer, the
// pre-print options open first on entry `fpEntry`. Returns false when the form is
// missing (" Could not find report form: ") or the output failed (shown on row 24).
bool runForm(Session& s, std::string_view formFile, const Target& t, const runtime::Expr& forCond,
             int fpEntry);

// The start directory's file name as a DOS path.
std::string startFile(Session& s, std::string_view name);
// A whole file by its DOS-style name; nullopt when it cannot be read.
std::optional<std::string> readWholeFile(Session& s, std::string_view dosName);

}  // namespace virivu::reports
