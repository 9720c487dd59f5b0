#include "syslib/fonts.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/expr/expr.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/term/headless.h"
#include "runtime/value/value.h"

namespace virivu::syslib {
namespace {

using namespace runtime;

// A display that draws its own character shapes, as a browser station does.
class FontDisplay : public Headless {
 public:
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

TEST(ScreenFonts, EveryDecorativeFontHasShapesForLettersAndDigits) {
  for (int font = 2; font <= 18; ++font) {
    const std::uint8_t* t = decorativeFont(font);
    ASSERT_NE(t, nullptr) << font;
    for (int code : {'A', 'Z', 'a', 'z', '0', '9'}) {
      int dots = 0;
      for (int y = 0; y < 14; ++y) dots += __builtin_popcount(t[(code - 32) * 14 + y]);
      EXPECT_GT(dots, 3) << fontFunctionName(font) << " code " << code;
    }
    for (int y = 0; y < 14; ++y) EXPECT_EQ(t[y], 0) << "the space is blank in " << fontFunctionName(font);
  }
  EXPECT_EQ(decorativeFont(1), nullptr);
  EXPECT_EQ(decorativeFont(19), nullptr);
}

TEST(ScreenFonts, TheFunctionsLoadIntoADisplayThatDrawsFontsAndAnswerFalseElsewhere) {
  FunctionRegistry r;
  addScreenFontFunctions(r);
  {
    Session s;  // headless: keeps its own font, as a terminal does
    EXPECT_FALSE(callByName(s, r, "FLOLDENG", {}).asLogical());
    EXPECT_FALSE(callByName(s, r, "FLRESET", {}).asLogical());
  }
  Session s;
  auto d = std::make_shared<FontDisplay>();
  installBackend(s, Backend{d, d});
  EXPECT_TRUE(callByName(s, r, "FLGARAMOND", {}).asLogical());
  EXPECT_TRUE(callByName(s, r, "FLROMANY", {Value::num(4)}).asLogical());
  EXPECT_FALSE(callByName(s, r, "FLBODONI", {Value::num(5)}).asLogical());  // blocks 1 to 4
  EXPECT_FALSE(callByName(s, r, "FLBODONI", {Value::num(0)}).asLogical());
  EXPECT_TRUE(callByName(s, r, "FLRESET", {}).asLogical());
  ASSERT_EQ(d->loaded.size(), 2u);
  EXPECT_EQ(d->loaded[0].first, 1);
  EXPECT_EQ(d->loaded[0].second, std::vector<std::uint8_t>(decorativeFont(10), decorativeFont(10) + 91 * 14));
  EXPECT_EQ(d->loaded[1].first, 4);
  EXPECT_EQ(d->loaded[1].second, std::vector<std::uint8_t>(decorativeFont(18), decorativeFont(18) + 91 * 14));
  EXPECT_EQ(d->resets, 1);
}

}  // namespace
}  // namespace virivu::syslib
