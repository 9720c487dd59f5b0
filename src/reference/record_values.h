// Field values of the selected work area's current record as the reference screens
// show them: a field that is missing or of another type reads as blank, zero or the
// empty date, so a panel over a damaged or foreign table draws blanks, never fails.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/value/date.h"
#include "runtime/value/value.h"

namespace virivu::reference {

inline std::string textField(runtime::Session& s, std::string_view name) {
  runtime::Value v = runtime::fieldGet(s, name);
  return v.isStr() ? v.asStr() : std::string();
}
inline double numField(runtime::Session& s, std::string_view name) {
  runtime::Value v = runtime::fieldGet(s, name);
  return v.isNum() ? v.asNum() : 0;
}
inline std::int32_t dateField(runtime::Session& s, std::string_view name) {
  runtime::Value v = runtime::fieldGet(s, name);
  return v.isDate() ? v.asDate() : 0;
}
inline std::string dateText(runtime::Session& s, std::int32_t julian) {
  return runtime::dateToText(julian, s.set().century);
}

}  // namespace virivu::reference
