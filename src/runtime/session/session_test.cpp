/*
 * Checks what raise() and raiseOrBreak() answer with and without a handler, and the call chain a
 * handler sees.
 */
#include "runtime/session/session.h"

#include <gtest/gtest.h>

using namespace virivu::runtime;

TEST(Session, RaiseWithoutHandlerBreaks) {
  Session s;
  ErrorDescription e;
  e.genCode = gen::kOpen;
  EXPECT_EQ(s.raise(e), ErrorAction::Break);
  EXPECT_THROW(s.raiseOrBreak(e), BreakException);
}

TEST(Session, HandlerAnswersAndSeesCallChain) {
  Session s;
  int seenDepth = -1;
  s.setErrorHandler([&](Session& ss, const ErrorDescription& e) {
    // Read while the handler runs, when both guards below are still alive; hence the expected
    // depth of 2.
    seenDepth = static_cast<int>(ss.callStack().size());
    return e.canRetry ? ErrorAction::Retry : ErrorAction::Default;
  });
  ProcGuard outer(s, "MAIN", 10);
  ProcGuard inner(s, "INCOMING", 42);
  ErrorDescription e;
  e.canRetry = true;
  EXPECT_TRUE(s.raiseOrBreak(e));
  EXPECT_EQ(seenDepth, 2);
  e.canRetry = false;
  EXPECT_EQ(s.raise(e), ErrorAction::Default);
}
