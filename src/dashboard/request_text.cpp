/*
 * Turns the raw text of a request into values by cutting string views and copying out only the
 * results. Form fields are split first and decoded afterwards, each name and value on its own
 * through urlDecode; cookies are split in a similar way but not decoded. Malformed input is kept
 * literally, skipped or answered with an empty value or 0.
 */
#include "dashboard/request_text.h"

#include <cctype>

#include "runtime/table/field_codec.h"

namespace virivu::dashboard {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Decodes in one pass, so a decoded byte is not looked at again: "%2B" gives "+", not a blank. A
// "%" without two hex digits after it stays as it is.
std::string urlDecode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      // "%41" gives 4 * 16 + 1 = 65, "A".
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string urlEncode(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because isalnum is undefined for negative values and c >> 4 has to be an index from
  // 0 to 15.
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::map<std::string, std::string> formFields(std::string_view s) {
  std::map<std::string, std::string> out;
  while (!s.empty()) {
    std::size_t amp = s.find('&');
    // Splitting before decoding lets a value contain "%26" or "%3D". For "a=1&a=2&=x&b" the result
    // is a = "1" and b = "".
    std::string_view part = s.substr(0, amp);
    std::size_t eq = part.find('=');
    std::string key = urlDecode(part.substr(0, eq));
    if (!key.empty() && !out.count(key))
      out[key] = eq == std::string_view::npos ? "" : urlDecode(part.substr(eq + 1));
    // Needed before the step below: npos + 1 wraps to 0, and the loop would never end.
    if (amp == std::string_view::npos) break;
    s.remove_prefix(amp + 1);
  }
  return out;
}

std::string cookieValue(std::string_view header, std::string_view name) {
  std::string_view s = header;
  while (!s.empty()) {
    std::size_t semi = s.find(';');
    std::string_view part = s.substr(0, semi);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    // Only the first "=" separates, so a value may contain more of them.
    std::size_t eq = part.find('=');
    if (eq != std::string_view::npos && part.substr(0, eq) == name)
      return std::string(part.substr(eq + 1));
    if (semi == std::string_view::npos) break;
    s.remove_prefix(semi + 1);
  }
  return {};
}

std::int32_t parseIsoDate(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return 0;
  std::string d =
      std::string(s.substr(0, 4)) + std::string(s.substr(5, 2)) + std::string(s.substr(8, 2));
  // "2024-03-05" arrives here as "20240305"; parseDtos decides whether it is a date.
  std::int32_t j = 0;
  if (!runtime::parseDtos(d, j)) return 0;
  return j;
}

}  // namespace virivu::dashboard
