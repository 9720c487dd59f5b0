// What the work area's source files share (work_area*.cpp): not for other callers.
#pragma once

#include <string>

#include "runtime/error/result.h"
#include "runtime/table/work_area.h"

namespace virivu::runtime::work_area_parts {

// A refusal of the work area's own (no table, no lock, shared use...): the generic
// error code the facade reports goes to the area list's hint.
inline Failure refused(WorkAreas& w, int gen, const std::string& msg, const std::string& file = {}) {
  w.genHint = gen;
  return Failure::make(FailKind::Refused, msg, file);
}

}  // namespace virivu::runtime::work_area_parts
