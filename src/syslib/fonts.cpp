/*
 * Looks up the built-in decorative fonts by number or name and switches the screen font. FFONTS
 * turns a number into a function name and calls that function through the registry, between a save
 * and a restore of the screen. The name and shape tables run in the same font order, which the
 * index arithmetic relies on.
 */
#include "syslib/fonts.h"

#include <cctype>
#include <string>

#include "runtime/expr/expr.h"
#include "runtime/expr/functions.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/value/value.h"

namespace virivu::syslib {

namespace {

// Font n is at n - 1 here but at n - 2 in kShapes, because font 1 has no shapes: font 10 is
// kNames[9] and kShapes[8]. Names must be in capitals, as the lookup raises only the caller's
// text.
constexpr const char* kNames[] = {"FLRESET",    "FLOLDENG",  "FLAVANTGRD", "FLBAUHAUS",  "FLBODONI",
                                  "FLBROADWAY", "FLSCRIPT1", "FLSCRIPT2",  "FLCALLIGRA", "FLGARAMOND",
                                  "FLLEGEND",   "FLPERCY",   "FLPARKAVE",  "FLCOMPUTER", "FLITALIC1",
                                  "FLITALIC2",  "FLDIGITAL", "FLROMANY"};

// Rendered once from outline fonts of the named styles (scripts/make_fonts.py).
constexpr std::uint8_t kShapes[17][91 * 14] = {
#include "syslib/screen_font_tables.inc"
};

}  // namespace

const std::uint8_t* decorativeFont(int font) {
  return font >= 2 && font <= 18 ? kShapes[font - 2] : nullptr;
}

const char* fontFunctionName(int font) { return font >= 1 && font <= 18 ? kNames[font - 1] : nullptr; }

const std::uint8_t* decorativeFont(std::string_view name) {
  for (int font = 2; font <= 18; ++font) {
    std::string_view n = kNames[font - 1];
    if (n.size() != name.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < n.size() && same; ++k)
      same = std::toupper(static_cast<unsigned char>(name[k])) == n[k];
    if (same) return kShapes[font - 2];
  }
  return nullptr;
}

void FFONTS(runtime::Session& s, int font) {
  runtime::Screen& scr = s.screen();
  const char* fn = fontFunctionName(font);
  if (!fn) return;
  // Saved before the font function runs, and restored even when that function is not registered.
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
