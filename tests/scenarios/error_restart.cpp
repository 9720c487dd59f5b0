// Failing out of a run-time error restarts the whole desk: log-in again, the menu
// again, nothing of the failed work left.
#include <gtest/gtest.h>

#include "main_support.h"
#include "runtime/error/error.h"
#include "shell/error_menu.h"

using namespace virivu;
using namespace virivu::runtime;
using virivu::testing::MainDesk;

TEST(ErrorRestart, FailInAFeatureRestartsTheDesk) {
  MainDesk d;
  shell::ERRORSYS(d.st.s);
  d.fake("REPORTS", [](Session& s) {
    ProcGuard g(s, "REPORTS", 42);
    desk::setVar(s, "X_WORK", Value::str("half done"));
    ErrorDescription e;
    e.genCode = gen::kNoVar;
    e.subsystem = "BASE";
    e.subCode = 1003;
    e.operation = "X_MISSING";
    s.raiseOrBreak(e);
    ADD_FAILURE() << "Fail returned to the feature";
  });
  std::string box;
  int code = d.run({
      [&] {
        EXPECT_EQ(d.logins, 1);
        d.type({275});  // Alt-R: the reports, which fail
      },
      [&] {
        for (int r = 0; r < 25; ++r) box += d.st.row(r) + "\n";
        d.type({'F'});
      },
      [&] {  // the menu of the restarted desk
        EXPECT_EQ(d.logins, 2);
        EXPECT_FALSE(d.st.s.memvars().exists("X_WORK"));
        EXPECT_EQ(d.st.at(21, 0, 10), "Esc (Exit)");
        d.type({key::kEsc});
      },
      [&] { d.type({'Y'}); },
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(d.calls["REPORTS"], 1);
  EXPECT_NE(box.find("Called from: REPORTS (42)"), std::string::npos) << box;
  EXPECT_NE(box.find("Operation attempted: X_MISSING"), std::string::npos);
  EXPECT_TRUE(d.st.dir.has("ERR_0.ERR"));
}
