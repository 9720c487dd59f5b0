// PIN fast find: the operator types words; every PIN holder whose indexed text
// (PIN, names, first phone, ZIP) holds all of them is listed, and the chosen one
// becomes the current record of the PIN table.
//
// FASTFIND works on the PIN table in the selected area through PIN.VEZ in D_DBLOC,
// with its own full-text handle for the length of the dialog, and ends with the table
// in order 1 on the chosen PIN, or on the record it started on. Before each search
// the holders appended to the table since the index was last written get their
// signatures (LEXI_CATCHUP), so every holder is found. CHOOSEPIN runs one
// search: at most 200 hits in candidate (record-number) order, shown as they come
// (13 lines), Esc or Space stopping the collection, then a pick list of the hits.
#pragma once

#include <string>
#include <string_view>

namespace virivu::runtime {
class Session;
}

namespace virivu::reference {

constexpr int kFastFindMaxHits = 200;

void FASTFIND(runtime::Session& s);

// The chosen PIN (11 characters), "None found" or "Escaped pressed". nRecord is
// not used.
std::string CHOOSEPIN(runtime::Session& s, std::string_view cQuery, int nHandle, int nRecord);

}  // namespace virivu::reference
