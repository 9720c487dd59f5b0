// The generic full-screen record editors that browsers hand the highlighted record
// to (the caller has drawn its frame over rows 1-23 and the help on row 24).
//
// FEMPEDIT lays one entry field per field of the current work area's table, labelled
// with the field's name ("NAME: " padded to 12 columns): the 1st to 21st field of a
// page at rows 2-22 from column 5 (entry at column 18), the 22nd to 42nd at rows 2-22
// from column 45 (entry at column 58). Memo fields keep their place but get no entry.
// Fields 1 to 42 are page 1, 43 to 84 page 2 ("[ Page 1 ]" / "[ Page 2 ]" at row 1,
// column 4 when there are more than 42); fields past the 84th are never shown or
// written. Each page that is not left with Esc is written back under the record lock
// (waited for without limit); a page left with Esc changes nothing, and page 2 is
// still shown. FEMPEDIT5 is the one-page form of text fields only.
// Pictures come from GET_PIC1. No lock is held while the operator types.
#pragma once

#include <string>

#include "runtime/session/session.h"

namespace virivu::records {

using runtime::Session;

std::string FEMPEDIT(Session& s);
std::string FEMPEDIT5(Session& s);

// Where the k-th field of a page (1-based) is labelled: row and column of the label;
// its entry starts 13 columns further on.
std::pair<int, int> fempeditLabelAt(int k);

}  // namespace virivu::records
