/*
 * Checks that Window, ColorScope and CursorScope put the screen state back both when their block
 * ends normally and when an exception unwinds it.
 */
#include "desk/window.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/term/screen_driver.h"

namespace virivu::desk {
namespace {

TEST(Window, RectangleAndColourComeBackOnEveryWayOut) {
  runtime::Session s;
  runtime::ScreenDriver d(s);
  runtime::Screen& sc = s.screen();
  ASSERT_TRUE(sc.setColor("W/N").ok());
  // Row 10, columns 20 to 29 lie inside the window opened below, so its clear wipes this text and
  // only a restore brings it back.
  sc.say(10, 20, "underneath");
  // The whole screen is compared, so a change left outside the window's rectangle fails the test
  // too.
  const std::string before = sc.saveAll();
  const std::uint8_t attr = sc.attr();

  for (bool viaThrow : {false, true}) {
    try {
      Window w(s, 9, 15, 12, 40);
      w.color("W+/R");
      sc.clear(9, 15, 12, 40);
      sc.say(10, 16, "a message box");
      // Without these two checks, a window that drew nothing would pass the comparisons after the
      // scope.
      EXPECT_NE(sc.saveAll(), before);
      EXPECT_NE(sc.attr(), attr);
      if (viaThrow) throw std::runtime_error("break");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(sc.saveAll(), before) << (viaThrow ? "after a throw" : "after a return");
    EXPECT_EQ(sc.attr(), attr);
  }

  {
    Window w(s, Window::ColourOnly{});
    w.color("N/W");
    // This text must survive the scope, since a colour-only window has no rectangle to put back.
    sc.say(0, 0, "kept");
  }
  EXPECT_EQ(sc.text(0, 0, 4), "kept");
  EXPECT_EQ(sc.attr(), attr);

  for (bool viaThrow : {false, true}) {
    try {
      ColorScope c(s, "W+/R");
      EXPECT_NE(sc.attr(), attr);
      // The second colour must not replace the one to be given back, which is the colour found at
      // construction.
      c.set("N/W");
      if (viaThrow) throw std::runtime_error("break");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(sc.attr(), attr) << (viaThrow ? "colour scope after a throw"
                                            : "colour scope after a return");
  }
}

TEST(Window, CursorShapeComesBackOnEveryWayOut) {
  runtime::Session s;
  runtime::ScreenDriver d(s);
  runtime::Screen& sc = s.screen();
  // None differs from both shapes used inside the scope, so a wrong restore to either would show.
  sc.setCursorShape(runtime::CursorShape::None);
  for (bool viaThrow : {false, true}) {
    try {
      CursorScope c(s, runtime::CursorShape::Underline);
      EXPECT_EQ(sc.cursorShape(), runtime::CursorShape::Underline);
      sc.setCursorShape(runtime::CursorShape::Block);  // changed again inside the scope
      if (viaThrow) throw std::runtime_error("break");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(sc.cursorShape(), runtime::CursorShape::None)
        << (viaThrow ? "after a throw" : "after a return");
  }
}

}  // namespace
}  // namespace virivu::desk
