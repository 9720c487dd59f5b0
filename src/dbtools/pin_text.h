// The PIN holders' fast-find index (PIN.VEZ in D_DBLOC) kept in step with what the
// database tools do to the installation's PIN table, as the PIN browser keeps it:
// a holder edited or added here gets its signature at once (LEXI_KEEP, which also
// catches up records appended past the index's count), and a pack or zap, which
// renumbers the records, makes the index again from the table (LEXI_INDEX).
// Tables other than D_DBLOC's PIN.DBF are left alone.
#pragma once

#include "runtime/session/session.h"

namespace virivu::dbtools {

// True when the selected area holds D_DBLOC + "PIN.DBF".
bool onPinTable(runtime::Session& s);
// The current record's signature, when the selected area holds the PIN table.
void keepPinText(runtime::Session& s);
// PIN.VEZ made again from the selected area's table, when that is the PIN table.
void rebuildPinText(runtime::Session& s);

}  // namespace virivu::dbtools
