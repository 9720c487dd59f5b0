/*
 * Ends a station and routes its errors. Destruction runs the termination routines while the slots
 * are still held, then releases the slots one by one.
 */
#include "runtime/session/session.h"

namespace virivu::runtime {

Session::Session() = default;

Session::~Session() {
  terminate();
  // Work areas first: closing a table may still need the files and the clock.
  areasSlot.reset();
  screenSlot.reset();
  keyboardSlot.reset();
  memvarSlot.reset();
  filesSlot.reset();
  clockSlot.reset();
}

bool Session::atTermination(std::function<void(Session&)> routine) {
  if (!terminationEnabled_ || terminated_ || termination_.size() >= kTerminationSlots) return false;
  termination_.push_back(std::move(routine));
  return true;
}

void Session::terminate() {
  if (terminated_) return;
  // Set before the routines run, so one that calls terminate() again returns at once instead of
  // starting a second round.
  terminated_ = true;
  std::vector<std::function<void(Session&)>> routines = std::move(termination_);
  termination_.clear();
  for (auto& r : routines)
    if (r) r(*this);
}

ErrorAction Session::raise(const ErrorDescription& e) {
  if (!handler_) return ErrorAction::Break;
  return handler_(*this, e);
}

bool Session::raiseOrBreak(const ErrorDescription& e) {
  ErrorAction a = raise(e);
  if (a == ErrorAction::Break)
    throw BreakException(e.description.empty() ? genCodeText(e.genCode) : e.description);
  // False means the handler chose to go on without another try, as with Default.
  return a == ErrorAction::Retry;
}

}  // namespace virivu::runtime
