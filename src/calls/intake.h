// The import of the drop directory's call files into the incoming phone log.
//
// For each name the directory lists, in the listing's order: a call file (or a
// claim file a dead station left) is claimed (calls/drop_dir.h), appended to LOG
// with the caller's PIN, the station, today's date and the time, and the categories
// of its first two "1" cells (records of INLOG); every chosen category is recorded
// in PINAPPS for the PIN (a new record with COUNT 0, or COUNT + 1). Then the claim
// file is removed. Each call shows on the intake window: rows 1-8 scroll down and
// row 1 gets the PIN at column 1 and the station and categories at column 13.
//
// Expects LOG open in area 4 and INLOG open in area 6; opens PINAPPS in area 9 when
// it is not open there. Leaves the selected area as it found it. Files that are no
// call files stay in the directory untouched; a call whose log append fails (the
// log's file lock never came) keeps its claim file and comes in with the next import.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/areas.h"

namespace virivu::runtime {
class Session;
}

namespace virivu::calls {

using runtime::Session;

// The areas by their desk-wide names (the benchmarks and scenario tests name them
// through calls:: too).
using data::kAreaInlog;
using data::kAreaLog;
using data::kAreaPinapps;

struct ImportHooks {
  // A notice for row 24 (the PIN applications table cannot be opened): shown in
  // RBLINK for up to 3 seconds by the caller.
  std::function<void(std::string_view)> notice;
  // Draw each call on the intake window (off in the benchmark of the import alone).
  bool draw = true;
};

struct ImportResult {
  bool listed = false;  // the drop directory could be read
  int dosError = 0;     // why not, when it could not
  int imported = 0;     // calls written into the log
  int deferred = 0;     // calls whose log record could not be written, left for the next import
};

// The categories the cells name: the first two chosen cells give category 1 and
// category 2 (empty when the cell has no INLOG record); all cells with a record are
// returned in `all`, in order.
struct Categories {
  std::string first, second;
  std::vector<std::string> all;
};
Categories categoriesOf(const std::vector<int>& cells, const std::vector<std::string>& inlog);

ImportResult importCallFiles(Session& s, std::string_view dropDir, const ImportHooks& hooks = {});

// The message for a drop directory that cannot be read.
std::string dropDirMessage(std::string_view dropDir);

}  // namespace virivu::calls
