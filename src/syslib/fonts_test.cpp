#include "syslib/fonts.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/expr/expr.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/term/headless.h"
#include "runtime/value/value.h"
#include "syslib/sysinfo.h"

namespace virivu::syslib {
namespace {

using namespace runtime;

// A display that draws its own character shapes, as a browser station does.
class FontDisplay : public Headless {
 public:
  bool drawsFonts() const override { return true; }
  bool loadFont(int block, const std::uint8_t* shapes) override {
    loaded.push_back({block, std::vector<std::uint8_t>(shapes, shapes + 91 * 14)});
    return true;
  }
  bool resetFont() override {
    ++resets;
    return true;
  }
  std::vector<std::pair<int, std::vector<std::uint8_t>>> loaded;
  int resets = 0;
};

Value callByName(Session& s, FunctionRegistry& r, const char* name, std::vector<Value> args) {
  const FunctionRegistry::Entry* e = r.find(name);
  EXPECT_NE(e, nullptr) << name;
  Value out;
  if (!e) return out;
  Call c(s, args, name);
  e->fn(c, out);
  return out;
}

std::vector<std::uint8_t> shapesOf(int font) {
  return std::vector<std::uint8_t>(decorativeFont(font), decorativeFont(font) + 91 * 14);
}

TEST(ScreenFonts, EveryDecorativeFontHasShapesForLettersAndDigits) {
  for (int font = 2; font <= 18; ++font) {
    const std::uint8_t* t = decorativeFont(font);
    ASSERT_NE(t, nullptr) << font;
    EXPECT_EQ(decorativeFont(fontFunctionName(font)), t);
    for (unsigned char code : {'A', 'Z', 'a', 'z', '0', '9'}) {
      int dots = 0;
      for (int y = 0; y < 14; ++y) dots += __builtin_popcount(t[(code - 32) * 14 + y]);
      EXPECT_GT(dots, 3) << fontFunctionName(font) << " code " << static_cast<int>(code);
    }
    for (int y = 0; y < 14; ++y)
      EXPECT_EQ(t[y], 0) << "the space is blank in " << fontFunctionName(font);
  }
  EXPECT_EQ(decorativeFont(1), nullptr);
  EXPECT_EQ(decorativeFont(19), nullptr);
  EXPECT_EQ(decorativeFont("flgaramond"), decorativeFont(10));
  EXPECT_EQ(decorativeFont("FLRESET"), nullptr);
}

// On a display that draws its own shapes the font functions load them and the display
// code is a VGA's, so the supervisor's font list is offered; the headless display,
// like a terminal, stays a colour adapter without fonts (sysinfo's own tests).
TEST(ScreenFonts, ADisplayThatDrawsFontsIsAVgaAndTakesTheDecorativeFonts) {
  FunctionRegistry r;
  addSystemFunctions(r);
  Session s;
  auto d = std::make_shared<FontDisplay>();
  installBackend(s, Backend{d, d});
  EXPECT_EQ(MONTYPE(s), 8);
  EXPECT_TRUE(callByName(s, r, "FLGARAMOND", {}).asLogical());
  EXPECT_TRUE(callByName(s, r, "FLROMANY", {Value::num(4)}).asLogical());
  EXPECT_FALSE(callByName(s, r, "FLBODONI", {Value::num(5)}).asLogical());  // blocks 1 to 4
  EXPECT_FALSE(callByName(s, r, "FLBODONI", {Value::num(0)}).asLogical());
  EXPECT_TRUE(callByName(s, r, "FLRESET", {}).asLogical());
  ASSERT_EQ(d->loaded.size(), 2u);
  EXPECT_EQ(d->loaded[0].first, 1);
  EXPECT_EQ(d->loaded[0].second, shapesOf(10));
  EXPECT_EQ(d->loaded[1].first, 4);
  EXPECT_EQ(d->loaded[1].second, shapesOf(18));
  EXPECT_EQ(d->resets, 1);
}

}  // namespace
}  // namespace virivu::syslib
