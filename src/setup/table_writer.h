// Writing the kit's tables: creates a catalogue table in the installation and appends
// records given as field names and values, through the desk's own table layer (so the
// files are exactly what the desk reads). Used only by the installation kit.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "data/catalogue.h"
#include "data/table_fill.h"
#include "runtime/error/result.h"
#include "runtime/value/value.h"

namespace virivu::runtime {
class Session;
}

namespace virivu::setup {

using Record = data::FieldValues;

// Creates the table (replacing nothing: the caller checked that it is absent), opens
// it exclusively in work area 1, appends the records and closes it (data::fillNewTable).
runtime::Status writeTable(runtime::Session& s, const data::TableSpec& t,
                           const std::vector<Record>& records);

}  // namespace virivu::setup
