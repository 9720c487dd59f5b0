// The body of POST /api/v1/calls: what a call file carries, as JSON.
//
//   {"pin": "30725000024", "station": 42, "categories": [2, 4], "phone": "800-555-1234"}
//
// pin: exactly 11 digits (the call file's name). station: a positive whole number of
// at most 8 digits, as a number or a text of digits (line 2 of the file). categories:
// the chosen cells of line 1, each a record number of INLOG, in increasing order (the
// first two become the log entry's CATEGORY1 and CATEGORY2, as a front end's cells
// do); optional. phone: the number the caller typed, at most 20 characters (line 3);
// optional. Any other member, a missing one or a value of another kind is refused
// with the member's name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "data/call_file.h"

namespace virivu::api {

// The most cells line 1 of a call file written here holds: more would pass a call
// file's size.
inline constexpr std::size_t kMaxCallCells = (data::kCallFileMaxBytes - 64) / 2;

struct CallRequest {
  std::string pin;
  std::string station;  // digits, as line 2 carries them
  std::vector<int> categories;
  std::string phone;  // trimmed
};

struct FieldError {
  std::string field;  // the member at fault; "" for a body that is no JSON object
  std::string message;
};

// The call a body asks for, or the first fault found. categoryCount: the number of
// INLOG records (the highest category a call may choose).
std::variant<CallRequest, FieldError> decodeCallRequest(std::string_view body,
                                                        std::size_t categoryCount);

}  // namespace virivu::api
