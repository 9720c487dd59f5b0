// The runtime's own functions of the expression language (internal to runtime/expr).
#pragma once

#include "runtime/expr/expr.h"

namespace virivu::runtime::expr_detail {

void addTextFunctions(FunctionRegistry& r);     // functions_text.cpp
void addNumDateFunctions(FunctionRegistry& r);  // functions_num.cpp

inline void addBuiltins(FunctionRegistry& r) {
  addTextFunctions(r);
  addNumDateFunctions(r);
}

// Argument checks shared by the function units: each fails the call with an
// argument error (gen 1) and the given subsystem code when the type is wrong.
inline bool isStrArg(const Call& c, int i) { return c.arg(i).isStr(); }
inline bool isNumArg(const Call& c, int i) { return c.arg(i).isNum(); }
// A numeric argument truncated toward zero and clamped to the int range;
// 'dflt' when the argument is NIL.
int intArg(const Call& c, int i, int dflt);

}  // namespace virivu::runtime::expr_detail
