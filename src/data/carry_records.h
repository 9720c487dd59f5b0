// Carrying a table's records into another table of a changed structure (the
// database tools' structure change): every record of the table open in area `from`
// is appended to the one open in area `to`, fields matched by name, deletion marks
// kept. A field whose type changed keeps what its old value says in the new type's
// terms (text from a number, date or logical as the table shows it; a number read
// from text); other type changes leave the new field blank. Text longer than its new
// field is cut to it. Each step's failure goes to the error handler under
// `operation`; a failure that comes back ends the carry and returns false (the
// caller then throws the new table away).
#pragma once

#include "runtime/session/session.h"

namespace virivu::data {

bool carryRecords(runtime::Session& s, int from, int to, const char* operation);

}  // namespace virivu::data
