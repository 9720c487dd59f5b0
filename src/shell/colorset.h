// The colour scheme: eighteen public colour variables that every screen selects by
// name (INVERSE, BINVERSE, ..., MAGENTA).
//
// COLORSET fills them from the first source that applies: the table "colorset.dat"
// in the start directory (one record; field X<name> for each variable, opened shared
// in data::kAreaColors, closed again, area 1 selected); the bright or the normal colour set
// by D_INTEN when called without an argument; the monochrome set otherwise (any
// argument forces it). A colorset.dat field that is blank or not a valid setting
// keeps the built-in value of the set that would have applied.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace virivu::runtime {
class Session;
}

namespace virivu::shell {

using runtime::Session;

inline constexpr std::array<const char*, 18> kColorVars = {
    "INVERSE", "BINVERSE", "BINVERSE2", "INVERSE1", "INVERSE2", "YELLOW", "CYAN",   "RED",   "BLUE",
    "WHITE",   "RBLINK",   "WBLINK",    "MBLINK",   "GBLINK",   "YBLINK", "CBLINK", "GREEN", "MAGENTA"};

enum class ColorSet { Bright, Normal, Mono };
// The built-in setting of a colour variable in a set ("" for an unknown name).
std::string builtInColor(ColorSet set, std::string_view var);

// COLORSET([x]): any argument (even an empty text) forces the monochrome set.
void COLORSET(Session& s, std::optional<std::string_view> forceMono = std::nullopt);

}  // namespace virivu::shell
