// The error handler: silent cases, the numbered log, the box and the operator's
// choices.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/error/error.h"
#include "runtime/expr/expr.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "shell/error_log.h"
#include "shell/error_menu.h"
#include "support/station.h"

using namespace virivu;
using namespace virivu::runtime;
using virivu::testing::Station;

namespace {

ErrorDescription openError() {
  // These values supply three lines of the box: the operation, the DOS error and the file name. A
  // test that sets args adds a fourth.
  ErrorDescription e;
  e.genCode = gen::kOpen;
  e.osCode = 2;
  e.severity = 2;
  e.subsystem = "DBFNTX";
  e.subCode = 1001;
  e.operation = "DBUSEAREA";
  e.fileName = "PIN.DBF";
  e.canRetry = true;
  e.canDefault = true;
  return e;
}

// Runs the handler in the test's thread; `atBox` sees the screen at each wait with
// nothing typed and types what the operator answers.
ErrorAction runHandler(Station& st, const ErrorDescription& e, std::function<void(int waitNo)> atBox) {
  int waits = 0;
  // The count passed to atBox starts at 0, so a test can give a different answer at each wait.
  st.driver.onWait([&] { atBox(waits++); });
  shell::ERRORSYS(st.s);
  // raise() runs the handler to its end. Retry and Ignore come back as the returned action, while
  // Fail and Abort leave as BreakException and QuitException, which the caller has to expect.
  return st.s.raise(e);
}

}  // namespace

TEST(ErrorHandler, SettlesZeroDivisorAndSharingViolationsSilently) {
  // An open error is silent here only with DOS error 32, a sharing violation; openError() has DOS
  // error 2 and gets the box.
  struct Case {
    int gen, os;
    bool canDefault;
  } cases[] = {{gen::kZeroDiv, 0, false}, {gen::kOpen, 32, true}, {gen::kAppendLock, 0, true}};
  for (const Case& c : cases) {
    Station st;
    // The 50-line mode and the text are set up to be undone: even a silent case leaves a cleared
    // screen of 25 rows.
    ASSERT_TRUE(st.s.screen().setMode(50).ok());
    st.s.screen().say(3, 3, "behind");
    ErrorDescription e;
    e.genCode = c.gen;
    e.osCode = c.os;
    e.canDefault = c.canDefault;
    int waited = 0;
    EXPECT_EQ(runHandler(st, e, [&](int) { ++waited; }), ErrorAction::Default) << c.gen;
    EXPECT_EQ(waited, 0);
    EXPECT_EQ(st.s.screen().rows(), 25);
    EXPECT_EQ(st.at(3, 3, 6), "      ");  // the screen was cleared
    EXPECT_FALSE(st.dir.has("ERR_0.ERR"));
  }
}

TEST(ErrorHandler, LogsToTheNextFreeNumberAndIgnoreGivesTheDefault) {
  Station st;
  // Numbers 0 to 4 are taken, so the log of this error must be ERR_5 and the older ones must stay
  // as they are.
  for (int n = 0; n <= 4; ++n) st.dir.write("ERR_" + std::to_string(n) + ".ERR", "old");
  EXPECT_EQ(shell::nextErrorLogNumber(st.s), 5);
  ProcGuard main(st.s, "VIRIVU", 120);
  // The guard made last is the innermost procedure, so OPENDBFS is listed before VIRIVU.
  ProcGuard inner(st.s, "OPENDBFS", 33);
  std::vector<Value> args{Value::str("PIN"), Value::num(6)};
  ErrorDescription e = openError();
  e.args = &args;
  e.tries = 3;
  std::string box;
  auto a = runHandler(st, e, [&](int) {
    for (int r = 0; r < 25; ++r) box += st.row(r) + "\n";
    st.driver.type('I');
  });
  EXPECT_EQ(a, ErrorAction::Default);
  // The literal is split because E is a hexadecimal digit: written together, the compiler would
  // read it as part of the \xB5 escape.
  EXPECT_NE(box.find("\xB5"
                     "Error: DBFNTX/1001\xC6"),
            std::string::npos);
  EXPECT_NE(box.find("Code 21: Open error"), std::string::npos);
  EXPECT_NE(box.find("(retry 3)"), std::string::npos);
  EXPECT_NE(box.find("Dos error 2: File not found"), std::string::npos);
  EXPECT_NE(box.find("Arguments: (C) \"PIN\""), std::string::npos);
  EXPECT_NE(box.find("& (N) 6"), std::string::npos);
  EXPECT_NE(box.find("Filename: PIN.DBF"), std::string::npos);
  EXPECT_NE(box.find("Called from: OPENDBFS (33)"), std::string::npos);

  ASSERT_TRUE(st.dir.has("ERR_5.ERR"));
  EXPECT_EQ(st.dir.read("ERR_4.ERR"), "old");
  std::string log = st.dir.read("ERR_5.ERR");
  // With position 0, rfind can match only at the start, so this checks how the log begins and not
  // just that the text is in it.
  EXPECT_EQ(log.rfind("\r\n*** ERROR ON 12/21/26 AT 23:00:00 ***\r\nDBFNTX/1001\r\n", 0), 0u) << log;
  EXPECT_NE(log.find("Code 21: Open error(retry 3)\r\n"), std::string::npos);
  EXPECT_NE(log.find("Operation attempted: DBUSEAREA\r\n"), std::string::npos);
  EXPECT_NE(log.find("Arguments: (C) \"PIN\" & (N) 6 \r\n"), std::string::npos);
  EXPECT_NE(log.find("OPENDBFS (33)\r\n"), std::string::npos);
  EXPECT_NE(log.find("VIRIVU (120)\r\n"), std::string::npos);
  // The choice is known only after the box was answered, so the log has to stay open until then.
  EXPECT_NE(log.find("User choice = I\r\n"), std::string::npos);
  const Value* h = st.s.memvars().find("NLOGFILE");
  ASSERT_TRUE(h && h->isNum());
  EXPECT_EQ(h->asNum(), -1);  // the log is closed again
}

TEST(ErrorHandler, FiveCallersAndFourItemsGiveAFourteenRowBox) {
  Station st;
  const char* procs[] = {"VIRIVU", "MAINMENU", "EDITPIN", "F_EDIT", "USE_NET"};
  std::vector<std::unique_ptr<ProcGuard>> chain;
  // The guards are kept in the vector because a guard local to the loop would be gone before the
  // error is raised, and its procedure with it.
  for (int i = 0; i < 5; ++i) chain.push_back(std::make_unique<ProcGuard>(st.s, procs[i], i + 1));
  std::vector<Value> args{Value::logical(true)};
  ErrorDescription e = openError();
  e.args = &args;
  // The height is the bottom row less the top one, 19 - 5 = 14. openError() without callers has 8;
  // the arguments add one row and the five callers five.
  EXPECT_EQ(shell::errorBoxHeight(st.s, e), 14);
  bool seen = false;
  runHandler(st, e, [&](int) {
    Screen& sc = st.s.screen();
    EXPECT_EQ(sc.cell(5, 17).ch, 0xC9);   // top left of the double box
    EXPECT_EQ(sc.cell(19, 17).ch, 0xC8);  // its bottom left: rows 5 to 19
    EXPECT_EQ(sc.cell(19, 62).ch, 0xBC);
    EXPECT_EQ(sc.cell(4, 17).ch, ' ');
    EXPECT_EQ(sc.cell(20, 17).ch, ' ');
    // The five callers fill rows 11 to 15, the innermost first.
    EXPECT_EQ(st.at(11, 19, 24), "Called from: USE_NET (5)");
    EXPECT_EQ(st.at(15, 32, 10), "VIRIVU (1)");
    EXPECT_EQ(st.at(16, 19, 42), "Please notify the developer of this error.");
    // The frame of the choices is 1 + 32 + 1 = 34 characters wide, columns 23 to 56; its sides
    // meet the bottom edge of the box at those two columns on row 19.
    EXPECT_EQ(st.at(17, 23, 34), "\xDA" + std::string(32, '\xC4') + "\xBF");
    EXPECT_EQ(st.at(18, 25, 5), "Retry");
    EXPECT_EQ(st.at(18, 50, 5), "Abort");
    EXPECT_EQ(sc.cell(19, 23).ch, 0xCF);
    EXPECT_EQ(sc.cell(19, 56).ch, 0xCF);
    seen = true;
    st.driver.type('R');
  });
  // The expectations above run only if the handler waits, so without this check a box that never
  // appeared would pass.
  EXPECT_TRUE(seen);
}

TEST(ErrorHandler, FailBreaksOutAndAbortEndsTheProgram) {
  {
    Station st;
    ErrorDescription e = openError();
    e.canRetry = false;
    // R is not offered without retry: it is plain text, the key does nothing.
    EXPECT_THROW(runHandler(st, e, [&](int) { st.driver.type({'R', 'F'}); }), BreakException);
    EXPECT_TRUE(st.dir.read("ERR_0.ERR").find("User choice = F") != std::string::npos);
    // The handler is ERRORMENU again afterwards, not the handler for nested errors.
    ErrorDescription z;
    z.genCode = gen::kZeroDiv;
    // This holds because a zero divisor is settled silently by ERRORMENU, while the nested handler
    // would end the program.
    EXPECT_EQ(st.s.raise(z), ErrorAction::Default);
  }
  {
    Station st;
    // The exception is caught by hand, not with EXPECT_THROW, because its exit code is checked
    // too.
    try {
      runHandler(st, openError(), [&](int) { st.driver.type('A'); });
      FAIL() << "Abort returned";
    } catch (const QuitException& q) {
      EXPECT_EQ(q.code, 1);
    }
  }
}

TEST(ErrorHandler, ScreenShowsWhatIsBehindThenTheBoxAgainWithoutLogging) {
  Station st;
  std::vector<std::string> topRows;
  auto a = runHandler(st, openError(), [&](int n) {
    // One cell tells the two views apart: the box's top left corner is there when the box is
    // shown, and a blank when the screen behind it is.
    topRows.push_back(st.at(8, 17, 1));       // h = 8 (three items, no callers): t = 8
    if (n == 0) st.driver.type('S');          // the box
    if (n == 1) st.driver.type(key::kEnter);  // the screen behind it
    if (n == 2) st.driver.type(key::kEsc);    // the box again; Esc counts as Screen
    if (n == 3) st.driver.type('x');
    if (n == 4) st.driver.type('I');
  });
  EXPECT_EQ(a, ErrorAction::Default);
  ASSERT_EQ(topRows.size(), 5u);
  EXPECT_EQ(topRows[0], "\xC9");
  EXPECT_EQ(topRows[1], " ");
  EXPECT_EQ(topRows[2], "\xC9");
  std::string log = st.dir.read("ERR_0.ERR");
  EXPECT_NE(log.find("User choice = S"), std::string::npos);
  // The log ends with the first S, so neither the later answers nor a second log file may appear,
  // although the box comes back twice.
  EXPECT_EQ(log.find("User choice = I"), std::string::npos);  // closed after Screen
  EXPECT_FALSE(st.dir.has("ERR_1.ERR"));
}

// A long path shows its end, where the file's name is; the log keeps it whole.
TEST(ErrorHandler, ALongFileNameShowsItsEnd) {
  Station st;
  ErrorDescription e = openError();
  e.fileName = "C:\\INSTALLATIONS\\HELPDESK\\SECOND FLOOR\\DATABASES\\PINCUST.NTX";
  std::string box;
  runHandler(st, e, [&](int) {
    for (int r = 0; r < 25; ++r) box += st.row(r) + "\n";
    st.driver.type('I');
  });
  // The text of a line has 42 columns: 10 for "Filename: ", 3 for the dots and the last 29
  // characters of the path.
  EXPECT_NE(box.find("Filename: ...D FLOOR\\DATABASES\\PINCUST.NTX \xBA"), std::string::npos) << box;
  EXPECT_NE(st.dir.read("ERR_0.ERR").find("Filename: " + e.fileName + "\r\n"), std::string::npos);
}

TEST(ErrorHandler, PrinterErrorsAreNeverLogged) {
  Station st;
  ErrorDescription e;
  // The general code alone makes this a printer error. No subCode is set, and the title shows it
  // as 0.
  e.genCode = gen::kPrint;
  e.subsystem = "TERM";
  e.canRetry = true;
  std::string box;
  runHandler(st, e, [&](int) {
    for (int r = 0; r < 25; ++r) box += st.row(r) + "\n";
    st.driver.type('R');
  });
  EXPECT_NE(box.find("\xB5Printer error: TERM/0\xC6"), std::string::npos);
  EXPECT_NE(box.find("it is turned on and ready to print."), std::string::npos);
  EXPECT_FALSE(st.dir.has("ERR_0.ERR"));
}

TEST(ErrorHandler, AHundredthLogErasesTheLogsAndAnUnwritableDirectoryStillShowsTheBox) {
  {
    Station st;
    // The numbers 0 to 99 are all taken, so no free one is left. The erasing is limited to the
    // logs, which keep.txt is there to show.
    for (int n = 0; n < 100; ++n) st.dir.write("ERR_" + std::to_string(n) + ".ERR", "x");
    st.dir.write("keep.txt", "x");
    runHandler(st, openError(), [&](int) { st.driver.type('I'); });
    EXPECT_FALSE(st.dir.has("ERR_0.ERR"));
    EXPECT_FALSE(st.dir.has("ERR_99.ERR"));
    EXPECT_TRUE(st.dir.has("keep.txt"));
  }
  {
    Station st;
    // A current directory where no file can be created, even by a privileged user.
    ASSERT_TRUE(st.s.files().mapDrive('C', "/proc").ok());
    bool boxShown = false;
    auto a = runHandler(st, openError(), [&](int) {
      for (int r = 0; r < 25; ++r)
        boxShown |= st.row(r).find("Code 21: Open error") != std::string::npos;
      st.driver.type('I');
    });
    EXPECT_EQ(a, ErrorAction::Default);
    EXPECT_TRUE(boxShown);
    // NLOGFILE must exist and hold -1 even when no log could be created, the same value as after a
    // log was closed.
    EXPECT_EQ(st.s.memvars().find("NLOGFILE")->asNum(), -1);
  }
}

TEST(ErrorHandler, AnErrorInsideTheHandlerEndsTheProgram) {
  Station st;
  ProcGuard g(st.s, "HELPKEY", 7);
  // The key is pressed while the box waits for an answer, so its error is raised with the handler
  // still running.
  st.s.keyboard().setKey(key::f(10), [](Session& s, const HotKeyCall&) {
    ErrorDescription inner;
    inner.genCode = gen::kNoVar;
    // The trailing blank is deliberate input: the message on the screen must show the text without
    // it.
    inner.description = "Variable does not exist ";
    s.raise(inner);
  });
  try {
    runHandler(st, openError(), [&](int) { st.driver.type(key::f(10)); });
    FAIL() << "the nested error returned";
  } catch (const QuitException& q) {
    EXPECT_EQ(q.code, 1);
  }
  bool found = false;
  // The procedure named is HELPKEY, from the guard above, as the key's own function adds none.
  for (int r = 0; r < 25; ++r)
    found |= st.row(r).find("Error (Variable does not exist) at HELPKEY (7)") != std::string::npos;
  EXPECT_TRUE(found);
}

TEST(ErrorHandler, ErrorsOfTheExpressionEvaluatorReachTheBox) {
  Station st;
  shell::ERRORSYS(st.s);
  Value v;
  int waits = 0;
  st.driver.onWait([&] { ++waits; });
  // The handler's Default lets the evaluation finish, and the quotient becomes a numeric 0 instead
  // of staying unset.
  evalText(st.s, "10/0", v);  // settled silently with 0
  EXPECT_EQ(waits, 0);
  ASSERT_TRUE(v.isNum());
  EXPECT_EQ(v.asNum(), 0);
  std::string box;
  // This replaces the counting callback, as the next error does show the box and needs an answer.
  st.driver.onWait([&] {
    for (int r = 0; r < 25; ++r) box += st.row(r) + "\n";
    st.driver.type('F');
  });
  ProcGuard g(st.s, "F_SHOPASS", 12);
  // The evaluator raises this error itself, so the test covers the way from an expression to the
  // box and, with F, back out through evalText.
  EXPECT_THROW(evalText(st.s, "X_NOSUCH + 1", v), BreakException);
  EXPECT_NE(box.find("BASE/"), std::string::npos) << box;
  EXPECT_NE(box.find("Called from: F_SHOPASS (12)"), std::string::npos);
  EXPECT_NE(st.dir.read("ERR_0.ERR").find("User choice = F"), std::string::npos);
}
