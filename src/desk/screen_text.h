// Small screen helpers every screen of the desk shares: choosing a colour setting by
// the name of its public variable (INVERSE2, WHITE, ...), centring a text on a row
// (CENTER1), the shared "press any key" prompt (PRESSKEY), blank padding (PAD) and
// trimming. Colours are chosen through desk/vars.h (useColor) and kept for a scope by
// desk/window.h (ColorScope, Window).
#pragma once

#include <string>
#include <string_view>

#include "desk/vars.h"
#include "runtime/session/session.h"
#include "runtime/value/text.h"

namespace virivu::desk {

using runtime::Session;

// CENTER1: writes the text centred on the row (column = (80 - length) / 2, integer
// part, never below 0) in the current colour. Returns "".
std::string CENTER1(Session& s, std::string_view text, int row);

// PRESSKEY: the shared prompt text.
std::string PRESSKEY();

// PAD: the text blank-padded or cut to `length` characters.
std::string PAD(std::string_view text, int length);

// Trims blanks on both ends / on the right, as ALLTRIM and RTRIM do.
using runtime::rtrimmed;
using runtime::trimmed;

}  // namespace virivu::desk
