/*
 * Passes the kit's records straight to the data layer's fillNewTable and returns its status
 * unchanged.
 */
#include "setup/table_writer.h"

#include "data/table_fill.h"

namespace virivu::setup {

runtime::Status writeTable(runtime::Session& s, const data::TableSpec& t,
                           const std::vector<Record>& records) {
  return data::fillNewTable(s, t, records);
}

}  // namespace virivu::setup
