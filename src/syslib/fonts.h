// FFONTS(n): screen font n (1 = the terminal's own font: the screen is cleared with
// its contents saved before and restored after; 2 to 18 the decorative fonts, loaded
// through the screen-font functions when they are registered; other numbers nothing).
#pragma once

namespace virivu::runtime {
class Session;
}

namespace virivu::syslib {

void FFONTS(runtime::Session& s, int font);

}  // namespace virivu::syslib
