/*
 * Gives the reports the field list of the current work area and runs a browser over that area.
 */
#include "reports/table_view.h"

#include "runtime/table/dbf_file.h"
#include "runtime/table/work_area.h"
#include "runtime/ui/area_browse.h"

namespace virivu::reports {

std::vector<runtime::FieldDef> fieldDefs(runtime::Session& s) {
  runtime::WorkArea& a = s.areas().current();
  if (!a.used() || !a.table()) return {};
  return a.table()->fields();
}

void browseFields(runtime::Session& s, runtime::Browse& b, const std::vector<std::string>& names) {
  runtime::WorkArea& a = s.areas().current();
  std::vector<runtime::AreaSource::CellText> cells;
  // The columns follow the order of names, and a name given twice gives two columns.
  for (const std::string& n : names) cells.push_back(runtime::AreaSource::field(s, a, n));
  runtime::AreaSource src(a, cells);
  runtime::browse(s, src, b);
}

}  // namespace virivu::reports
