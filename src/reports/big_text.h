// Words in large block characters (the headings of the reports, printer and viewer
// screens): five rows, each letter four columns and a gap.
#pragma once

#include <string_view>

#include "runtime/session/session.h"

namespace virivu::reports {

// Draws the word (letters A-Z and blanks) from `row`, `col` in the current colour.
void bigText(runtime::Session& s, int row, int col, std::string_view word);
// Its width on the screen.
int bigTextWidth(std::string_view word);

}  // namespace virivu::reports
