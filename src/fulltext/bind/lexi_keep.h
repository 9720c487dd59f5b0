// Keeping PIN.VEZ in step with the PIN table between its rebuilds, so that a PIN
// holder added or changed on any station is found by the next search on every
// station. The file stays what the rebuild makes: signature n is record n's text.
//
//  - LEXI_CATCHUP(handle, iafunc): the records of the selected area's table past
//    the index's count (another program appended them) get their signatures, each
//    from its own record's text, in record order. A signature another station
//    wrote meanwhile is left as it is. The area is put back on its record.
//  - LEXI_KEEP(fspec, iafunc): for the current record of the selected area (just
//    appended or just edited): the index opened shared, caught up, the record's
//    signature written (appended, or rewritten in place), the index closed.
//    Nothing is done when the index file is not there or another station holds it
//    for a rebuild (the rebuild reads the record itself).
// Both write under the engine's locks; a lock another station holds is asked for
// again for up to two seconds, then " PIN.VEZ busy: the change is found after the
// next re-index" goes to row 24. Any other engine failure goes to LEXI_ERR.
// Return the index's count afterwards (LEXI_KEEP: 0 when it did nothing).
#pragma once

#include <string_view>

namespace virivu::runtime {
class Session;
}

namespace virivu::fulltext {

int LEXI_CATCHUP(runtime::Session& s, int handle, std::string_view iafunc);
int LEXI_KEEP(runtime::Session& s, std::string_view fspec, std::string_view iafunc);

}  // namespace virivu::fulltext
