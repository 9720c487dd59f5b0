// Consistency check of a table and its indexes (the supervisor's `virivu-db check`).
//
// The table must open (its header whole, the count within the file), every memo
// block must lie inside the memo file, and every index must be a sound tree whose
// entries are exactly the table's records, each under the key its record gives now.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/error/result.h"

namespace virivu::runtime {

class WorkArea;

struct CheckReport {
  std::uint32_t records = 0;
  std::vector<std::string> problems;  // empty when all is well
  bool ok() const { return problems.empty(); }
};

// Checks the table open in `area` against every index open in it.
CheckReport checkArea(WorkArea& area);

}  // namespace virivu::runtime
