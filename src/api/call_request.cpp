/*
 * Turns the JSON body of a call request into a CallRequest, or into a FieldError naming the member
 * at fault. Unknown members are refused first, then pin, station, categories and phone are checked
 * in that order, and the first fault ends the work. Nothing is kept between calls, and a
 * half-filled request is never returned.
 */
#include "api/call_request.h"

#include <nlohmann/json.hpp>

#include "data/call_file.h"
#include "runtime/value/text.h"

namespace virivu::api {

namespace {

using nlohmann::json;

// Empty text is refused, so a caller need not test for it separately.
bool allDigits(std::string_view t) {
  if (t.empty()) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::variant<CallRequest, FieldError> decodeCallRequest(std::string_view body,
                                                        std::size_t categoryCount) {
  // No exceptions: a body that does not parse is a discarded value. Depth is bounded
  // by the body's size (the server reads at most a few kilobytes).
  json j = json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return FieldError{"", "the body is not JSON"};
  if (!j.is_object()) return FieldError{"", "the body is not a JSON object"};
  static const char* const kKnown[] = {"pin", "station", "categories", "phone"};
  // Runs ahead of the field checks, so a misspelt optional member such as "phnoe" is reported
  // instead of being silently dropped.
  for (const auto& [key, value] : j.items()) {
    bool known = false;
    for (const char* k : kKnown) known = known || key == k;
    if (!known) return FieldError{key, "unknown member " + key + " (pin, station, categories, phone)"};
  }
  CallRequest r;

  auto pin = j.find("pin");
  if (pin == j.end()) return FieldError{"pin", "pin is missing"};
  // The kind is tested first because get_ref throws when the value is not a string.
  if (!pin->is_string() || pin->get_ref<const std::string&>().size() != 11 ||
      !allDigits(pin->get_ref<const std::string&>()))
    return FieldError{"pin", "pin must be a text of exactly 11 digits"};
  r.pin = pin->get<std::string>();

  auto station = j.find("station");
  if (station == j.end()) return FieldError{"station", "station is missing"};
  if (station->is_number_unsigned() || station->is_number_integer()) {
    // An unsigned value may exceed long long and turn negative in the cast, so it is capped first.
    // The cap of 1000000000 lies above the limit, so a capped value is still refused below.
    long long n = station->is_number_unsigned() ? static_cast<long long>(std::min<unsigned long long>(
                                                      station->get<unsigned long long>(), 1000000000ULL))
                                                : station->get<long long>();
    if (n < 1 || n > 99999999)
      return FieldError{"station", "station must be a number from 1 to 99999999"};
    r.station = std::to_string(n);
  } else if (station->is_string()) {
    const std::string& t = station->get_ref<const std::string&>();
    // Leading zeros are accepted and kept, so "0042" stays "0042" while the number 42 becomes
    // "42"; "000" is refused as zero.
    if (t.size() > 8 || !allDigits(t) || t.find_first_not_of('0') == std::string::npos)
      return FieldError{"station", "station must be a number from 1 to 99999999"};
    r.station = t;
  } else {
    return FieldError{"station", "station must be a number from 1 to 99999999"};
  }

  auto cats = j.find("categories");
  if (cats != j.end() && !cats->is_null()) {
    if (!cats->is_array())
      return FieldError{"categories", "categories must be a list of category numbers"};
    // With no categories on record max is 0, and any number in the list is refused.
    std::size_t max = std::min(categoryCount, kMaxCallCells);
    for (const json& c : *cats) {
      if (!c.is_number_integer() && !c.is_number_unsigned())
        return FieldError{"categories", "categories must be a list of whole category numbers"};
      // Capped for the same reason as station; the message then shows 1099511627776 for anything
      // larger.
      long long n = c.is_number_unsigned() ? static_cast<long long>(std::min<unsigned long long>(
                                                 c.get<unsigned long long>(), 1ULL << 40))
                                           : c.get<long long>();
      if (n < 1 || static_cast<unsigned long long>(n) > max)
        return FieldError{"categories", "category " + std::to_string(n) + " is not one of the " +
                                            std::to_string(max) + " incoming categories"};
      // Comparing with the last accepted number catches both [4, 2] and the repeat in [2, 2].
      if (!r.categories.empty() && n <= r.categories.back())
        return FieldError{"categories", "categories must be in increasing order, each once"};
      r.categories.push_back(static_cast<int>(n));
    }
  }

  auto phone = j.find("phone");
  if (phone != j.end() && !phone->is_null()) {
    if (!phone->is_string()) return FieldError{"phone", "phone must be a text"};
    std::string t = runtime::trimmed(phone->get_ref<const std::string&>());
    // A phone of blanks alone counts as none given and leaves the field empty.
    if (!t.empty() && !data::isCallPhone(t))
      return FieldError{"phone", "phone must be at most 20 digits, blanks and + - ( ) . / # * x"};
    r.phone = t;
  }
  return r;
}

}  // namespace virivu::api
