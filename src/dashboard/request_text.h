// The texts of a request the dashboard reads: form fields and query strings
// (application/x-www-form-urlencoded: "+" a blank, "%XX" a byte; the first of
// repeated names counts), one cookie of a Cookie header, and dates as YYYY-MM-DD.
// Whatever the bytes, these give a value and never fail.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace virivu::dashboard {

std::string urlDecode(std::string_view s);
// Every byte but letters, digits and "-_.~" as %XX.
std::string urlEncode(std::string_view s);
std::map<std::string, std::string> formFields(std::string_view s);
// The value of cookie `name` in a Cookie header ("" when it has none).
std::string cookieValue(std::string_view header, std::string_view name);
// "YYYY-MM-DD" as a Julian day; 0 when it is not a date.
std::int32_t parseIsoDate(std::string_view s);

}  // namespace virivu::dashboard
