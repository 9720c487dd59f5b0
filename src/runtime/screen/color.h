// Colour settings in the xBase notation.
//
// A colour setting is up to five comma-separated pairs "fore/back": standard,
// enhanced, border, background, unselected ("W+/R,n/w,n/w,,n/w"). Colour letters N
// black, B blue, G green, BG cyan, R red, BR magenta, RG yellow (brown without +),
// W white, in any order and case; "+" makes the foreground bright and "*" blinking,
// wherever they stand in the pair; U underline (blue on a colour screen), I inverse,
// X blank; a number 0-15 names a colour directly. An empty pair leaves that slot
// as it was. Attributes are the text-mode byte: blink bit 7, background bits 4-6,
// bright bit 3, foreground bits 0-2.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/error/result.h"

namespace virivu::runtime {

enum ColorSlot : int { kStandard = 0, kEnhanced, kBorder, kBackground, kUnselected };

struct ColorSpec {
  std::array<std::uint8_t, 5> attr{0x07, 0x70, 0x00, 0x00, 0x70};
  bool operator==(const ColorSpec&) const = default;
};

// Parses one pair ("W+*/B"); fails on an unknown letter.
Result<std::uint8_t> parseColorPair(std::string_view pair);

// Applies a setting to `base`: slots with a pair take it, empty or missing slots keep
// base's value. Fails (and changes nothing) when any pair is malformed.
Result<ColorSpec> applyColorSetting(const ColorSpec& base, std::string_view setting);

// The notation of one attribute ("W+*/B") and of a whole setup (five pairs).
std::string colorPairText(std::uint8_t attr);
std::string colorSettingText(const ColorSpec& setup);

}  // namespace virivu::runtime
