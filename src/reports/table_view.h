// What the reports need of the current work area that the table facade has no call
// for: the table's field definitions and a browser over the area. These two are the
// only places in the reports that hold the work area itself.
#pragma once

#include <string>
#include <vector>

#include "runtime/session/session.h"
#include "runtime/table/field_codec.h"
#include "runtime/ui/browse.h"

namespace virivu::reports {

// The fields of the current area's table, in file order (empty when none is open).
std::vector<runtime::FieldDef> fieldDefs(runtime::Session& s);
// Runs the browser `b` over the current area, a column for each field named (shown as
// the browser shows values), moving the area in its order, filter and deleted setting.
void browseFields(runtime::Session& s, runtime::Browse& b, const std::vector<std::string>& names);

}  // namespace virivu::reports
