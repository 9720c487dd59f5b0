// What the record screens read of the current area's table beyond the field values by
// name of data/workarea_ops.h: the table's structure, a field by its position exactly
// as the table gives it (with the failure, so that a damaged memo can be told from an
// empty one), and whether the area stands before its first record.
//
// Nothing here raises: a read that fails is the answer, for the caller to show.
#pragma once

#include <vector>

#include "runtime/error/result.h"
#include "runtime/table/field_codec.h"
#include "runtime/value/value.h"

namespace virivu::runtime {
class Session;
}

namespace virivu::records {

// The fields of the current area's table, in file order; empty when no table is open.
std::vector<runtime::FieldDef> tableFields(runtime::Session& s);

// Field `index` (0-based) of the current record into `out`: a memo field holds its
// text ("" when the memo cannot be read, the failure returned).
runtime::Status readFieldAt(runtime::Session& s, int index, runtime::Value& out);

// BOF(): the last move went up past the first record.
bool atTop(runtime::Session& s);

}  // namespace virivu::records
