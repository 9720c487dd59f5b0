// The index rebuild at start-up and on demand, the global pack, F_REINDEX.
//
// runIndexGroups(force) goes through the index groups in their order: a group is
// rebuilt when one of its test files is missing, or its table was changed by another
// program since the desk last left it (data/table_stamps.h), or D_AINDEX is on and its
// first test file's date is not today, or `force`. Its table is opened shared in work area 1
// (USE_NET, 3 tries) and each index built with CINDEX (D_VISUAL on) or the plain
// build; a table that does not open gets its failure message and the old index files
// stay. BIGPACK packs every table exclusively (those that do not open are skipped),
// compacting the memos of INCIDENT and PINMEMO (and of HISTORY when the seconds of
// the time are above 55), then rebuilds everything through ALLHERE("INDEX").
#pragma once

#include <string>
#include <vector>

namespace virivu::runtime {
class Session;
}

namespace virivu::data {

// Returns the number of groups rebuilt.
int runIndexGroups(runtime::Session& s, bool force);
// What the last runIndexGroups could not write: the index files it could not replace
// (held open elsewhere) and the tables it could not open; empty when all went well.
const std::vector<std::string>& indexFailures(runtime::Session& s);
void F_REINDEX(runtime::Session& s);
void BIGPACK(runtime::Session& s);

}  // namespace virivu::data
