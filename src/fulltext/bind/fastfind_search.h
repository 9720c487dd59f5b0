// The search of fast find, as CHOOSEPIN runs it and the benchmark times it:
// LEXISET on the query, then LEXINEXT until there is no further candidate; for each
// candidate its PIN record's indexed text (IASTRING, trailing blanks removed) is
// checked with LEXIVERI type 3, and each hit is handed on with its hit-list line.
//
// Works on the PIN table in the selected area. The first candidate is reached with
// DBGOTO (which writes a changed current record first and raises the table's
// errors as usual); the later ones are read in place from the table's mapping
// (DbfFile::recordInPlace) when PIN, LNAME, FNAME, PHONE1 and ZIP are all character
// fields, and through DBGOTO otherwise; a record read in place is checked on its
// five fields as they stand (LexiEngine::verifyFields, the same answer as LEXIVERI
// on the text). The records of the candidates ahead are prefetched while the scan
// goes on. With the kept copy and its trigram lists, the candidates are those the
// lists name (lexi_grams.h) and their signatures still match. At the end the area
// stands on the last candidate looked at: after a search stopped by its limit, the
// last hit, as after a record-by-record search.
#pragma once

#include <functional>
#include <string>

namespace virivu::runtime {
class Session;
}

namespace virivu::fulltext {

// Receives a hit's line (PIN 11, LNAME 15, FNAME 15, PHONE1 20, ZIP 10, single
// blanks between); false stops the search.
using FastFindHitSink = std::function<bool(const std::string& line)>;

// Runs one search for `query` on `handle` until `limit` hits (0: no limit), the end
// of the candidates, or the sink saying stop. Returns the number of hits.
int fastFindSearch(runtime::Session& s, int handle, const std::string& query, int limit,
                   const FastFindHitSink& onHit);

}  // namespace virivu::fulltext
