// The generic full-screen record editors that browsers hand the highlighted record
// to (the caller has drawn its frame over rows 1-23 and the help on row 24).
//
// FEMPEDIT lays one entry field per field of the current work area's table, labelled
// with the field's name ("NAME: " padded to 12 columns): the 1st to 21st field of a
// page at rows 2-22 from column 5 (entry at column 18), the 22nd to 42nd at rows 2-22
// from column 45 (entry at column 58). Memo fields keep their place but get no entry.
// Fields 1 to 42 are page 1, 43 to 84 page 2 ("[ Page 1 ]" / "[ Page 2 ]" at row 1,
// column 4 when there are more than 42); fields past the 84th are never shown or
// written. Each page that is not left with Esc is saved as saveEdited saves
// (records/record_save.h): only the fields the operator changed, under the record
// lock, another station's changes meanwhile kept or overruled as the operator
// chooses; a page left with Esc changes nothing, and page 2 is still shown. A record
// deleted meanwhile is not written: the GoneHandler may put the edit elsewhere (a
// closed call's history record) and answers true when it has told the operator;
// otherwise row 24 says the changes were not saved. FEMPEDIT5 is the one-page form
// of text fields only.
// Pictures come from GET_PIC1. No lock is held while the operator types.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "records/record_save.h"
#include "runtime/session/session.h"

namespace virivu::records {

using runtime::Session;

using GoneHandler = std::function<bool(const ReadRecord& read, const std::vector<Value>& edited)>;

std::string FEMPEDIT(Session& s);
std::string FEMPEDIT(Session& s, const GoneHandler& gone);
std::string FEMPEDIT5(Session& s);

// The same form over values that are not yet a record (a record being added, which
// is appended only once the operator saves it): true, with the values as edited,
// when the first page was not left with Esc; nothing is written.
bool FEMPEDITNEW(Session& s, std::vector<Value>& values);

// Where the k-th field of a page (1-based) is labelled: row and column of the label;
// its entry starts 13 columns further on.
std::pair<int, int> fempeditLabelAt(int k);

}  // namespace virivu::records
