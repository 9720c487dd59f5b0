#include "syslib/fonts.h"

#include <cmath>
#include <string>

#include "runtime/expr/expr.h"
#include "runtime/expr/functions.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/value/value.h"

namespace virivu::syslib {

namespace {

constexpr const char* kNames[] = {"FLRESET",    "FLOLDENG",  "FLAVANTGRD", "FLBAUHAUS",
                                  "FLBODONI",   "FLBROADWAY", "FLSCRIPT1", "FLSCRIPT2",
                                  "FLCALLIGRA", "FLGARAMOND", "FLLEGEND",  "FLPERCY",
                                  "FLPARKAVE",  "FLCOMPUTER", "FLITALIC1", "FLITALIC2",
                                  "FLDIGITAL",  "FLROMANY"};

// Rendered once from outline fonts of the named styles (scripts/make_fonts.py).
constexpr std::uint8_t kShapes[kDecorativeFonts][91 * 14] = {
#include "syslib/screen_font_tables.inc"
};

}  // namespace

const std::uint8_t* decorativeFont(int font) {
  return font >= 2 && font <= 18 ? kShapes[font - 2] : nullptr;
}

const char* fontFunctionName(int font) { return font >= 1 && font <= 18 ? kNames[font - 1] : nullptr; }

bool FLRESET(runtime::Session& s) { return s.screen().display().resetFont(); }

bool loadDecorativeFont(runtime::Session& s, int font, int block) {
  const std::uint8_t* shapes = decorativeFont(font);
  if (!shapes || block < 1 || block > 4) return false;
  return s.screen().display().loadFont(block, shapes);
}

void addScreenFontFunctions(runtime::FunctionRegistry& r) {
  r.add("FLRESET", [](runtime::Call& c, runtime::Value& out) {
    out.setLogical(FLRESET(c.session()));
    return true;
  });
  for (int font = 2; font <= 18; ++font) {
    r.add(kNames[font - 1], [font](runtime::Call& c, runtime::Value& out) {
      // The block defaults to 1; an argument that is not a number counts as missing.
      int block = c.count() > 0 && c.arg(0).isNum() ? static_cast<int>(std::trunc(c.arg(0).asNum())) : 1;
      out.setLogical(loadDecorativeFont(c.session(), font, block));
      return true;
    });
  }
}

void FFONTS(runtime::Session& s, int font) {
  runtime::Screen& scr = s.screen();
  const char* fn = fontFunctionName(font);
  if (!fn) return;
  std::string saved = scr.saveAll();
  const runtime::FunctionRegistry::Entry* e = runtime::functions().find(fn);
  if (e) {
    runtime::Call call(s, {}, fn);
    runtime::Value ignored;
    e->fn(call, ignored);
  }
  if (font == 1) scr.clearAll();
  scr.restoreAll(saved);
}

}  // namespace virivu::syslib
