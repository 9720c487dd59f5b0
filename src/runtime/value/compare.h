// Comparison of values as the xBase operators do it.
//
// Text "=" (and <, <=, >, >=, != with it) under SET EXACT OFF: the right-hand text
// decides the length, so the comparison succeeds when the right side is a prefix
// of the left ("ABCD" = "AB" is true, "AB" = "ABCD" false, anything = "" true).
// Under SET EXACT ON trailing blanks do not count ("AB " = "AB"). "==" compares the
// bytes exactly, trailing blanks included. Bytes compare unsigned (code page 437).
#pragma once

#include <string_view>

#include "runtime/value/value.h"

namespace virivu::runtime {

// -1, 0, 1 under the "=" rules above.
int compareText(std::string_view a, std::string_view b, bool exact);
// The "==" test.
inline bool exactlyEqual(std::string_view a, std::string_view b) { return a == b; }

// Orders two values of the same type (text by the "=" rules). 'ok' is false for
// operands that cannot be compared (different types, arrays, blocks).
int compareValues(const Value& a, const Value& b, bool exact, bool& ok);
// The "==" test for any two values: NIL == NIL, text byte for byte, arrays by identity.
bool exactEquals(const Value& a, const Value& b, bool& ok);

}  // namespace virivu::runtime
