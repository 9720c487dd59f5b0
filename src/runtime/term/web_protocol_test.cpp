/*
 * Checks the encoders against the decoders, mostly by round trip. A page grid that is changed only
 * through messages must keep up with a randomly edited screen, and hand-made bad input must be
 * refused. Sizes and single bytes are also compared with fixed values, since a round trip alone
 * would miss an error made alike on both sides.
 */
#include "runtime/term/web_protocol.h"

#include <gtest/gtest.h>

#include <random>

namespace virivu::runtime::web {
namespace {

// Leaves cols at its default, so two blank frames differ in size only by their rows.
ScreenFrame blank(int rows) {
  ScreenFrame f;
  f.rows = rows;
  f.cells.assign(static_cast<std::size_t>(rows) * 80, Cell{' ', 0x07});
  return f;
}

TEST(WebProtocol, FramesCarryExactlyTheChangesAndRebuildTheScreen) {
  std::mt19937 rng(7);
  ScreenFrame page;  // what the page holds
  ScreenFrame shown = blank(25);
  // With no previous frame the whole screen is sent, which gives the page its size; the partial
  // frames in the loop need that.
  ASSERT_TRUE(applyFrame(encodeFrame(nullptr, shown), page));
  for (int round = 0; round < 200; ++round) {
    ScreenFrame next = shown;
    // The same cell may be picked twice or given its old value, so the real number of changes is
    // counted afterwards in differ.
    int changes = static_cast<int>(rng() % 40);
    for (int k = 0; k < changes; ++k) {
      auto i = rng() % next.cells.size();
      next.cells[i] = Cell{static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
    }
    next.cursor =
        CursorState{static_cast<int>(rng() % 25), static_cast<int>(rng() % 80), CursorShape::Block};
    std::string msg = encodeFrame(&shown, next);
    int carried = 0;
    ASSERT_TRUE(applyFrame(msg, page, &carried));
    ASSERT_EQ(page.cells, next.cells) << "round " << round;
    EXPECT_EQ(page.cursor, next.cursor);
    int differ = 0;
    for (std::size_t i = 0; i < next.cells.size(); ++i) differ += !(shown.cells[i] == next.cells[i]);
    // Runs join over gaps of at most two cells, so at most two cells are carried for
    // each change beyond the changes themselves.
    EXPECT_GE(carried, differ);
    // Changes at cells 5 and 8 alone carry 4 cells, exactly this limit: 2 + 2 * 1. The max keeps
    // the limit at 0 when only the cursor moved.
    EXPECT_LE(carried, differ + 2 * std::max(0, differ - 1));
    shown = next;
  }
}

TEST(WebProtocol, NothingChangedSendsNothingAndAModeChangeSendsTheWholeScreen) {
  ScreenFrame a = blank(25);
  EXPECT_TRUE(encodeFrame(&a, a).empty());
  ScreenFrame b = blank(50);
  std::string msg = encodeFrame(&a, b);
  ASSERT_GE(msg.size(), 6u);
  EXPECT_EQ(msg[1], 50);
  EXPECT_EQ(msg[5] & 1, 1);
  ScreenFrame page = blank(25);
  int carried = 0;
  ASSERT_TRUE(applyFrame(msg, page, &carried));
  EXPECT_EQ(page.rows, 50);
  EXPECT_EQ(carried, 50 * 80);
  // A partial frame for another size is refused.
  ScreenFrame c = blank(25);
  c.cells[3].ch = 'x';
  // a and c have the same size, so this message lacks the whole-screen flag, while the page now
  // has 50 rows.
  EXPECT_FALSE(applyFrame(encodeFrame(&a, c), page));
}

TEST(WebProtocol, OnlyWellFormedKeysAndMouseEventsAreInput) {
  // The lowest code accepted, and a negative one, so the sign has to survive the four bytes.
  auto key = decodeInput(encodeKey(-47));
  ASSERT_TRUE(key);
  EXPECT_EQ(key->key, -47);
  EXPECT_EQ(decodeInput(encodeKey(305))->key, 305);
  EXPECT_EQ(decodeInput(encodeKey(28))->key, 28);
  // The last cell of the largest screen, with two buttons held and both flags set.
  MouseEvent m{49, 79, 5, true, true};
  auto ev = decodeInput(encodeMouse(m));
  ASSERT_TRUE(ev);
  EXPECT_EQ(ev->kind, InputEvent::Kind::Mouse);
  EXPECT_EQ(ev->mouse.row, 49);
  EXPECT_EQ(ev->mouse.col, 79);
  EXPECT_EQ(ev->mouse.buttons, 5);
  EXPECT_TRUE(ev->mouse.pressed && ev->mouse.moved);
  // The raw messages give their length because a zero byte would otherwise end the string early.
  // "hello" has the right length, so it is its first byte that gets it refused.
  const std::string bad[] = {
      "",            // empty
      encodeKey(0),  // no key
      encodeKey(-48),
      encodeKey(512),                          // outside the key codes
      encodeKey(13) + "x",                     // too long
      encodeKey(13).substr(0, 4),              // too short
      std::string("\x12\x32\x00\x00\x00", 5),  // row 50
      std::string("\x12\x00\x50\x00\x00", 5),  // column 80
      std::string("\x12\x00\x00\x08\x00", 5),  // unknown button
      std::string("\x12\x00\x00\x00\x04", 5),  // unknown flag
      std::string("\x01\x19\x00\x00\x00", 5),  // a station's message
      "hello",
  };
  for (const std::string& b : bad) EXPECT_FALSE(decodeInput(b)) << testing::PrintToString(b);
}

TEST(WebProtocol, TonesAndFontsAsTheyAreSent) {
  std::string t = encodeTone(2323, 1);
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(static_cast<unsigned char>(t[1]) | (static_cast<unsigned char>(t[2]) << 8), 2323);
  // 1000 / 18.2 is 54.9 ms, rounded to 55.
  EXPECT_EQ(static_cast<unsigned char>(t[3]) | (static_cast<unsigned char>(t[4]) << 8), 55);  // 1 tick
  std::uint8_t shapes[kFontShapes] = {};
  // A mark in the last byte shows that the shapes are copied to their end, past all the zeros.
  shapes[kFontShapes - 1] = 0x81;
  std::string f = encodeFont(1, shapes);
  ASSERT_EQ(f.size(), 2 + kFontShapes);
  EXPECT_EQ(static_cast<unsigned char>(f.back()), 0x81);
  EXPECT_EQ(encodeFont(0, nullptr), std::string("\x04\x00", 2));
}

}  // namespace
}  // namespace virivu::runtime::web
