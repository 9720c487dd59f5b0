// Typed access to the desk's public variables by name.
//
// The desk's procedures talk through public variables (the name is the interface).
// These helpers read one with a fallback when it is missing or of another type, and
// assign one, so that a garbled configuration value never reaches a procedure as
// the wrong type. Colour helpers select the colour setting held in a colour variable
// (INVERSE2, RBLINK, ...).
#pragma once

#include <string>
#include <string_view>

#include "runtime/value/value.h"

namespace virivu::runtime {
class Session;
}

namespace virivu::desk {

using runtime::Session;

std::string strVar(Session& s, std::string_view name, std::string_view fallback = "");
double numVar(Session& s, std::string_view name, double fallback = 0);
bool logVar(Session& s, std::string_view name, bool fallback = false);
// Assigns the visible variable (a private at the current level when none exists).
void setVar(Session& s, std::string_view name, const runtime::Value& v);

// The colour setting held in a colour variable ("" when the variable is not text).
std::string colorOf(Session& s, std::string_view colorVar);
// Sets the screen colour from a colour variable, or from a literal setting when the
// name holds a "/" ("W+/N"); returns the previous setting's text.
std::string useColor(Session& s, std::string_view colorVarOrSetting);
// Restores a setting returned by useColor().
void restoreColor(Session& s, const std::string& setting);

// The trimmed number text, as LTRIM(STR(n)) shows a whole number ("3").
std::string numText(double n);

}  // namespace virivu::desk
