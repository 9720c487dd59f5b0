// The desk's run-time error handler.
//
// ERRORSYS installs ERRORMENU as the session's handler once, before the desk starts.
// ERRORMENU settles three cases silently (a zero divisor gives 0; a sharing
// violation on open and a failed append lock set the network-error flag and let the
// operation return its default), logs every other error (except printer errors) to
// the next numbered error log, and shows the error box over rows t..t+h, columns
// 17-62, with the call chain, until the operator picks Retry, Ignore, Fail, Screen
// or Abort:
//   Retry  -> ErrorAction::Retry (the failed operation runs again)
//   Ignore -> ErrorAction::Default (it returns its default result)
//   Fail   -> ErrorAction::Break (the facade throws BreakException; the restart
//             loop catches it and starts the desk again)
//   Screen -> the screen behind the box until a key, then the box again
//   Abort  -> throws QuitException{1}
// While the box is up DUPLERROR is the handler: an error inside the handler ends
// the program.
#pragma once

#include "runtime/error/error.h"
#include "runtime/session/session.h"

namespace virivu::shell {

using runtime::ErrorAction;
using runtime::ErrorDescription;
using runtime::Session;

void ERRORSYS(Session& s);
ErrorAction ERRORMENU(Session& s, const ErrorDescription& e);
// Writes "Error (description) at PROC (line)" and ends the program (QuitException{1}).
[[noreturn]] void DUPLERROR(Session& s, const ErrorDescription& e);

// Height of the error box for an error (5 plus one per caller and per optional item;
// printer errors 5) and its top row.
int errorBoxHeight(Session& s, const ErrorDescription& e);
int errorBoxTop(int height);

}  // namespace virivu::shell
