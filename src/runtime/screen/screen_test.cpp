/*
 * Checks colour parsing, the screen grid and code page 437 conversion against literal attribute
 * bytes and cell contents. The colour tests call the parser directly, while each screen test
 * builds its own Screen over a fresh Headless display, so none depends on another's cells or
 * tones. Within a test the steps build on each other: an expectation reads the grid, mode or bell
 * count that earlier calls left.
 */
#include "runtime/screen/screen.h"

#include <gtest/gtest.h>

#include "runtime/screen/color.h"
#include "runtime/screen/cp437.h"
#include "runtime/session/session.h"
#include "runtime/term/headless.h"

namespace virivu::runtime {
namespace {

// The desk's colour scheme: every setting, with its expected standard attribute in
// the bright, normal and monochrome sets (the monochrome set has only two pairs).
struct SchemeRow {
  const char* name;
  const char* bright;
  const char* normal;
  const char* mono;
  int brightStd, normalStd, monoStd;
};

const SchemeRow kScheme[] = {
    {"INVERSE", "W+/R,n/w,n/w,,n/w", "W/R,n/w,n/w,,n/w", "N/W, N/W", 0x4F, 0x47, 0x70},
    {"BINVERSE", "W+*/R,n/w,n/w,,n/w", "W*/R,n/w,n/w,,n/w", "N*/W, N/W", 0xCF, 0xC7, 0xF0},
    {"BINVERSE2", "W+*/B,n/w,n/w,,n/w", "W*/B,n/w,n/w,,n/w", "N*/W, N/W", 0x9F, 0x97, 0xF0},
    {"INVERSE1", "N/R,n/w,n/w,,n/w", "N/R,n/w,n/w,,n/w", "N/W, N/W", 0x40, 0x40, 0x70},
    {"INVERSE2", "W+/B,n/w,n/w,,n/w", "W/B,n/w,n/w,,n/w", "N/W, N/W", 0x1F, 0x17, 0x70},
    {"YELLOW", "RG+/n,n/w,n/w,,n/w", "RG/n,n/w,n/w,,n/w", "W/N, N/W", 0x0E, 0x06, 0x07},
    {"CYAN", "BG+/n,n/w,n/w,,n/w", "BG/n,n/w,n/w,,n/w", "W/N, N/W", 0x0B, 0x03, 0x07},
    {"RED", "R+/n,n/W,n/w,,n/w", "R/n,n/W,n/w,,n/w", "W/N, N/W", 0x0C, 0x04, 0x07},
    {"BLUE", "B+/n,n/w,n/w,,n/w", "B/n,n/w,n/w,,n/w", "W/N, N/W", 0x09, 0x01, 0x07},
    {"WHITE", "W+/n,n/w,n/w,,n/w", "W/n,n/w,n/w,,n/w", "W/N, N/W", 0x0F, 0x07, 0x07},
    {"RBLINK", "R+*/n,n/w,n/w,,n/w", "R*/n,n/w,n/w,,n/w", "W*/N, N/W", 0x8C, 0x84, 0x87},
    {"WBLINK", "W+*/n,n/w,n/w,,n/w", "W*/n,n/w,n/w,,n/w", "W*/N, N/W", 0x8F, 0x87, 0x87},
    {"MBLINK", "BR+*/n,n/w,n/w,,n/w", "BR*/n,n/w,n/w,,n/w", "W*/N, N/W", 0x8D, 0x85, 0x87},
    {"GBLINK", "G+*/n,n/w,n/w,,n/w", "G*/n,n/w,n/w,,n/w", "W*/N, N/W", 0x8A, 0x82, 0x87},
    {"YBLINK", "RG+*/n,n/w,n/w,,n/w", "RG*/n,n/w,n/w,,n/w", "W*/N, N/W", 0x8E, 0x86, 0x87},
    {"CBLINK", "BG+*/n,n/w,n/w,,n/w", "BG*/n,n/w,n/w,,n/w", "W*/N, N/W", 0x8B, 0x83, 0x87},
    {"GREEN", "G+/n,n/w,n/w,,n/w", "G/n,n/w,n/w,,n/w", "W/N, N/W", 0x0A, 0x02, 0x07},
    {"MAGENTA", "BR+/n,n/w,n/w,,n/w", "BR/n,n/w,n/w,,n/w", "W/N, N/W", 0x0D, 0x05, 0x07},
};

TEST(Color, EverySchemeSettingParses) {
  ColorSpec base;
  // Each slot starts with its own value, so a slot that a setting leaves alone can be told from
  // one it wrote.
  base.attr = {0x11, 0x22, 0x33, 0x44, 0x55};
  for (const SchemeRow& r : kScheme) {
    SCOPED_TRACE(r.name);
    auto b = applyColorSetting(base, r.bright);
    auto n = applyColorSetting(base, r.normal);
    auto m = applyColorSetting(base, r.mono);
    ASSERT_TRUE(b && n && m);
    EXPECT_EQ(b->attr[kStandard], r.brightStd);
    EXPECT_EQ(n->attr[kStandard], r.normalStd);
    EXPECT_EQ(m->attr[kStandard], r.monoStd);
    // n/w enhanced and unselected; the empty fourth pair keeps the background.
    EXPECT_EQ(b->attr[kEnhanced], 0x70);
    EXPECT_EQ(b->attr[kBorder], 0x70);
    EXPECT_EQ(b->attr[kBackground], 0x44);
    EXPECT_EQ(b->attr[kUnselected], 0x70);
    // The monochrome set gives only two pairs: the others stay as they were.
    EXPECT_EQ(m->attr[kEnhanced], 0x70);
    EXPECT_EQ(m->attr[kBorder], 0x33);
    EXPECT_EQ(m->attr[kUnselected], 0x55);
  }
}

TEST(Color, PairNotation) {
  // A + or * counts on either side of the slash: w/r+ brightens the foreground to give 0x4F, and
  // N/W* blinks as 0xF0. Letters combine in either order, and a missing side is black, so /B gives
  // 0x10.
  struct Case {
    const char* pair;
    int attr;
  } cases[] = {
      {"W+/R", 0x4F}, {"w/r+", 0x4F}, {"GR+/B", 0x1E}, {"RG+/B", 0x1E}, {"BG/N", 0x03},
      {"GB/N", 0x03}, {"RB/W", 0x75}, {"N/W*", 0xF0},  {"I", 0x70},     {"U/N", 0x01},
      {"X/B", 0x11},  {"15/1", 0x1F}, {"W", 0x07},     {"/B", 0x10},    {" W+ / B ", 0x1F},
  };
  for (const Case& c : cases) {
    auto a = parseColorPair(c.pair);
    ASSERT_TRUE(a) << c.pair;
    EXPECT_EQ(*a, c.attr) << c.pair;
  }
  for (const char* bad : {"Q/W", "W/R/B", "16/1", "W/K"}) EXPECT_FALSE(parseColorPair(bad)) << bad;
  // A malformed pair anywhere changes nothing.
  ColorSpec base;
  EXPECT_FALSE(applyColorSetting(base, "W/R,Z/W"));
  // 0x9F splits into 0x80 for blink, 0x10 for a blue ground and 0x0F for bright white.
  EXPECT_EQ(colorPairText(0x9F), "W+*/B");
}

TEST(Screen, WritesClipAndBoxesDraw) {
  Screen sc(std::make_shared<Headless>());
  ASSERT_TRUE(sc.setColor("W+/B"));
  sc.say(3, 76, "ABCDEFG");
  EXPECT_EQ(sc.text(3, 76, 4), "ABCD");
  EXPECT_EQ(sc.cell(3, 77).attr, 0x1F);
  EXPECT_EQ(sc.col(), 79);  // the cursor stops at the last column
  sc.put(-1, 0, "x", 7);    // off the screen: nothing, no crash
  // Columns -2 and -1 swallow x and y, so z lands in column 0: clipping on the left skips
  // characters instead of shifting the text.
  sc.put(0, -2, "xyz", 7);
  EXPECT_EQ(sc.text(0, 0, 1), "z");

  sc.box(1, 1, 4, 6, kFrameDouble, 0x1E);
  EXPECT_EQ(sc.text(1, 1, 6), "\xC9\xCD\xCD\xCD\xCD\xBB");
  EXPECT_EQ(sc.text(2, 1, 6), "\xBA    \xBA");
  EXPECT_EQ(sc.text(4, 1, 6), "\xC8\xCD\xCD\xCD\xCD\xBC");
  sc.box(10, 10, 12, 13, std::string(kFrameSingle) + "#", 0x07);
  EXPECT_EQ(sc.text(11, 10, 4), "\xB3##\xB3");
  EXPECT_EQ(cp437ToUtf8(sc.text(10, 10, 4)), "┌──┐");
}

TEST(Screen, ScrollAndSaveRestore) {
  Screen sc(std::make_shared<Headless>());
  for (int r = 0; r < 5; ++r) sc.put(r, 0, std::string(1, static_cast<char>('a' + r)), 0x07);
  std::string saved = sc.save(0, 0, 4, 1);
  EXPECT_EQ(saved.size(), 5u * 2 * 2);
  EXPECT_EQ(saved.substr(0, 4), std::string("a\x07 \x07", 4));
  // Column 0 goes from a, b, c, d, e to c, d, e and two blanks.
  sc.scroll(0, 0, 4, 0, 2);
  EXPECT_EQ(sc.text(0, 0, 1) + sc.text(2, 0, 1) + sc.text(3, 0, 1), "ce ");
  // One row down gives a blank, c, d, e and a blank.
  sc.scroll(0, 0, 4, 0, -1);
  EXPECT_EQ(sc.text(0, 0, 1) + sc.text(1, 0, 1), " c");
  // Row 4 was blank after the scrolls, so the e read there can only come from the saved bytes.
  sc.restore(0, 0, 4, 1, saved);
  EXPECT_EQ(sc.text(4, 0, 1), "e");
  // A short string restores as far as it goes; the rest stays.
  sc.put(0, 0, "zz", 0x07);
  sc.restore(0, 0, 0, 1, std::string("q\x07", 2));
  EXPECT_EQ(sc.text(0, 0, 2), "qz");
}

TEST(Screen, ModesAreCheckedAgainstTheDisplay) {
  Screen sc(std::make_shared<Headless>(43));
  EXPECT_TRUE(sc.setMode(43));
  EXPECT_EQ(sc.rows(), 43);
  EXPECT_FALSE(sc.setMode(50));  // more rows than the display has
  EXPECT_EQ(sc.rows(), 43);
  // 30 rows would fit this display; the count itself is refused, as it is not 25, 43 or 50.
  EXPECT_FALSE(sc.setMode(30));
  EXPECT_TRUE(sc.setMode(25));
  EXPECT_EQ(sc.maxRow(), 24);
}

TEST(Screen, BellRingsOncePerBurstAndCanBeSilenced) {
  auto h = std::make_shared<Headless>();
  Screen sc(h);
  sc.tone(212, 0.1);
  sc.tone(722, 0.1);
  sc.tone(1212, 0.1);
  EXPECT_EQ(h->bells(), 1);
  sc.newBurst();
  sc.tone(3434, 2);
  EXPECT_EQ(h->bells(), 2);
  sc.setBellSilenced(true);
  // Starts a new burst, so that silencing alone accounts for the bell count staying at 2.
  sc.newBurst();
  sc.tone(3434, 2);
  EXPECT_EQ(h->bells(), 2);
  // Silenced tones are recorded too: three, one and one make five.
  EXPECT_EQ(sc.tones().size(), 5u);
  EXPECT_EQ(sc.tones()[3], (Tone{3434, 2}));
}

TEST(Cp437, RoundTripsEveryByte) {
  std::string all;
  // Starts at 1, leaving the zero byte out; the other 255 must each come back as themselves.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(utf8ToCp437(cp437ToUtf8(all)), all);
  EXPECT_EQ(cp437ToUtf8("\xC4\xD2\xC4 \xBA "), "─╥─ ║ ");
  EXPECT_EQ(utf8ToCp437("\xFF"), "?");
}

}  // namespace
}  // namespace virivu::runtime
