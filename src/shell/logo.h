// LOGO: the start-up splash, three pages scrolled into a double box at rows 4-21.
#pragma once

namespace virivu::runtime {
class Session;
}

namespace virivu::shell {

void LOGO(runtime::Session& s);

}  // namespace virivu::shell
