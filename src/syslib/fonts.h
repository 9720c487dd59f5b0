// Screen fonts: the font setting and the decorative fonts' shapes.
//
// FFONTS(n): screen font n (1 = the display's own font: the screen is cleared with
// its contents saved before and restored after; 2 to 18 the decorative fonts, loaded
// through the screen-font functions when they are registered; other numbers nothing).
// The font functions themselves (FLRESET, FLOLDENG ... FLROMANY) are the machine
// functions of sysinfo.h; they load these shapes into a display that draws its own
// (a browser station) and answer false on a terminal.
#pragma once

#include <cstdint>
#include <string_view>

namespace virivu::runtime {
class Session;
}

namespace virivu::syslib {

void FFONTS(runtime::Session& s, int font);

// The shapes of decorative font n (2 to 18), 91 x 14 bytes (codes 32 to 122, one
// byte a line, the leftmost dot in the top bit); null for other numbers.
const std::uint8_t* decorativeFont(int font);
// The same by the loader's name (FLOLDENG ... FLROMANY, any case); null otherwise.
const std::uint8_t* decorativeFont(std::string_view name);
// The loader name of font n (1 FLRESET, 2 FLOLDENG ... 18 FLROMANY); null otherwise.
const char* fontFunctionName(int font);

}  // namespace virivu::syslib
