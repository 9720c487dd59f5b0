/*
 * Turns colour settings into text-mode attribute bytes and back. A setting is split at its commas,
 * and a pair loses its + and * before it is split at the slash and each side is read on its own.
 * The effects then apply in a fixed order, because later ones replace what earlier ones chose. The
 * text made from an attribute parses back to the same byte.
 */
#include "runtime/screen/color.h"

#include <cctype>
#include <vector>

namespace virivu::runtime {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

struct Side {
  int color = 0;
  bool inverse = false, blank = false, underline = false;
};

// One side of a pair without its + and *: colour letters or a number.
bool parseSide(std::string_view s, Side& out) {
  s = trim(s);
  if (s.empty()) return true;  // "/W" or "W/" means black on that side
  if (std::isdigit(static_cast<unsigned char>(s[0]))) {
    int n = 0;
    for (char c : s) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
      n = n * 10 + (c - '0');
      // Checking inside the loop keeps a long run of digits from overflowing n.
      if (n > 15) return false;
    }
    out.color = n;
    return true;
  }
  int bits = 0;
  // Letters merge by OR, so order and repeats do not matter: G and R give 2 | 4 = 6.
  for (char c : s) {
    switch (std::toupper(static_cast<unsigned char>(c))) {
      case 'N': break;
      case 'B': bits |= 1; break;
      case 'G': bits |= 2; break;
      case 'R': bits |= 4; break;
      case 'W': bits |= 7; break;
      case 'U': out.underline = true; break;
      case 'I': out.inverse = true; break;
      case 'X': out.blank = true; break;
      case ' ': break;
      default: return false;
    }
  }
  out.color = bits;
  return true;
}

}  // namespace

Result<std::uint8_t> parseColorPair(std::string_view pair) {
  bool bright = false, blink = false;
  std::string clean;
  for (char c : pair) {
    if (c == '+') bright = true;
    else if (c == '*') blink = true;
    else clean += c;
  }
  std::string_view p = trim(clean);
  std::size_t slash = p.find('/');
  Side fg, bg;
  bool ok = parseSide(p.substr(0, slash), fg) &&
            (slash == std::string_view::npos || parseSide(p.substr(slash + 1), bg));
  if (!ok || (slash != std::string_view::npos && p.find('/', slash + 1) != std::string_view::npos))
    return Failure::make(FailKind::BadArg, "bad colour pair \"" + std::string(pair) + "\"");
  // A background has only three bits, so 12 becomes 4 there, while the foreground keeps all four.
  int f = fg.color, b = bg.color & 7;
  if (fg.inverse || bg.inverse) {
    f = 0;
    b = 7;
  }
  if (fg.underline) f = 1;  // a colour screen shows underline as blue
  // This follows inverse and underline so that the text takes the background finally chosen.
  if (fg.blank || bg.blank) f = b;
  if (bright) f |= 8;
  return static_cast<std::uint8_t>((blink ? 0x80 : 0) | (b << 4) | (f & 0x0F));
}

Result<ColorSpec> applyColorSetting(const ColorSpec& base, std::string_view setting) {
  // Working on a copy lets a malformed later pair discard the slots already set.
  ColorSpec out = base;
  int slot = 0;
  std::size_t start = 0;
  // The equality admits an empty setting and the empty pair after a trailing comma.
  while (start <= setting.size()) {
    std::size_t comma = setting.find(',', start);
    std::string_view pair =
        setting.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (slot >= 5) break;  // extra pairs are ignored, as the xBase runtimes do
    if (!trim(pair).empty()) {
      auto a = parseColorPair(pair);
      if (!a) return a.takeFailure();
      out.attr[slot] = *a;
    }
    ++slot;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

std::string colorPairText(std::uint8_t attr) {
  static const char* kNames[8] = {"N", "B", "G", "BG", "R", "BR", "GR", "W"};
  std::string s = kNames[attr & 7];
  if (attr & 0x08) s += '+';
  if (attr & 0x80) s += '*';
  s += '/';
  s += kNames[(attr >> 4) & 7];
  return s;
}

// All five slots are written, so applying the text restores the whole setup whatever the base was.
std::string colorSettingText(const ColorSpec& setup) {
  std::string s;
  for (int i = 0; i < 5; ++i) {
    if (i) s += ',';
    s += colorPairText(setup.attr[i]);
  }
  return s;
}

}  // namespace virivu::runtime
