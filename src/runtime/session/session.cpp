#include "runtime/session/session.h"

namespace virivu::runtime {

Session::Session() = default;

Session::~Session() {
  // Work areas first: closing a table may still need the files and the clock.
  areasSlot.reset();
  screenSlot.reset();
  keyboardSlot.reset();
  memvarSlot.reset();
  filesSlot.reset();
  clockSlot.reset();
}

ErrorAction Session::raise(const ErrorDescription& e) {
  if (!handler_) return ErrorAction::Break;
  return handler_(*this, e);
}

bool Session::raiseOrBreak(const ErrorDescription& e) {
  ErrorAction a = raise(e);
  if (a == ErrorAction::Break)
    throw BreakException(e.description.empty() ? genCodeText(e.genCode) : e.description);
  return a == ErrorAction::Retry;
}

}  // namespace virivu::runtime
