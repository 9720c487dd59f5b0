// The main screen: the menu, its refusals and exclusions, the log-in scan, quitting.
#include <gtest/gtest.h>

#include "main_support.h"
#include "runtime/table/work_area.h"
#include "runtime/term/headless.h"
#include "shell/help.h"
#include "syslib/clock24.h"

using namespace virivu;
using namespace virivu::runtime;
using virivu::testing::MainDesk;

namespace {

// Adds open calls to INCIDENT before the desk starts: one per technician name, with
// increasing references.
void addCalls(MainDesk& d, const std::vector<std::string>& techs) {
  virivu::testing::SideStation side(d.st.dir.path);
  Session& s = side.s;
  data::selectArea(s, 3);
  ASSERT_TRUE(data::openTable(s, "INCIDENT.DBF", false));
  int ref = 1;
  for (const std::string& t : techs) {
    ASSERT_TRUE(data::appendBlank(s));
    data::putField(s, "REFERENCE", Value::num(ref));
    data::putField(s, "PIN",
                   Value::str("301910060" + std::string(ref < 10 ? "0" : "") + std::to_string(ref)));
    data::putField(s, "TECHNICIAN", Value::str(t));
    data::putField(s, "OPEN", Value::logical(true));
    data::unlock(s);
    ++ref;
  }
  data::closeAll(s);
}

const int kAltN = 305;

}  // namespace

TEST(MainScreen, ChoicesThatNeedACallOrTheDropDirectoryBeepWithoutRunning) {
  MainDesk d;
  for (const char* p : {"EDITPIN", "CLOSEPIN", "EDITNOTE", "INCOMING"}) d.fake(p);
  // No drop directory: the installation's LOG directory is gone before the start.
  virivu::testing::fs::remove_all(d.st.dir.path / "LOG");
  std::vector<std::string> menuRows;
  int code = d.run({
      [&] {
        menuRows = {d.st.row(21), d.st.row(22), d.st.row(23)};
        EXPECT_TRUE(d.var("D_PIN").find_first_not_of(' ') == std::string::npos);
        EXPECT_EQ(d.var("D_LOGLOC"), "");
        d.takeTones();
        d.type({key::kF2});
      },
      [&] {
        EXPECT_TRUE(d.refusalBeep());
        d.type({key::kF4});
      },
      [&] {
        EXPECT_TRUE(d.refusalBeep());
        d.type({kAltN});
      },
      [&] {
        EXPECT_TRUE(d.refusalBeep());
        d.type({key::kF3});
      },
      // Alt Q, the current PIN's applications, is not in this desk: the same beep.
      [&] {
        EXPECT_TRUE(d.refusalBeep());
        d.type({key::kAltQ});
      },
      [&] {
        EXPECT_TRUE(d.refusalBeep());
        d.type({key::kEsc});
      },
      [&] {
        EXPECT_EQ(d.st.at(13, 35, 11), "QUIT? (Y/N)");
        d.type({'Y'});
      },
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(d.calls.empty());
  EXPECT_EQ(menuRows[0].substr(0, 79),
            "Esc (Exit)   F1 (Help)   F2 (Edit)   F3 (Incoming)   F4 (Close)   Alt N (Notes)");
  EXPECT_EQ(menuRows[1].substr(48, 11), "Alt B (PIN)");
  EXPECT_EQ(menuRows[2].substr(59, 16), "Alt F10 (Memory)");
}

TEST(MainScreen, AnOperatorExcludedFromQCannotLeave) {
  MainDesk d;
  d.logIn("Pat Operator", "Q");
  int code = d.run({
      [&] {
        EXPECT_EQ(d.st.at(21, 0, 10), std::string(10, ' '));  // "Esc (Exit)" blanked
        d.takeTones();
        d.type({key::kEsc});
      },
      [&] {
        EXPECT_TRUE(d.refusalBeep());
        EXPECT_NE(d.st.at(13, 35, 11), "QUIT? (Y/N)");
        d.type({key::kHome, key::kEnter});  // the blank prompt is still a stop: Exit
      },
      [&] { EXPECT_TRUE(d.refusalBeep()); },
  });
  EXPECT_EQ(code, -1);  // still in the menu when the script ended
}

TEST(MainScreen, ExcludingHelpBlanksItsPromptButF1StillHelps) {
  MainDesk d;
  d.logIn("Pat Operator", "1");
  std::string helpTitle;
  int code = d.run({
      [&] {
        EXPECT_EQ(d.st.at(21, 13, 9), std::string(9, ' '));
        EXPECT_EQ(d.st.at(21, 25, 9), "F2 (Edit)");
        d.takeTones();
        d.type({key::kHome, key::kRight, key::kEnter});  // prompt 2, "F1 (Help)"
      },
      [&] {
        EXPECT_TRUE(d.refusalBeep());
        d.type({key::kF1});
      },
      [&] {  // the note editor's first word for a context without a note
        helpTitle = d.st.row(1);
        d.type({' '});
      },
      [&] { d.type({key::kEsc}); },  // the empty note editor
      [&] {
        EXPECT_EQ(d.st.at(21, 25, 9), "F2 (Edit)");  // the main screen is back
        EXPECT_TRUE(syslib::CLOCK24(d.st.s)) << "the clock runs again in the menu";
        d.type({key::kF1});  // and once more: the menu's F1 is still its own
      },
      [&] { d.type({' '}); },
      [&] { d.type({key::kEsc}); },
      [&] {
        EXPECT_TRUE(syslib::CLOCK24(d.st.s)) << "the clock runs again after the second help";
        d.type({key::kEsc});
      },
      [&] { d.type({'Y'}); },
  });
  EXPECT_EQ(code, 0);
  EXPECT_NE(helpTitle.find("[ MORA HELP    Called by Program: VIRIVU   Variable: OPT ]"),
            std::string::npos)
      << helpTitle;
}

TEST(MainScreen, TheLogInScanLooksAtTwentyFiveIncidentsOnly) {
  for (int place : {25, 26}) {
    MainDesk d;
    std::vector<std::string> techs(static_cast<std::size_t>(place - 1), "Someone Else");
    techs.push_back("System Manager");
    addCalls(d, techs);
    std::string pin;
    double opt = 0;
    int code = d.run({
        [&] {
          pin = d.var("D_PIN");
          opt = d.num("OPT");
          d.type({key::kEsc});
        },
        [&] { d.type({'Y'}); },
    });
    EXPECT_EQ(code, 0);
    if (place == 25) {
      EXPECT_EQ(pin, "30191006025");
      EXPECT_EQ(opt, 3);
    } else {
      EXPECT_TRUE(pin.find_first_not_of(' ') == std::string::npos) << pin;
      EXPECT_EQ(opt, 4);
    }
  }
}

TEST(MainScreen, AnIncomingCallTakenUpOpensTheEditorAtOnce) {
  MainDesk d;
  d.fake("INCOMING", [](Session& s) {
    desk::setVar(s, "D_PIN", Value::str("30191006000"));
    s.keyboard().setLastKey(key::kEnter);
  });
  d.fake("EDITPIN");
  int code = d.run({
      [&] { d.type({key::kF3}); },
      [&] {
        EXPECT_EQ(d.calls["INCOMING"], 1);
        EXPECT_EQ(d.calls["EDITPIN"], 1);  // Enter was pushed: F2 ran at once
        EXPECT_EQ(d.num("OPT"), 3);
        d.takeTones();
        d.type({key::kF4});  // CLOSEPIN is not part of this build: the beep
      },
      [&] {
        EXPECT_TRUE(d.refusalBeep());  // a current call, but no CLOSEPIN in this build
        d.type({key::kEsc});
      },
      [&] { d.type({'N'}); },  // declining the quit returns to the menu
      [&] {
        EXPECT_EQ(d.st.at(21, 0, 10), "Esc (Exit)");
        d.type({key::kEsc});
      },
      [&] { d.type({'Y'}); },
  });
  EXPECT_EQ(code, 0);
}

TEST(MainScreen, QuittingLogsTheOperatorOut) {
  MainDesk d(true);
  // The demo's first user is marked logged in; log in as that user.
  virivu::testing::SideStation probeSide(d.st.dir.path);
  Session& probe = probeSide.s;
  data::selectArea(probe, 8);
  ASSERT_TRUE(data::openTable(probe, "CALLOG.CFG", false));
  data::goTop(probe);
  std::string user = desk::strVar(probe, "X");
  auto name = data::fieldValue(probe, "NAME");
  ASSERT_TRUE(name && name->isStr());
  user = name->asStr();
  ASSERT_TRUE(data::recordLock(probe));
  data::putField(probe, "STATUS", Value::logical(true));
  data::unlock(probe);
  data::closeAll(probe);
  std::size_t e = user.find_last_not_of(' ');
  d.logIn(user.substr(0, e + 1), "");
  int code = d.run({[&] { d.type({key::kEsc}); }, [&] { d.type({'Y'}); }});
  EXPECT_EQ(code, 0);
  data::selectArea(probe, 8);
  ASSERT_TRUE(data::openTable(probe, "CALLOG.CFG", false));
  data::goTop(probe);
  auto status = data::fieldValue(probe, "STATUS");
  ASSERT_TRUE(status && status->isLogical());
  EXPECT_FALSE(status->asLogical());
}
