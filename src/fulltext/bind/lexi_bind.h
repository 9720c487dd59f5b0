// The desk's full-text procedures over the engine: rebuilding an index from the
// selected table (LEXI_INDEX), adding the current record (LEXI_ADD), closing
// (LEXI_CLOSE), showing an engine error and abandoning the activity (LEXI_ERR), and
// the indexed text of a PIN record (IASTRING).
//
// The index is PIN.VEZ: level 1, folded, filter mode 1, signature n for record n of
// the PIN table (deleted records included); between rebuilds the desk keeps it in
// step record by record (lexi_keep.h). The text builder is named, not passed:
// the procedures call the registered function of that name with no arguments.
// registerFulltext() puts all of these, and the engine's seven functions (LEXICREA
// ... LEXICLOSE), into the function registry; the program calls it once at start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fulltext/engine/lexi_copy.h"

namespace virivu::runtime {
class Session;
class WorkArea;
}  // namespace virivu::runtime

namespace virivu::fulltext {

// Handle of the reopened index (or the reopen's negative code); -1 when the old
// index is in use by another station (after the in-use warning on row 24).
int LEXI_INDEX(runtime::Session& s, std::string_view fspec, int iabuff, std::string_view iafunc,
               bool fmode);
int LEXI_ADD(runtime::Session& s, int handle, std::string_view iafunc);
int LEXI_CLOSE(runtime::Session& s, int handle);
// Shows "Proc <pname> line <pline>, <message>" on row 0, sounds, waits up to 3
// seconds, and throws BreakException into the restart loop.
[[noreturn]] void LEXI_ERR(runtime::Session& s, std::string_view pname, int pline, int perr);
// PIN, LNAME, FNAME, PHONE1 and ZIP of the current record, trailing blanks removed,
// joined by single spaces.
std::string IASTRING(runtime::Session& s);

// The text the builder named `iafunc` gives for the current record ("" when none;
// a builder that is not there goes to the error handler).
std::string indexedText(runtime::Session& s, std::string_view iafunc);
// The same text with what the kept copy of the texts keeps of it: for IASTRING its
// five fields as parts (the text is them joined), for another builder the text alone.
CopyText indexedCopyText(runtime::Session& s, std::string_view iafunc);

// A table file's size and change time (what the kept copy records of the table).
struct TableState {
  std::uint64_t size = 0;
  std::int64_t changedNs = 0;
  bool operator==(const TableState&) const = default;
};
std::optional<TableState> tableState(runtime::WorkArea& a);

void registerFulltext();

}  // namespace virivu::fulltext
