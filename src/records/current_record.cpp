/*
 * Answers questions about the current work area by passing them to its table, work area and field
 * reader.
 */
#include "records/current_record.h"

#include "runtime/session/session.h"
#include "runtime/table/dbf_file.h"
#include "runtime/table/work_area.h"

namespace virivu::records {

std::vector<runtime::FieldDef> tableFields(runtime::Session& s) {
  runtime::WorkArea& a = s.areas().current();
  // An unused area has no table to ask, so this test must come first.
  if (!a.used()) return {};
  return a.table()->fields();
}

runtime::Status readFieldAt(runtime::Session& s, int index, runtime::Value& out) {
  return s.areas().current().getField(index, out);
}

bool atTop(runtime::Session& s) { return s.areas().current().bof(); }

}  // namespace virivu::records
