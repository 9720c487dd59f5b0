// Verification of a search candidate against its real text (the engine's LEXIVERI).
//
// Both strings end at their first zero byte and are compared after the handle's
// character preparation (folding, then the filter). An empty pattern or text never
// satisfies a test. Types: 1 the text begins with the pattern, 2 it ends with it,
// 3 every space- or tab-separated word of the pattern occurs somewhere in the text,
// 4 the pattern occurs anywhere; any other type gives 0.
#pragma once

#include <string_view>

#include "fulltext/engine/lexi_format.h"

namespace virivu::fulltext {

// 1 when the text satisfies the pattern under `type`, else 0.
int verifyText(const CharPrep& prep, std::string_view text, std::string_view pattern,
               int type);

}  // namespace virivu::fulltext
