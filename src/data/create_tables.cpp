#include "data/create_tables.h"

#include "data/areas.h"
#include "data/catalogue.h"
#include "data/places.h"
#include "data/workarea_ops.h"
#include "desk/config.h"
#include "desk/line24.h"
#include "desk/vars.h"
#include "runtime/clock/clock.h"
#include "runtime/files/files.h"
#include "runtime/session/session.h"

namespace virivu::data {

// The desk's own tables are not open while tables are created: the one made takes
// the first area, as the table the database tools work on does.
using namespace desk;

int createMissingTables(runtime::Session& s) {
  int failed = 0;
  for (const CreatedTable& c : createdTables()) {
    const TableSpec& t = *c.table;
    std::string prefix = prefixOf(s, t.place);
    std::string path = prefix + t.fileName();
    if (s.files().isFile(path)) continue;
    // Never a new, empty table where only a default points while the configuration
    // that named the real place could not be read.
    const char* where = t.place == Place::DbLoc    ? "D_DBLOC"
                        : t.place == Place::CusLoc ? "D_CUSLOC"
                                                   : nullptr;
    if (where && desk::unreadLocations(s).count(where)) {
      ++failed;
      desk::LINE24(s, "Not creating " + path + ": the configuration that names its place (" + where +
                          ") could not be read");
      continue;
    }
    desk::say24(s, c.message);
    selectArea(s, kAreaAlone);
    if (!createFromStructure(s, prefix + c.workFile, path, t.fieldDefs()) ||
        !openTable(s, path, /*exclusive=*/true)) {
      ++failed;
      desk::LINE24(s, "Cannot create " + path + ": check that the directory exists and can be written");
      closeArea(s);
      continue;
    }
    for (const SeedRecord& rec : seedRecords(t, s.clock().today(), desk::numVar(s, "D_CUSNUM"))) {
      if (!appendBlank(s)) break;
      for (const auto& [field, value] : rec) putField(s, field, value);
    }
    closeArea(s);
  }
  return failed;
}

}  // namespace virivu::data
