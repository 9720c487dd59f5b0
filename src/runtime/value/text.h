// Small text helpers every layer shares: the desk's texts are code-page-437 bytes, and
// these act on ASCII only (a-z folded to A-Z, blanks trimmed), as the xBase UPPER(),
// ALLTRIM() and RTRIM() do; bytes 80h-FFh pass unchanged.
#pragma once

#include <string>
#include <string_view>

namespace virivu::runtime {

inline std::string upper(std::string_view t) {
  std::string u(t);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

// Blanks off both ends (ALLTRIM), off the right (RTRIM).
inline std::string trimmed(std::string_view t) {
  std::size_t a = t.find_first_not_of(' ');
  if (a == std::string_view::npos) return "";
  std::size_t b = t.find_last_not_of(' ');
  return std::string(t.substr(a, b - a + 1));
}

inline std::string rtrimmed(std::string_view t) {
  std::size_t b = t.find_last_not_of(' ');
  return b == std::string_view::npos ? std::string() : std::string(t.substr(0, b + 1));
}

}  // namespace virivu::runtime
