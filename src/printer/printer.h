// The station's report printer: the ports LPT1, LPT2 and LPT3, each mapped to a
// print queue of the system's spooler (CUPS, through `lp`) or to a file, and the
// printer destination that output goes to (SET PRINTER TO).
//
// A port's setting is a text: "" (the default), "lp" (the spooler's default queue),
// "lp:QUEUE" (that queue) or "file:NAME" (a file, a DOS-style name in the station's
// paths; a plain NAME is a file too). The default sends LPT1 to the default queue when
// `lp` can be found on PATH and to the file "LPT1.PRN" otherwise; LPT2 and LPT3 go to
// "LPT2.PRN" and "LPT3.PRN". A queue name holds letters, digits, "_", "-" and "."
// (at most 127, not starting with "-"); any other is refused before `lp` runs.
//
// Output for a queue is collected in a spool file beside the start directory's temp
// area and handed to `lp -d QUEUE FILE` (or `lp FILE`) when the destination closes:
// the program is run directly with its arguments (never through a shell), and its
// exit status decides whether the job was accepted. Control strings go out as the
// bytes they are. Output for a file is written straight into it (created anew).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "runtime/error/result.h"

namespace virivu::runtime {
class Session;
}

namespace virivu::printer {

using runtime::Result;
using runtime::Session;
using runtime::Status;

struct PortTarget {
  enum class Kind { Queue, File } kind = Kind::File;
  std::string name;  // the queue ("" the default queue) or the DOS-style file name
};

bool validQueueName(std::string_view q);
// True when `lp` is a program on PATH.
bool lpAvailable();
// The target of port 1-3 under its setting; BadArg for a malformed setting.
Result<PortTarget> portTarget(int port, std::string_view setting, bool lpFound);

// Runs `lp` ("lp" from PATH, or the program given) for one file (an absolute path); Io when it cannot
// start or exits with a status other than 0 (its first line of errors in the text).
Status spool(const std::string& queue, const std::string& hostFile, const std::string& lpProgram = "lp");

// An open printer destination.
class Destination {
 public:
  virtual ~Destination() = default;
  virtual Status write(std::string_view bytes) = 0;
  // Ends the output: a queue's job is handed to the spooler now.
  virtual Status close() = 0;
  virtual std::string describe() const = 0;  // "LPT1 (queue office)", "REPORT.TXT"
};

// Opens a destination: a port's target, or a file by its DOS-style name.
Result<std::unique_ptr<Destination>> openTarget(Session& s, const PortTarget& t,
                                                const std::string& label);
Result<std::unique_ptr<Destination>> openFile(Session& s, std::string_view dosName);

}  // namespace virivu::printer
