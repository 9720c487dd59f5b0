// The engine's seven functions as the desk's procedures call them: by name, with
// positional xBase values, returning one numeric value.
//
// Each checks the number of arguments (exactly as listed) and their types (C, N, L)
// and returns BADPARMS (-16) on any mismatch without doing anything. Numbers arrive
// as 16-bit integers (truncated toward zero, wrapped to 16 bits); strings end at
// their first zero byte. A function names the engine of the station it runs on.
//   LEXICREA(file C, bufKb N, level N, caseInsensitive L, filterMode N)
//   LEXIOPEN(file C, bufKb N, exclusive L)     LEXIADD(handle N, text C)
//   LEXISET(handle N, query C)                 LEXINEXT(handle N)
//   LEXIVERI(handle N, text C, pattern C, type N)   LEXICLOSE(handle N)
#pragma once

#include <span>

#include "fulltext/engine/lexi_engine.h"
#include "runtime/value/value.h"

namespace virivu::fulltext {

using LexiArgs = std::span<const runtime::Value>;

runtime::Value LEXICREA(LexiEngine& e, LexiArgs args);
runtime::Value LEXIOPEN(LexiEngine& e, LexiArgs args);
runtime::Value LEXIADD(LexiEngine& e, LexiArgs args);
runtime::Value LEXISET(LexiEngine& e, LexiArgs args);
runtime::Value LEXINEXT(LexiEngine& e, LexiArgs args);
runtime::Value LEXIVERI(LexiEngine& e, LexiArgs args);
runtime::Value LEXICLOSE(LexiEngine& e, LexiArgs args);

// A number as the engine receives it: truncated toward zero, wrapped to 16 bits.
int lexiInt16(double d);

}  // namespace virivu::fulltext
