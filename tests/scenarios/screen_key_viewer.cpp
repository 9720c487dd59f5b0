// The key-code viewer of "virivu --keys", on a headless screen.
#include <gtest/gtest.h>

#include "runtime/keys/key_codes.h"
#include "runtime/session/session.h"
#include "runtime/term/screen_driver.h"
#include "runtime/ui/key_viewer.h"

namespace virivu::runtime {
namespace {

// A row of the viewer's list without the frame and the blanks after the text.
std::string item(const ScreenDriver& d, int row) {
  std::string t = d.row(row).substr(1, 78);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

TEST(KeyViewer, ShowsEachCodeAndEndsOnTheSecondEscInARow) {
  Session s;
  ScreenDriver d(s);
  MouseEvent m;
  m.row = 3;
  m.col = 7;
  m.buttons = 1;
  m.pressed = true;
  d.type({key::kF2, key::kEsc, 'a', key::alt('n')});
  d.headless().typeMouse(m);
  d.type({key::kEsc, key::kEsc});
  keyViewer(s);  // the Esc before 'a' does not count: it ends on the sixth key
  // The mouse report is handled when it arrives (as the mouse layer will inject its
  // key then), so it is listed before the keys still waiting to be read.
  EXPECT_EQ(item(d, 3), "   mouse: row 3, column 7, buttons 1, pressed");
  EXPECT_EQ(item(d, 4), " Key 1: code -1  F2");
  EXPECT_EQ(item(d, 5), " Key 2: code 27  Esc");
  EXPECT_EQ(item(d, 7), " Key 4: code 305  Alt-N");
  EXPECT_EQ(item(d, 9), " Key 6: code 27  Esc");
}

TEST(KeyViewer, ScrollsWhenTheListIsFull) {
  Session s;
  ScreenDriver d(s);
  for (int i = 0; i < 25; ++i) d.type('x');
  d.type({key::kEsc, key::kEsc});
  keyViewer(s);
  EXPECT_EQ(item(d, 22), " Key 27: code 27  Esc");
  EXPECT_EQ(item(d, 3), " Key 8: code 120  'x'");
}

}  // namespace
}  // namespace virivu::runtime
