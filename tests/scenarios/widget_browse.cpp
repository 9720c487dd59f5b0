// The table browser under its user-function protocol, on a headless screen.
#include <gtest/gtest.h>

#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/cp437.h"
#include "runtime/session/session.h"
#include "runtime/term/screen_driver.h"
#include "runtime/ui/browse.h"
#include "runtime/ui/memo_edit.h"

namespace virivu::runtime {
namespace {

struct Call {
  int mode;
  int column;
  int key;
};

struct BrowseFixture : ::testing::Test {
  Session s;
  ScreenDriver d{s};
  VectorSource src{{{"11111111111", "ST1", "CAT ONE"},
                    {"22222222222", "ST2", "CAT TWO"},
                    {"33333333333", "ST3", "CAT THREE"},
                    {"44444444444", "ST4", "CAT FOUR"}}};
  Browse b;
  std::vector<Call> calls;

  BrowseFixture() {
    b.top = 1;
    b.left = 1;
    b.bottom = 5;  // headings, separator, three rows
    b.right = 78;
    b.columns = {{"PIN", 11}, {"STATION", 7}, {"CATEGORY", 10}};
    EXPECT_TRUE(s.screen().setColor("W/N,N/W"));
  }
  // A user function that records its calls and answers from a script by key.
  void answer(const std::function<int(int mode, int col)>& f) {
    b.userFunc = [this, f](int mode, int col) {
      calls.push_back({mode, col, s.keyboard().lastKey()});
      return f(mode, col);
    };
  }
};

TEST_F(BrowseFixture, DrawsHeadingsSeparatorsAndTheHighlightedCell) {
  b.footSep = "\xC4\xD0\xC4";
  b.bottom = 6;
  d.type(key::kEsc);
  browse(s, src, b);
  EXPECT_EQ(d.row(1).substr(0, 35),
            std::string(" ") + "PIN        " + "   " + "STATION" + "   " + "CATEGORY  ");
  // The separators line up: ╥ over each ║.
  EXPECT_EQ(cp437ToUtf8(d.row(2).substr(1, 34)), "────────────╥─────────╥───────────");
  EXPECT_EQ(cp437ToUtf8(d.row(3).substr(1, 34)), "11111111111 ║ ST1     ║ CAT ONE   ");
  EXPECT_EQ(cp437ToUtf8(d.row(6).substr(1, 24)), "────────────╨─────────╨─");
  EXPECT_EQ(d.attr(3, 1), 0x70);   // current cell in the enhanced colour
  EXPECT_EQ(d.attr(3, 15), 0x07);  // the next column in the standard colour
  EXPECT_EQ(d.attr(4, 1), 0x07);
}

TEST_F(BrowseFixture, EveryModeReachesTheUserFunction) {
  answer([](int mode, int) { return mode == kBrowseKey ? kBrowseEnd : kBrowseGoOn; });
  // Up at the first row, Down three times to the last row, once more past it, then
  // Right (column 2) and a key the browser does not know.
  d.type({key::kUp, key::kDown, key::kDown, key::kDown, key::kDown, key::kRight, key::kF2});
  browse(s, src, b);
  // Every key was typed ahead, so idle never comes: only the three events.
  std::vector<std::pair<int, int>> seen;
  for (const Call& c : calls) seen.push_back({c.mode, c.column});
  EXPECT_EQ(seen,
            (std::vector<std::pair<int, int>>{{kBrowseTop, 1}, {kBrowseBottom, 1}, {kBrowseKey, 2}}));
  EXPECT_EQ(calls.back().key, key::kF2);
  EXPECT_EQ(src.position(), 3);
  EXPECT_EQ(b.column, 2);
}

TEST_F(BrowseFixture, IdleIsCalledWhenNoKeyWaits) {
  int idle = 0;
  answer([&](int mode, int) {
    if (mode == kBrowseIdle) ++idle;
    return mode == kBrowseKey ? kBrowseEnd : kBrowseGoOn;
  });
  const int script[] = {key::kDown, key::kDown, key::kEsc};
  int i = 0;
  d.onWait([&] {
    if (i < 3) d.type(script[i++]);
  });
  browse(s, src, b);
  EXPECT_EQ(idle, 3);  // at the start and after each Down
  EXPECT_EQ(calls.back().key, key::kEsc);
}

TEST_F(BrowseFixture, EmptySourceGivesModeThree) {
  VectorSource none{{}};
  answer([](int mode, int) { return mode == kBrowseKey ? kBrowseEnd : kBrowseGoOn; });
  d.type({key::kDown, 'x'});
  browse(s, none, b);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].mode, kBrowseEmpty);
  EXPECT_EQ(calls[1].mode, kBrowseEmpty);  // Down moves nothing
  EXPECT_EQ(calls[2].mode, kBrowseKey);
}

TEST_F(BrowseFixture, AnswerTwoRepaintsAndAnswerOneLeavesTheWindowAlone) {
  answer([this](int mode, int) {
    if (mode != kBrowseKey) return kBrowseGoOn;
    int k = s.keyboard().lastKey();
    if (k == key::kEsc) return kBrowseEnd;
    // The user function changes the row and draws over the window.
    src.rows()[0][2] = "CHANGED";
    s.screen().put(3, 1, "XXXXXXXXXXX", 0x07);
    return k == 'r' ? kBrowseRepaint : kBrowseGoOn;
  });
  int step = 0;
  d.onWait([&] {
    if (step == 0) {
      d.type('1');
    } else if (step == 1) {
      EXPECT_EQ(d.row(3).substr(1, 11), "XXXXXXXXXXX");  // answer 1: not redrawn
      d.type('r');
    } else if (step == 2) {
      EXPECT_EQ(d.row(3).substr(1, 11), "11111111111");  // answer 2: every row again
      EXPECT_EQ(d.row(3).substr(25, 7), "CHANGED");
      d.type(key::kEsc);
    }
    ++step;
  });
  browse(s, src, b);
  EXPECT_EQ(calls.back().key, key::kEsc);
}

TEST_F(BrowseFixture, PagesTopBottomAndColumnsMove) {
  b.bottom = 4;  // two rows in the window
  answer([this](int mode, int) {
    return mode == kBrowseKey && s.keyboard().lastKey() == key::kEsc ? kBrowseEnd : kBrowseGoOn;
  });
  int step = 0;
  d.onWait([&] {
    switch (step++) {
      case 0: d.type(key::kPgDn); break;
      case 1:
        EXPECT_EQ(src.position(), 2);
        EXPECT_EQ(d.row(3).substr(1, 1), "3");  // the window moved a page
        d.type(key::kCtrlPgDn);
        break;
      case 2:
        EXPECT_EQ(src.position(), 3);
        EXPECT_EQ(d.row(4).substr(1, 1), "4");
        EXPECT_EQ(d.attr(4, 1), 0x70);
        d.type(key::kCtrlPgUp);
        break;
      case 3:
        EXPECT_EQ(src.position(), 0);
        d.type(key::kCtrlEnd);
        break;
      case 4:
        EXPECT_EQ(d.attr(3, 25), 0x70);  // the third column is current
        d.type(key::kEsc);
        break;
    }
  });
  browse(s, src, b);
  EXPECT_EQ(b.column, 3);
}

TEST_F(BrowseFixture, WithoutUserFunctionEnterEnds) {
  d.type({key::kDown, key::kEnter});
  browse(s, src, b);
  EXPECT_EQ(src.position(), 1);
  EXPECT_EQ(s.keyboard().lastKey(), key::kEnter);
}

TEST_F(BrowseFixture, HotKeysAreCalledAsDbedit) {
  HotKeyCall seen;
  s.keyboard().setKey(key::kF1, [&](Session&, const HotKeyCall& c) { seen = c; });
  d.type({key::kF1, key::kEsc});
  browse(s, src, b);
  EXPECT_EQ(seen.proc, "DBEDIT");
}

// A help key inside a browse: the procedure saves the screen, edits a note in a
// window and puts the screen back; the browse goes on where it was.
TEST_F(BrowseFixture, HotKeyWindowInsideABrowseRestoresTheScreen) {
  std::string note;
  s.keyboard().setKey(key::kF1, [&](Session& s, const HotKeyCall& c) {
    Screen& sc = s.screen();
    std::string saved = sc.save(1, 0, 24, 79);
    sc.box(10, 0, 20, 79, kFrameSingle, 0x1F);
    sc.put(10, 30, "[ HELP " + c.proc + " ]", 0x1F);
    MemoEdit e;
    e.top = 11;
    e.left = 1;
    e.bottom = 19;
    e.right = 78;
    note = memoEdit(s, "", e).text;
    sc.restore(1, 0, 24, 79, saved);
  });
  d.start([this](Session& s) { browse(s, src, b); });
  ASSERT_TRUE(d.waitUntilWaiting());
  d.type(key::kDown);
  ASSERT_TRUE(d.waitUntilWaiting());
  std::string before = d.row(4);
  d.type(key::kF1);
  ASSERT_TRUE(d.waitUntilWaiting());
  EXPECT_EQ(d.find("[ HELP DBEDIT ]").first, 10);
  d.typeText("call back");
  d.type(key::kCtrlW);
  ASSERT_TRUE(d.waitUntilWaiting());
  EXPECT_EQ(d.find("[ HELP").first, -1);
  EXPECT_EQ(d.row(4), before);
  EXPECT_EQ(d.attr(4, 1), 0x70);  // still on the second row
  d.type(key::kEsc);
  EXPECT_FALSE(d.waitUntilWaiting());
  d.finish();
  EXPECT_EQ(note, "call back");
  EXPECT_EQ(src.position(), 1);
}

TEST_F(BrowseFixture, WideColumnsPanIntoView) {
  b.right = 30;
  b.columns = {{"PIN", 11}, {"STATION", 7}, {"CATEGORY", 10}, {"MORE", 12}};
  d.type({key::kCtrlEnd, key::kEsc});
  browse(s, src, b);
  EXPECT_EQ(b.column, 4);
  // The last column is now in the window.
  EXPECT_NE(d.row(1).find("MORE"), std::string::npos);
  EXPECT_EQ(d.row(1).find("PIN "), std::string::npos);
}

}  // namespace
}  // namespace virivu::runtime
