// Screen fonts.
//
// FFONTS(n): screen font n (1 = the display's own font: the screen is cleared with
// its contents saved before and restored after; 2 to 18 the decorative fonts, loaded
// through the screen-font functions when they are registered; other numbers nothing).
//
// The font functions, callable by name (addScreenFontFunctions): FLRESET() gives the
// display its own font back; FLOLDENG, FLAVANTGRD, ... FLROMANY([block]) each load
// their decorative font (91 shapes for codes 32 to 122, 14 lines of 8 dots) into
// character-generator block 1 to 4 (1 when missing). Each answers true when the
// display took it: a browser station draws its own shapes and does; a terminal keeps
// its font and answers false, as an adapter without loadable fonts does.
#pragma once

#include <cstdint>

namespace virivu::runtime {
class Session;
class FunctionRegistry;
}

namespace virivu::syslib {

void FFONTS(runtime::Session& s, int font);

inline constexpr int kDecorativeFonts = 17;
// The shapes of decorative font n (2 to 18), 91 x 14 bytes; null for other numbers.
const std::uint8_t* decorativeFont(int font);
// The loader name of font n (1 FLRESET, 2 FLOLDENG ... 18 FLROMANY); null otherwise.
const char* fontFunctionName(int font);

bool FLRESET(runtime::Session& s);
bool loadDecorativeFont(runtime::Session& s, int font, int block = 1);

void addScreenFontFunctions(runtime::FunctionRegistry& r);

}  // namespace virivu::syslib
