// The error log: one numbered text file "ERR_n.ERR" (n = 0 to 99, no leading zeros)
// in the current directory per error that reaches the error box, written line by
// line (CR LF) as the box is built. The public variable NLOGFILE holds the open
// log's handle, -1 while none is open; ERLOGWR appends only while one is open, so a
// directory that cannot be written loses the log but never the box.
#pragma once

#include <string>
#include <string_view>

#include "runtime/session/session.h"

namespace virivu::runtime {
class Value;
}

namespace virivu::shell {

using runtime::Session;

constexpr int kMaxErrorLogs = 100;

// The lowest n (counting up from 0) for which "ERR_n.ERR" does not exist in the
// current directory; kMaxErrorLogs when 0 to 99 all exist.
int nextErrorLogNumber(Session& s);
std::string errorLogName(int n);

// Creates log n and makes it the open log (NLOGFILE = its handle). On failure no
// log is open (NLOGFILE = -1) and false is returned.
bool openErrorLog(Session& s, int n);
// Closes the open log, if any; NLOGFILE = -1.
void closeErrorLog(Session& s);
// Deletes every "*.ERR" file of the current directory (after the hundredth log).
void eraseErrorLogs(Session& s);

// ERLOGWR: appends the text to the open log; returns the same text.
std::string ERLOGWR(Session& s, std::string_view text);

// ERRDISPARG: one argument of the failed operation as the box and the log show it.
std::string ERRDISPARG(Session& s, const runtime::Value& v);

}  // namespace virivu::shell
