// A new table written whole at once, for the installation kit: created from the
// catalogue's structure, opened exclusively in the first work area, its records
// appended in bulk (the bytes one-by-one appends leave) and closed. The kit has
// no operator to ask, so a failure is answered to the caller rather than handed to
// the error handler.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "data/catalogue.h"
#include "runtime/error/result.h"
#include "runtime/value/value.h"

namespace virivu::runtime {
class Session;
}

namespace virivu::data {

// A record as field names and values; a field the table lacks is refused (BadArg).
using FieldValues = std::vector<std::pair<std::string, runtime::Value>>;

// Creates t in the installation (replacing nothing: the caller checked that it is
// absent) and writes the records.
runtime::Status fillNewTable(runtime::Session& s, const TableSpec& t,
                             const std::vector<FieldValues>& records);

}  // namespace virivu::data
