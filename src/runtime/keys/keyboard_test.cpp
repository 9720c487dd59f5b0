#include "runtime/keys/keyboard.h"

#include <gtest/gtest.h>

#include "runtime/clock/clock.h"
#include "runtime/keys/key_codes.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/term/headless.h"

namespace virivu::runtime {
namespace {

TEST(KeyCodes, TranslationTable) {
  struct Case {
    int code;
    int word;
  } cases[] = {
      {key::kF1, 0x13B},       {key::kF2, 0x13C},
      {key::kF10, 0x144},      {key::shiftF(1), 0x154},
      {key::ctrlF(10), 0x167}, {key::altF(1), 0x168},
      {key::f(11), 0x185},     {key::altF(12), 0x18C},
      {key::kHome, 0x147},     {key::kPgDn, 0x151},
      {key::kDel, 0x153},      {key::kCtrlRight, 0x174},
      {key::kCtrlPgUp, 0x184}, {key::kAltEquals, 0x183},
      {key::alt('a'), 0x11E},  {'A', 'A'},
      {key::kEnter, 13},       {key::kEsc, 27},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(key::keystrokeWord(c.code), c.word) << key::name(c.code);
    EXPECT_EQ(key::codeOfKeystroke(c.word), c.code) << key::name(c.code);
  }
  EXPECT_EQ(key::alt('n'), 305);
  EXPECT_EQ(key::alt('F'), 289);
  EXPECT_EQ(key::alt('q'), 272);
  EXPECT_EQ(key::alt('a'), 286);
  // The named Alt-letters agree with the scan-code table.
  for (auto [c, code] : {std::pair{'B', key::kAltB},
                         {'E', key::kAltE},
                         {'F', key::kAltF},
                         {'H', key::kAltH},
                         {'M', key::kAltM},
                         {'N', key::kAltN},
                         {'O', key::kAltO},
                         {'Q', key::kAltQ},
                         {'R', key::kAltR},
                         {'Z', key::kAltZ}})
    EXPECT_EQ(key::alt(c), code) << c;
  EXPECT_EQ(key::f(2), -1);
  EXPECT_EQ(key::altF(10), -39);
  EXPECT_EQ(key::shiftF(12), -43);
  EXPECT_EQ(key::ctrlF(11), -44);
  EXPECT_EQ(key::ctrl('n'), key::kCtrlN);
  EXPECT_EQ(key::name(key::altF(3)), "Alt-F3");
  EXPECT_EQ(key::name(305), "Alt-N");
  EXPECT_EQ(key::name(key::kCtrlPgDn), "Ctrl-PgDn");
}

struct KeyboardTest : ::testing::Test {
  std::shared_ptr<Headless> h = std::make_shared<Headless>();
  Keyboard kb{h};
};

TEST_F(KeyboardTest, PushedKeysComeFirstAndAPushReplacesUnreadOnes) {
  h->typeText("t");
  kb.push("ab");
  EXPECT_EQ(kb.poll(), 'a');
  kb.push("XY");  // "b" was not read yet: it goes
  EXPECT_EQ(kb.poll(), 'X');
  EXPECT_EQ(kb.poll(), 'Y');
  EXPECT_EQ(kb.poll(), 't');
  EXPECT_EQ(kb.poll(), 0);
  EXPECT_EQ(kb.lastKey(), 't');
  // A long push (an imported text) is kept whole.
  kb.push(std::string(5000, 'z'));
  int n = 0;
  while (kb.poll() == 'z') ++n;
  EXPECT_EQ(n, 5000);
}

TEST_F(KeyboardTest, InjectionChecksTheNewestEntryAndDropsWhenFull) {
  EXPECT_TRUE(kb.inject(key::kEnter));
  EXPECT_FALSE(kb.inject(key::kEnter));  // the same Enter still unread at the end
  EXPECT_TRUE(kb.inject(key::kUp));
  EXPECT_TRUE(kb.inject(key::kEnter));  // not the newest any more
  for (int i = 0; i < 20; ++i) kb.inject(100 + i);
  int got[20] = {};
  int count = 0;
  while (int k = kb.poll()) got[count++] = k;
  EXPECT_EQ(count, static_cast<int>(Keyboard::kTypeAhead));
  EXPECT_EQ(got[0], key::kEnter);
  EXPECT_EQ(got[1], key::kUp);
  EXPECT_EQ(got[2], key::kEnter);
  EXPECT_EQ(got[14], 111);  // 100..111 fitted, the rest was dropped
}

TEST_F(KeyboardTest, TypedAndInjectedKeysKeepTheirOrder) {
  h->typeText("a");
  EXPECT_EQ(kb.peek(), 'a');  // the typed key now waits in the queue
  kb.inject('m');
  h->typeText("b");
  EXPECT_EQ(kb.poll(), 'a');
  EXPECT_EQ(kb.poll(), 'm');
  EXPECT_EQ(kb.poll(), 'b');
}

TEST_F(KeyboardTest, TimedWaitTimesOutTicksAndClearDropsAll) {
  int ticks = 0;
  kb.setTick([&] { ++ticks; }, 1.0);
  double waited = 0;
  kb.setWaitObserver([&](double s) { waited += s; });
  EXPECT_EQ(kb.wait(3.0), 0);
  EXPECT_EQ(ticks, 2);  // after the first and second second; the third ends the wait
  EXPECT_DOUBLE_EQ(waited, 3.0);
  EXPECT_THROW(kb.wait(), KeysExhausted);
  h->typeText("q");
  kb.push("p");
  kb.inject('i');
  kb.clear();
  EXPECT_EQ(kb.poll(), 0);
}

TEST_F(KeyboardTest, MouseReportsWithoutKeysUseUpTheWaitAndTheTickStillComes) {
  // A terminal whose mouse reports arrive one every 0.3 s while the program waits.
  struct Reports : Input {
    double now = 0;
    int left = 20;
    std::optional<InputEvent> read(double seconds, bool) override {
      if (seconds == 0 || left == 0) return std::nullopt;
      --left;
      now += 0.3;
      InputEvent e;
      e.kind = InputEvent::Kind::Mouse;
      e.mouse.moved = true;
      return e;
    }
  };
  auto in = std::make_shared<Reports>();
  Keyboard k{in};
  k.setTimeSource([&] { return in->now; });
  int reports = 0, ticks = 0;
  k.setMouseHandler([&](const MouseEvent&) { ++reports; });  // no key from any
  k.setTick([&] { ++ticks; }, 1.0);
  EXPECT_EQ(k.wait(2.0), 0);  // ends after 2 s of reports, not after all 20
  EXPECT_EQ(reports, 7);
  EXPECT_EQ(ticks, 1);  // the tick came while the reports kept arriving (at 1.2 s)
}

TEST_F(KeyboardTest, HotKeysAreOnlyATable) {
  int calls = 0;
  HotKeyCall seen;
  kb.setKey(key::kF1, [&](Session&, const HotKeyCall& c) {
    ++calls;
    seen = c;
  });
  h->type(key::kF1);
  EXPECT_EQ(kb.poll(), key::kF1);  // a plain read returns it and calls nothing
  EXPECT_EQ(calls, 0);
  Session s;
  EXPECT_TRUE(kb.callHotKey(s, key::kF1, HotKeyCall{"DBEDIT", 3, "X"}));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen.proc, "DBEDIT");
  EXPECT_EQ(seen.line, 3);
  kb.clearKey(key::kF1);
  EXPECT_FALSE(kb.callHotKey(s, key::kF1, {}));
}

TEST(SessionKeyboard, WaitsFlushTheScreenAndMoveTheTestClock) {
  Session s;
  auto h = std::make_shared<Headless>();
  installBackend(s, Backend{h, h});
  TestClock& clock = installTestClock(s, 2448000, 3600);
  s.screen().say(0, 0, "hello");
  EXPECT_EQ(s.keyboard().wait(2.5), 0);
  EXPECT_EQ(h->frame().cells[0].ch, 'h');
  EXPECT_EQ(clock.now().centis, 3600 * 100 + 250);
}

}  // namespace
}  // namespace virivu::runtime
