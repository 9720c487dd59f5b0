/*
 * Builds a list of cells and a matching list of columns from the wanted field names, then runs the
 * browser over the current work area; a failed table move is raised only after the browser has
 * returned.
 */
#include "desk/field_browse.h"

#include <algorithm>

#include "runtime/error/error.h"
#include "runtime/session/session.h"
#include "runtime/table/work_area.h"
#include "runtime/ui/area_browse.h"

namespace virivu::desk {

using runtime::AreaSource;

void browseFields(runtime::Session& s, int top, int left, int bottom, int right,
                  const std::vector<std::string>& fields, runtime::BrowseUserFunc userFunc) {
  runtime::WorkArea& a = s.areas().current();
  std::vector<AreaSource::CellText> cells;
  runtime::Browse b;
  b.top = top;
  b.left = left;
  b.bottom = bottom;
  b.right = right;
  const auto& defs = a.table()->fields();
  for (const std::string& name : fields) {
    int len = 10;
    for (const runtime::FieldDef& f : defs)
      if (f.name == name) len = f.type == 'D' ? 8 : f.type == 'M' ? 6 : f.len;
    // Cell and column are added in the same pass, so both lists keep the order of the names.
    cells.push_back(AreaSource::field(s, a, name));
    // A date field named SHIPPED_ON is 8 wide by type, but its heading has 10 characters, so the
    // column gets 10.
    b.columns.push_back({name, std::max(len, static_cast<int>(name.size()))});
  }
  b.userFunc = std::move(userFunc);
  AreaSource src(a, std::move(cells));
  runtime::browse(s, src, b);
  // A move of the table that failed ended the browse: the error handler says why.
  if (src.failure())
    (void)s.raiseOrBreak(runtime::describe(*src.failure(), runtime::gen::kRead, "DBFNTX", "DBEDIT"));
}

}  // namespace virivu::desk
