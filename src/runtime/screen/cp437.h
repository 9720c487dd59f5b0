// Code page 437: the screen's and the tables' character set, and its Unicode form.
//
// The terminal shows Unicode; everything else in the desk is code page 437 bytes.
// The control range 01h-1Fh and 7Fh map to the PC's graphic characters (☺ ♥ ► ↑ ...),
// as a text screen shows them; 00h shows as a blank.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace virivu::runtime {

char32_t cp437ToUnicode(std::uint8_t b);
// The code page 437 byte for a code point; `fallback` when it has none.
std::uint8_t unicodeToCp437(char32_t u, std::uint8_t fallback = '?');

std::string cp437ToUtf8(std::string_view bytes);
// Decodes UTF-8 (malformed bytes count as one unknown character each).
std::string utf8ToCp437(std::string_view utf8, std::uint8_t fallback = '?');
void appendUtf8(std::string& out, char32_t u);

}  // namespace virivu::runtime
