/*
 * Rebuilds the index files and packs the tables. runIndexGroups goes through the catalogue's
 * groups, asks groupDue which need work, and keeps the files that failed in the session for
 * indexFailures. F_REINDEX and BIGPACK close all tables before they hand the indexing to ALLHERE.
 */
#include "data/reindex.h"

#include <string>

#include "data/allhere.h"
#include "data/areas.h"
#include "data/catalogue.h"
#include "data/cindex.h"
#include "data/file_funcs.h"
#include "data/opendbfs.h"
#include "data/places.h"
#include "data/table_stamps.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "desk/line24.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "runtime/clock/clock.h"
#include "runtime/files/files.h"
#include "runtime/session/session.h"

namespace virivu::data {

using namespace desk;

namespace {

// A group is due when forced, when one of its test files is missing, when its table was changed
// elsewhere, or, with D_AINDEX on, when its first test file is not dated today. Each group
// therefore needs at least one test file.
bool groupDue(runtime::Session& s, const IndexGroup& g, const std::string& prefix, bool force) {
  if (force) return true;
  for (const char* t : g.testFiles)
    if (!s.files().isFile(prefix + t)) return true;
  if (tableChangedElsewhere(s, prefix + g.table + ".DBF")) return true;
  return desk::logVar(s, "D_AINDEX", true) &&
         FIL_DATE(s, prefix + g.testFiles.front()) != s.clock().today();
}

std::vector<std::string>& failures(runtime::Session& s) {
  return runtime::appStateOf<std::vector<std::string>>(s, "data.indexfailures");
}

}  // namespace

// The list belongs to the session and is cleared by the next run: copy it to keep it longer.
const std::vector<std::string>& indexFailures(runtime::Session& s) { return failures(s); }

// Returns the groups worked through. One whose table could not be opened is not counted; one with
// a failed index is, so indexFailures has to be asked as well.
int runIndexGroups(runtime::Session& s, bool force) {
  int rebuilt = 0;
  std::vector<std::string>& failed = failures(s);
  failed.clear();
  bool visual = desk::logVar(s, "D_VISUAL", true);
  for (const IndexGroup& g : indexGroups()) {
    std::string prefix = prefixOf(s, g.place);
    if (!groupDue(s, g, prefix, force)) continue;
    desk::say24(s, g.message);
    selectArea(s, kAreaAlone);
    std::string table = prefix + g.table;
    if (!USE_NET(s, table, false, 3)) {
      desk::TTONE(s, 2323, 3);
      desk::say24(s, g.failMessage);
      closeArea(s);
      failed.push_back(table + ".DBF");
      continue;
    }
    for (const IndexSpec& ix : g.indexes) {
      std::string key = ix.key;
      // INCIOPEN's key depends on D_VISUAL; the catalogue holds the plain one, exchanged here.
      if (key == kIncioOpenPlainKey && visual) key = kIncioOpenVisualKey;
      std::string ntx = prefix + ix.file;
      bool written;
      if (visual) {
        written = CINDEX(s, table, ntx, key);
      } else {
        written = createIndex(s, ntxName(ntx), key);
        // Closes the index just made before the next one is built.
        clearIndexes(s);
      }
      // A failed index does not stop the group: the remaining ones are still built.
      if (!written) failed.push_back(ntxName(ntx));
    }
    closeArea(s);
    ++rebuilt;
  }
  return rebuilt;
}

void F_REINDEX(runtime::Session& s) {
  runtime::ProcGuard chain(s, "F_REINDEX");
  closeAll(s);
  data::ALLHERE(s, "INDEX");
  {
    // The inner block ends the white before OPENDBFS sets its own colours.
    desk::ColorScope white(s, "WHITE");
    desk::clearRow24(s);
  }
  OPENDBFS(s);
  desk::clearRow24(s);
}

void BIGPACK(runtime::Session& s) {
  runtime::ProcGuard chain(s, "BIGPACK");
  struct PackStep {
    const char* table;
    const char* color;
    int memo;  // 0 no, 1 yes, 2 only when the seconds are above 55
  };
  static const PackStep kSteps[] = {
      {"INCIDENT", "RED", 1},   {"PINMEMO", "YELLOW", 1},   {"PIN", "WHITE", 0},
      {"CAT1", "MAGENTA", 0},   {"CAT2", "GREEN", 0},       {"OPEN", "YELLOW", 0},
      {"MENU", "CYAN", 0},      {"HISTORY", "BLUE", 2},     {"LOG", "MAGENTA", 0},
      {"RESOLUTE", "WHITE", 0}, {"CALLOG.CFG", "GREEN", 0},
  };
  // The tables must be closed first, as each is opened exclusively below, which packing requires.
  closeAll(s);
  std::string dbloc = desk::strVar(s, "D_DBLOC");
  for (const PackStep& p : kSteps) {
    std::string name = p.table;
    // A table that cannot be had exclusively is skipped and stays unpacked.
    if (!USE_NET(s, dbloc + name, true, 6)) continue;
    std::string shown = name.find('.') == std::string::npos ? name + ".DBF" : name;
    {
      desk::ColorScope c(s, p.color);
      desk::say24(s, "Packing: " + shown);
      // For the value 2 the memo is packed only in seconds 56 to 59 of a minute: 3416 % 60 = 56
      // packs it, 3415 does not.
      bool memo = p.memo == 1 || (p.memo == 2 && static_cast<int>(s.clock().seconds()) % 60 > 55);
      pack(s, memo);
    }
    closeArea(s);
  }
  desk::useColor(s, "WHITE");
  // Packing renumbers the records, so indexes made before it no longer fit.
  data::ALLHERE(s, "INDEX");
}

}  // namespace virivu::data
