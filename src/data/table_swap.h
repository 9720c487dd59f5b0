// A table replaced by a rebuilt one (the structure change) so that a station killed
// at any point leaves the table whole, old or new.
//
// The rebuilt table is made under a work name beside the table (with its memo file)
// while the table itself is untouched. A note beside them, TABLSWAP.~, says what is
// under way; its station holds a lock on it all the while, so a note whose lock can
// be taken belongs to a station that is gone. The note first says BUILD: a station
// finding it then removes the work files (the table was never touched). Once the
// rebuilt table is whole the note says SWAP, and from then on the change is carried
// to its end by whoever gets there: the table's files moved aside, the rebuilt ones
// put in their place (each step a rename that can be made again), the old files
// removed, and last the note. A station starting plays back the notes it finds in
// the places the catalogue's tables live, before it looks for missing tables.
#pragma once

#include <optional>
#include <string>

#include "runtime/files/file.h"

namespace virivu::runtime {
class Session;
}

namespace virivu::data {

class TableSwap {
 public:
  // The note for replacing `table` by `rebuilt` (DOS paths of .DBF files in one
  // directory), with `aside` the work name the old files are moved to. nullopt,
  // after the error box naming the note, when it cannot be written: the change does
  // not begin.
  static std::optional<TableSwap> begin(runtime::Session& s, const std::string& table,
                                        const std::string& rebuilt, const std::string& aside);
  // The rebuilt table is whole: it takes the table's place. False when that could not
  // be finished now (the error box has named the file): with the note marked SWAP
  // the next station's start finishes it; without (the mark could not be written)
  // nothing was changed and the work files are removed.
  bool swap(runtime::Session& s);
  // The rebuilt table is not wanted: its work files and the note go.
  void abandon();

  TableSwap(TableSwap&&) = default;
  TableSwap& operator=(TableSwap&&) = default;

 private:
  TableSwap() = default;
  runtime::File note_;
  std::string dir_, notePath_, table_, rebuilt_, aside_;  // host directory; base names
};

// Plays back the notes that stations which are gone left in the directory (a DOS
// path prefix such as "" or "C:\DATA\"); true when none is left unfinished.
bool finishTableSwaps(runtime::Session& s, const std::string& dosDir);
// The same in every place the catalogue's tables live (the start directory, D_DBLOC,
// D_CUSLOC as they stand now).
void finishLeftTableSwaps(runtime::Session& s);

}  // namespace virivu::data
