// The row-24 message line and the tone, the desk's standard notice display.
//
// LINE24(message, colour, seconds) clears row 24, writes the first 79 characters of
// the message at column 0 in the colour (a colour variable's name or a setting;
// RBLINK by default), sounds 3434 Hz for 2 ticks, waits for a key or the seconds
// (3 by default; 0 waits for a key without limit), clears row 24 again in WHITE and
// gives the caller's colour back. The waiting key is consumed, as INKEY() does.
// TTONE(hz, ticks) sounds a tone of ticks in 1/18-second units.
#pragma once

#include <optional>
#include <string_view>

namespace virivu::runtime {
class Session;
}

namespace virivu::desk {

using runtime::Session;

bool LINE24(Session& s, std::string_view message, std::string_view color = "RBLINK", double seconds = 3);
void TTONE(Session& s, double hz, double ticks);

// Waits up to `seconds` for a key (0: without limit), as INKEY(n) does; 0 when none.
int inkey(Session& s, double seconds);

// Clears row 24 in the current colour.
void clearRow24(Session& s);
// Clears row 24 and writes the text at column 0 in the current colour.
void say24(Session& s, std::string_view text);

}  // namespace virivu::desk
