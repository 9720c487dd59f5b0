// Table stamps: how another program's change to an indexed table is noticed.
//
// Beside each indexed table of the catalogue lies a small note, "<table>-stamp"
// (PIN.DBF-stamp), of the table file as it stood when its indexes last agreed with it:
// its size and the time of its last change. It is written when a group's indexes have
// been rebuilt and when the last station of the desk to have the table open ends
// cleanly, both times only while no other station has the table open (an exclusive
// open of the table succeeds), so that what it records includes every station's
// writes. A table that differs from its stamp while no station has it open was
// changed by something other than the desk (a spreadsheet saving it, a copy put
// back), and its indexes are rebuilt at the next start. A station killed before it
// could write the stamp costs one needless rebuild, never a missed one; a table with
// no stamp (an installation the desk has not closed yet) is taken as agreeing, one
// whose stamp cannot be read as changed.
// Another program changing a table while stations have it open is not seen here.
#pragma once

#include <string>

namespace virivu::runtime {
class Session;
}

namespace virivu::data {

// True when the table (a DOS path with its extension) has a stamp it no longer
// matches and no station has it open; false when it matches, has no stamp, is
// missing, or is open somewhere.
bool tableChangedElsewhere(runtime::Session& s, const std::string& dosTable);
// Writes the table's stamp when no station has it open (nothing otherwise). A stamp
// that cannot be written leaves the old one, which can only ask for one more rebuild.
void stampTable(runtime::Session& s, const std::string& dosTable);
// stampTable for every indexed table of the catalogue: at a clean end of the desk.
void stampIndexedTables(runtime::Session& s);

}  // namespace virivu::data
