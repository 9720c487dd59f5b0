/*
 * Takes DOS path text apart and compares names the way DOS did, without touching the disk. Parsing
 * cuts and trims the text first, then peels off the drive, then splits the rest; matching splits
 * pattern and name at their last dot and compares the halves separately. Case folding covers ASCII
 * letters only, so other bytes must be equal.
 */
#include "runtime/files/dos_path.h"

namespace virivu::runtime {

namespace {
bool isSep(char c) { return c == '\\' || c == '/'; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string_view rtrimBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// One part (name or extension) against its pattern part; see dosMatch.
bool matchPart(std::string_view pat, std::string_view s) {
  // j counts the characters of s used up. A star ends the comparison, so pattern text after it is
  // ignored: "A*Z" matches "ABC".
  std::size_t j = 0;
  for (char c : pat) {
    if (c == '*') return true;
    if (c == '?') {
      if (j < s.size()) ++j;  // past the end it stands for the padding blank
      continue;
    }
    if (j >= s.size() || upper(c) != upper(s[j])) return false;
    ++j;
  }
  // Leftover characters mean no match: "ERR_?" takes "ERR_" and "ERR_1" but not "ERR_12".
  return j == s.size();
}

void splitAtLastDot(std::string_view s, std::string_view& base, std::string_view& ext, bool& dot) {
  std::size_t p = s.rfind('.');
  dot = p != std::string_view::npos;
  base = dot ? s.substr(0, p) : s;
  ext = dot ? s.substr(p + 1) : std::string_view{};
}
}  // namespace

DosPath parseDosPath(std::string_view text) {
  DosPath p;
  std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  text = rtrimBlanks(text);
  if (text.size() >= 2 && isLetter(text[0]) && text[1] == ':') {
    p.drive = upper(text[0]);
    text.remove_prefix(2);
  }
  if (!text.empty() && isSep(text.front())) p.absolute = true;
  if (!text.empty() && isSep(text.back())) p.trailingSeparator = true;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i;
    while (j < text.size() && !isSep(text[j])) ++j;
    std::string_view part = rtrimBlanks(text.substr(i, j - i));
    // Empty parts come from leading, doubled or trailing separators. "C:\TOOLS\" gives drive C,
    // absolute, the single part TOOLS and a trailing separator.
    if (!part.empty() && part != ".") p.parts.emplace_back(part);
    i = j + 1;
  }
  return p;
}

char driveFromArg(std::string_view arg, char current) {
  std::size_t i = 0;
  while (i < arg.size() && arg[i] == ' ') ++i;
  if (i < arg.size() && isLetter(arg[i])) return upper(arg[i]);
  return current;
}

bool hasWildcards(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

bool dosMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*" || pattern == "*.*") return true;
  std::string_view pb, pe, nb, ne;
  bool pdot, ndot;
  // "A.B.C" splits into "A.B" and "C".
  splitAtLastDot(pattern, pb, pe, pdot);
  splitAtLastDot(name, nb, ne, ndot);
  if (!matchPart(pb, nb)) return false;
  // Without a dot in the pattern the extension must be empty (DOS padded it blank).
  return matchPart(pdot ? pe : std::string_view{}, ne);
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

}  // namespace virivu::runtime
