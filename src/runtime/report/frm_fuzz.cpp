// Fuzz target: any bytes as a report form. A form that reads must write again and
// read back to the same form, and must print over a small table (printed and as
// CSV) without running away: the output of one run is capped, and a run that stops
// by the cap is a fault only when it never ends (the fuzzer's timeout).
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/error/error.h"
#include "runtime/report/frm_format.h"
#include "runtime/report/report_run.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/dbf_file.h"
#include "runtime/value/value.h"

using namespace virivu::runtime;

namespace {

// One station with a three-record table open, made once per fuzzing process.
Session* station() {
  static Session* s = [] {
    static char tmpl[] = "/tmp/virivu-frm-fuzz-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string path = dir + "/T.DBF";
    if (!DbfFile::create(
             path,
             {{"PIN", 'C', 11}, {"NOTE", 'C', 20}, {"FEE", 'N', 8, 2}, {"DAY", 'D', 8}, {"OK", 'L', 1}},
             0)
             .ok())
      abort();
    auto* st = new Session;
    if (!DBUSEAREA(*st, false, "", path, "", false)) abort();
    const char* pins[] = {"30112000001", "30112000002", "30112000003"};
    for (int i = 0; i < 3; ++i) {
      DBAPPEND(*st);
      fieldPut(*st, "PIN", Value::str(pins[i]));
      fieldPut(*st, "NOTE", Value::str(i == 1 ? "two words;next" : "short"));
      fieldPut(*st, "FEE", Value::num(1.5 * i));
    }
    DBCOMMIT(*st);
    // Every run leaves the directory behind otherwise.
    unlink(path.c_str());
    rmdir(dir.c_str());
    return st;
  }();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Result<ReportForm> f = parseFrm(bytes);
  if (!f) return 0;
  Result<std::string> again = encodeFrm(*f);
  if (again) {
    Result<ReportForm> back = parseFrm(*again);
    if (!back || !(*back == *f)) __builtin_trap();
  }
  Session& s = *station();
  std::size_t written = 0;
  ReportRun run;
  run.keepGoing = [&] { return written < (1u << 20); };
  ReportSink sink = [&](std::string_view b) { written += b.size(); };
  for (bool csv : {false, true}) {
    written = 0;
    DBGOTOP(s);
    try {
      if (csv) (void)printReportCsv(s, *f, run, sink);
      else (void)printReportForm(s, *f, run, sink);
    } catch (const BreakException&) {
      // An expression that fails while printing reaches the error handler; with none
      // installed the run breaks off, as the desk's handler would on "Quit".
    }
  }
  return 0;
}
