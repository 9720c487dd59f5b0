// The mouse as keys: the terminal's mouse reports become arrow keys, Enter and Esc
// in the station's type-ahead queue, and the direct queries answer from the reports.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "mouse/mouse.h"
#include "runtime/expr/expr.h"
#include "runtime/keys/keyboard.h"
#include "runtime/session/session.h"
#include "runtime/term/headless.h"
#include "runtime/value/value.h"

using namespace virivu;
using namespace virivu::mouse;
using runtime::MouseEvent;

namespace {

struct Mouse : ::testing::Test {
  std::unique_ptr<runtime::Session> s = std::make_unique<runtime::Session>();
  std::shared_ptr<runtime::Headless> term = std::make_shared<runtime::Headless>();
  int row = 0, col = 0, held = 0;

  void SetUp() override { runtime::installBackend(*s, {term, term}); }

  void moveTo(int r, int c) {
    row = r;
    col = c;
    term->typeMouse(MouseEvent{r, c, held, false, true});
  }
  void press(int button) {  // 1 left, 2 right, 4 middle
    held |= button;
    term->typeMouse(MouseEvent{row, col, held, true, false});
  }
  void release(int button) {
    held &= ~button;
    term->typeMouse(MouseEvent{row, col, held, false, false});
  }
  void click(int button) {
    press(button);
    release(button);
  }
  // Every key waiting now, in order.
  std::vector<int> keys() {
    std::vector<int> out;
    for (int k; (k = s->keyboard().poll()) != 0;) out.push_back(k);
    return out;
  }
};

using Keys = std::vector<int>;

TEST_F(Mouse, TheDesksTrapsGiveEnterEscAndArrows) {
  deskTrapsOn(*s, true);
  click(1);
  click(2);
  EXPECT_EQ(keys(), (Keys{13, 27}));
  click(4);  // no middle-button key
  EXPECT_EQ(keys(), Keys{});

  // Movement: every second report gives a key, in the direction of the larger travel
  // since the last key; equal travel is horizontal.
  moveTo(0, 1);
  EXPECT_EQ(keys(), Keys{});
  moveTo(1, 2);  // travel 2 columns, 1 row: Right
  EXPECT_EQ(keys(), Keys{4});
  moveTo(2, 2);
  moveTo(3, 2);  // down 2
  moveTo(4, 2);
  moveTo(4, 1);  // down 1 and left 1: equal, so horizontal
  EXPECT_EQ(keys(), (Keys{24, 19}));
  moveTo(3, 1);
  moveTo(1, 1);
  EXPECT_EQ(keys(), Keys{5});
}

TEST_F(Mouse, AReportWithoutTravelGivesNoKeyButResetsTheCount) {
  deskTrapsOn(*s, true);
  moveTo(5, 5);
  moveTo(5, 6);
  EXPECT_EQ(keys(), Keys{4});
  moveTo(5, 6);
  term->typeMouse(MouseEvent{5, 6, 0, false, true});  // a motion report, no travel
  EXPECT_EQ(keys(), Keys{});
  moveTo(5, 7);  // the count starts again: one report is not enough
  EXPECT_EQ(keys(), Keys{});
  moveTo(5, 8);
  EXPECT_EQ(keys(), Keys{4});
}

TEST_F(Mouse, TheSameKeyIsNotQueuedTwiceAndAFullQueueDropsIt) {
  deskTrapsOn(*s, true);
  click(1);
  click(1);  // the first Enter is still unread at the end of the queue
  EXPECT_EQ(keys(), Keys{13});
  click(1);
  click(2);
  click(1);
  EXPECT_EQ(keys(), (Keys{13, 27, 13}));
  // __NSTUFF has no duplicate check.
  __NSTUFF(*s, 13);
  __NSTUFF(*s, 13);
  EXPECT_EQ(keys(), (Keys{13, 13}));

  for (int i = 0; i < 15; ++i) ASSERT_TRUE(s->keyboard().inject('a' + i, false));
  __NSTUFF(*s, 27);
  Keys k = keys();
  ASSERT_EQ(k.size(), 15u);
  EXPECT_EQ(k.back(), 'a' + 14);  // the Esc was dropped
}

TEST_F(Mouse, TrapsChangeOnlyWhenInstalledAgain) {
  deskTrapsOn(*s, true);
  MOUSETRAP(*s, 3, 0, 0, 0, 0);  // movement off, and handed to the driver
  M_TRAPSET(*s);
  moveTo(0, 3);
  moveTo(0, 6);
  EXPECT_EQ(keys(), Keys{});
  MOUSETRAP(*s, 3, 5, 24, 19, 4);  // the keys are back, the driver's mask is not
  moveTo(0, 9);
  moveTo(0, 12);
  EXPECT_EQ(keys(), Keys{});
  M_TRAPSET(*s);
  moveTo(0, 15);
  moveTo(0, 18);
  EXPECT_EQ(keys(), Keys{4});

  MOUSETRAP(*s, 7, 99);  // no such kind: nothing changes
  click(1);
  EXPECT_EQ(keys(), Keys{13});

  M_TRAPFREE(*s);
  click(1);
  click(2);
  EXPECT_EQ(keys(), Keys{});
  M_TRAPSET(*s);  // the stored keys again
  click(2);
  EXPECT_EQ(keys(), Keys{27});

  MOUSETRAP(*s, 0, 286);  // Alt-A on the left button
  M_TRAPSET(*s);
  click(1);
  EXPECT_EQ(keys(), Keys{286});
}

TEST(MouseKeystrokes, KeyCodesTranslateToKeystrokeWordsAndBack) {
  struct Case {
    int key, word;
  } cases[] = {{286, 0x1E00}, {13, 0x000D},  {'a', 0x0061}, {28, 0x3B00}, {-1, 0x3C00}, {-9, 0x4400},
               {-10, 0x5400}, {-39, 0x7100}, {-47, 0x8C00}, {5, 0x4800},  {24, 0x5000}, {19, 0x4B00},
               {4, 0x4D00},   {7, 0x5300},   {387, 0x8300}, {23, 0x7500}, {31, 0x8400}};
  for (const Case& c : cases) {
    EXPECT_EQ(keystrokeWord(c.key), c.word) << c.key;
    EXPECT_EQ(keyOfKeystroke(c.word), c.key) << c.key;
  }
}

TEST_F(Mouse, QueriesAnswerFromThePointerWithinItsLimits) {
  deskTrapsOn(*s, true);
  moveTo(7, 33);
  s->keyboard().peek();  // the reports are read
  EXPECT_EQ(M_COL(*s), 33);
  EXPECT_TRUE(M_REGION(*s, 7, 33, 7, 33));
  EXPECT_TRUE(M_REGION(*s, 0, 0, 24, 79));
  EXPECT_FALSE(M_REGION(*s, 8, 0, 24, 79));
  EXPECT_FALSE(M_REGION(*s, 0, 34, 24, 79));
  EXPECT_TRUE(_ISBUTTON(*s, 0));
  press(1);
  press(2);
  s->keyboard().peek();
  EXPECT_TRUE(_ISBUTTON(*s, 3));
  EXPECT_FALSE(_ISBUTTON(*s, 1));  // exactly the buttons held
  release(2);
  release(1);
  keys();

  EXPECT_TRUE(M_MAXCOL(*s, 10, 20));
  EXPECT_TRUE(M_MAXROW(*s, 2, 5));
  moveTo(9, 3);
  s->keyboard().peek();
  EXPECT_EQ(M_COL(*s), 10);
  EXPECT_TRUE(M_REGION(*s, 5, 10, 5, 10));
  moveTo(0, 70);
  s->keyboard().peek();
  EXPECT_EQ(M_COL(*s), 20);
  EXPECT_TRUE(M_REGION(*s, 2, 20, 2, 20));
  EXPECT_TRUE(M_CSRON(*s));
  EXPECT_TRUE(M_CSROFF(*s));
}

TEST_F(Mouse, MWaitReturnsOnceTheButtonsChangeAndKeepsTypedKeys) {
  deskTrapsOn(*s, true);
  press(1);
  keys();
  ASSERT_TRUE(_ISBUTTON(*s, 1));
  term->type('x');
  release(1);
  M_WAIT(*s, 1);
  EXPECT_TRUE(_ISBUTTON(*s, 0));
  EXPECT_EQ(keys(), Keys{'x'});
}

TEST_F(Mouse, SwitchedOffOrWithoutAMouseEveryFunctionSaysSo) {
  deskTrapsOn(*s, true);
  moveTo(3, 3);
  keys();
  EXPECT_FALSE(MOUSE(*s, false));
  click(1);
  EXPECT_EQ(keys(), Keys{});
  EXPECT_EQ(M_COL(*s), -1);
  EXPECT_FALSE(M_REGION(*s, 0, 0, 24, 79));
  EXPECT_FALSE(_ISBUTTON(*s, 0));
  EXPECT_FALSE(M_MAXROW(*s, 0, 24));
  EXPECT_FALSE(M_CSRON(*s));
  M_WAIT(*s, 0);  // returns at once
  EXPECT_TRUE(MOUSE(*s, true));
  EXPECT_EQ(M_COL(*s), 3);
  click(1);
  EXPECT_EQ(keys(), Keys{13});

  runtime::Session plain;
  auto noMouse = std::make_shared<runtime::Headless>();
  noMouse->setMouseReports(false);
  runtime::installBackend(plain, {noMouse, noMouse});
  EXPECT_FALSE(MOUSE(plain, true));
  deskTrapsOn(plain, true);
  EXPECT_EQ(M_COL(plain), -1);
  EXPECT_EQ(plain.terminationCount(), 0u);  // nothing to remove at the end
}

TEST_F(Mouse, TheTerminationHookRemovesTheHandlerOnTheWayOut) {
  deskTrapsOn(*s, true);
  deskTrapsOn(*s, false);  // every pass of the main loop: registered once
  EXPECT_EQ(s->terminationCount(), 1u);
  int ran = 0;
  EXPECT_TRUE(s->atTermination([&ran](runtime::Session&) { ++ran; }));
  s->terminate();
  EXPECT_EQ(ran, 1);
  click(1);
  EXPECT_EQ(keys(), Keys{});
  s->terminate();  // once only
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(s->atTermination([](runtime::Session&) {}));

  // 25 slots; a switched-off hook takes none; destruction runs them.
  runtime::Session t;
  t.setTerminationEnabled(false);
  EXPECT_FALSE(t.atTermination([](runtime::Session&) {}));
  t.setTerminationEnabled(true);
  int count = 0;
  for (int i = 0; i < 25; ++i) EXPECT_TRUE(t.atTermination([&count](runtime::Session&) { ++count; }));
  EXPECT_FALSE(t.atTermination([&count](runtime::Session&) { count += 100; }));
  {
    auto u = std::make_unique<runtime::Session>();
    u->atTermination([&count](runtime::Session&) { count += 1000; });
  }
  EXPECT_EQ(count, 1000);
  t.terminate();
  EXPECT_EQ(count, 1025);
}

TEST_F(Mouse, CalledByName) {
  runtime::FunctionRegistry& r = runtime::functions();
  addMouseFunctions(r);
  auto call = [&](const char* name, std::vector<runtime::Value> args) {
    runtime::Value out;
    runtime::Call c(*s, args, name);
    EXPECT_TRUE(r.find(name)->fn(c, out)) << name;
    return out;
  };
  using runtime::Value;
  EXPECT_TRUE(call("MOUSE", {Value::logical(true)}).asLogical());
  call("M_TRAPNEW", {});
  call("MOUSETRAP", {Value::num(0), Value::num(13)});
  call("MOUSETRAP", {Value::num(1)});  // a missing key counts as 0: no right key
  call("M_TRAPSET", {});
  click(1);
  click(2);
  EXPECT_EQ(keys(), Keys{13});
  moveTo(4, 9);
  keys();
  EXPECT_EQ(call("M_COL", {}).asNum(), 9);
  EXPECT_TRUE(
      call("M_REGION", {Value::num(4), Value::num(9), Value::num(4), Value::num(9)}).asLogical());
  EXPECT_TRUE(call("_ISBUTTON", {}).asLogical());
  call("__NSTUFF", {Value::num(-1)});
  EXPECT_EQ(keys(), Keys{-1});
  EXPECT_FALSE(call("MOUSE", {}).asLogical());
}

}  // namespace
