#include "data/allhere.h"

#include "data/create_tables.h"
#include "data/opendbfs.h"
#include "data/reindex.h"
#include "data/workarea_ops.h"
#include "desk/config.h"
#include "desk/line24.h"
#include "runtime/session/session.h"

namespace virivu::data {
using namespace desk;

bool ALLHERE(runtime::Session& s, std::optional<std::string_view> arg) {
  runtime::ProcGuard chain(s, "ALLHERE");
  for (const std::string& p : configWork(s)) LINE24(s, p, "RBLINK", 4);
  data::createMissingTables(s);
  // The tables an earlier pass opened hold their index files: a rebuild could not
  // replace them. OPENDBFS opens everything again afterwards.
  data::closeAll(s);
  bool force = arg.has_value();
  data::runIndexGroups(s, force);
  if (data::OPENDBFS(s, force)) return true;
  for (const char* m : {"Could not open all the databases!",
                        "You will not be able to use this application without errors!",
                        "Check your Configuration to insure the Database Locations are correct!",
                        "Could someone be using the files exclusively? (ie: on a network?)"})
    LINE24(s, m, "RBLINK", 4);
  return false;
}

}  // namespace virivu::data
