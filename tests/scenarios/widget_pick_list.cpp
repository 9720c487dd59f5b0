// The pick list and its user function, as the field lister uses it.
#include <gtest/gtest.h>

#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/session/session.h"
#include "runtime/term/screen_driver.h"
#include "runtime/ui/pick_list.h"

namespace virivu::runtime {
namespace {

struct PickFixture : ::testing::Test {
  Session s;
  ScreenDriver d{s};
  std::vector<bool> selectable;
  PickList l;
  std::vector<std::pair<int, int>> calls;  // mode, item

  PickFixture() {
    l.top = 5;
    l.left = 4;
    l.bottom = 7;  // three rows
    l.right = 20;
    l.items = {"ALL", "RECNO()", "PIN", "NAME", "PHONE"};
    selectable.assign(l.items.size(), true);
    l.selectable = &selectable;
    EXPECT_TRUE(s.screen().setColor("W/N,N/W,,,B/N"));
  }
};

TEST_F(PickFixture, WithoutUserFunction) {
  d.type({key::kDown, key::kDown, key::kEnter});
  EXPECT_EQ(pickList(s, l), 3);
  d.type({'n', key::kEnter});  // a letter moves to the next item beginning with it
  EXPECT_EQ(pickList(s, l), 4);
  d.type({key::kEsc});
  EXPECT_EQ(pickList(s, l), 0);
  d.type({key::kEnd, key::kRight});
  EXPECT_EQ(pickList(s, l), 0);
  EXPECT_EQ(d.trimmedRow(7).substr(4), "PHONE");  // the window scrolled to the last
}

TEST_F(PickFixture, ModesAndAnswers) {
  l.userFunc = [&](int mode, int item, int) {
    calls.push_back({mode, item});
    if (mode != kPickKey) return kPickContinue;
    int k = s.keyboard().lastKey();
    if (k == key::kEsc) return kPickAbort;
    if (k == key::kEnter) return kPickSelect;
    return kPickGoto;
  };
  d.type({key::kUp, key::kEnd, key::kDown, 'p', 'x', key::kEnter});
  // 'p' from the last item wraps round to PIN; 'x' finds nothing and stays.
  EXPECT_EQ(pickList(s, l), 3);
  std::vector<std::pair<int, int>> want = {
      {kPickTop, 1}, {kPickBottom, 5}, {kPickKey, 5}, {kPickKey, 3}, {kPickKey, 3}};
  EXPECT_EQ(calls, want);
}

TEST_F(PickFixture, PickedItemsBecomeUnselectableAndAreSkipped) {
  // Like the field lister: Enter picks the item and makes it unselectable; Enter on
  // an unselectable item sounds three tones; Esc ends.
  std::vector<int> picked;
  l.userFunc = [&](int mode, int item, int) {
    if (mode != kPickKey) return kPickContinue;
    int k = s.keyboard().lastKey();
    if (k == key::kEsc) return kPickAbort;
    if (k == key::kEnter) {
      if (selectable[item - 1]) {
        picked.push_back(item);
        selectable[item - 1] = false;
        selectable[0] = false;
      } else {
        for (double hz : {212.0, 722.0, 1212.0}) s.screen().tone(hz, 0.1);
      }
      return kPickGoto;
    }
    return kPickContinue;
  };
  l.initial = 3;
  l.initialRow = 2;
  d.type({key::kEnter, key::kEnter, key::kUp, key::kUp, key::kEsc});
  EXPECT_EQ(pickList(s, l), 0);
  EXPECT_EQ(picked, std::vector<int>{3});
  EXPECT_EQ(s.screen().tones().size(), 3u);
  // Up from PIN skips nothing selectable above but RECNO(); ALL is unselectable now.
  EXPECT_EQ(d.attr(5, 4), s.screen().attr(4));  // ALL in the unselected colour
}

TEST_F(PickFixture, NothingSelectableGivesModeFour) {
  selectable.assign(selectable.size(), false);
  l.userFunc = [&](int mode, int item, int) {
    calls.push_back({mode, item});
    return kPickAbort;
  };
  EXPECT_EQ(pickList(s, l), 0);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, kPickNoItem);
  l.userFunc = nullptr;
  EXPECT_EQ(pickList(s, l), 0);  // without one it ends at once
}

TEST_F(PickFixture, IdleAndHotKeys) {
  int idle = 0;
  l.userFunc = [&](int mode, int, int) {
    if (mode == kPickIdle) ++idle;
    return mode == kPickKey ? kPickAbort : kPickContinue;
  };
  HotKeyCall seen;
  s.keyboard().setKey(key::kF1, [&](Session&, const HotKeyCall& c) { seen = c; });
  int step = 0;
  d.onWait([&] {
    if (step++ == 0) d.type(key::kF1);
    else d.type(key::kEsc);
  });
  EXPECT_EQ(pickList(s, l), 0);
  EXPECT_EQ(seen.proc, "ACHOICE");
  EXPECT_EQ(idle, 2);
}

}  // namespace
}  // namespace virivu::runtime
