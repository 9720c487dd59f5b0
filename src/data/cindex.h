// CINDEX: an index build with the progress window.
//
// CINDEX(table, index, key) opens the table in the current work area (shared), draws
// the window at rows 8-17, columns 17-76 with the table, index, key and record count,
// and builds the index on the key with the progress bar, for text and number keys
// (none for dates, logicals and keys that cannot be evaluated). The bar is drawn by
// the build for each record, after its key, as FCINDEX()/FNINDEX() in a key draw it:
// at row 14, column 21, DBh x (RECNO() / LASTREC() x 50) while the record is within
// the table, 50 x B2h otherwise (an empty table). The keys and the index file are
// those of the plain build; the file stores the caller's key. An index file that
// another station holds open is not replaced: " Sorry, but this index is in use!".
// Returns true when the stored key was written. The table stays open in the area
// with its indexes closed; the saved screen area is restored.
#pragma once

#include <string>
#include <string_view>

namespace virivu::runtime {
class Session;
}

namespace virivu::data {

bool CINDEX(runtime::Session& s, std::string_view table, std::string_view index, std::string_view key);

// The bar the hooks draw for the current record of the current area.
void drawIndexProgress(runtime::Session& s);

// Registers FCINDEX and FNINDEX in the expression registry.
void registerIndexHooks();

// ".NTX" added to a name without a dot.
std::string ntxName(std::string_view index);

}  // namespace virivu::data
