// EDITPIN: the full-screen edit of the current call together with its caller's PIN
// record, and the pick lists of its category and resolution fields (GETCAT1,
// GETCAT2, GETRESOL), which help the operator but never refuse a value.
#pragma once

#include <string>
#include <vector>

#include "runtime/value/value.h"

namespace virivu::runtime {
class Session;
}

namespace virivu::calls {

void EDITPIN(runtime::Session& s);

// The pick lists: `value` is the field's working-copy element; a choice from the code
// table replaces it (padded or cut to 30). Always true.
bool GETCAT1(runtime::Session& s, runtime::Value& value);
bool GETCAT2(runtime::Session& s, runtime::Value& value);
bool GETRESOL(runtime::Session& s, runtime::Value& value);

}  // namespace virivu::calls
