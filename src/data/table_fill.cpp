/*
 * Builds one table from nothing and fills it, carrying a single status through every step. The
 * file is created, opened unshared, and filled record by record under a bulk-append guard.
 * Whatever stops the filling, the bulk mode is ended and the area closed before the first failure
 * is returned.
 */
#include "data/table_fill.h"

#include "data/areas.h"
#include "runtime/files/files.h"
#include "runtime/session/session.h"
#include "runtime/table/work_area.h"

namespace virivu::data {

using runtime::FailKind;
using runtime::Failure;
using runtime::Status;

runtime::Status fillNewTable(runtime::Session& s, const TableSpec& t,
                             const std::vector<FieldValues>& records) {
  std::string name = t.fileName();
  auto hp = s.files().resolve(name);
  if (!hp) return hp.takeFailure();
  runtime::WorkAreas& areas = s.areas();
  Status st = runtime::DbfFile::create(hp->host, t.fieldDefs(), areas.today());
  if (!st) return st;
  // The kit opens no other table: the first area, as the database tools' table.
  runtime::WorkArea& a = areas.area(kAreaToolTable);
  runtime::OpenMode mode;
  mode.shared = false;
  st = a.open(hp->host, t.name, mode);
  if (!st) return st;
  runtime::BulkAppends bulk(*a.table());
  for (const FieldValues& r : records) {
    st = a.append();
    if (!st) break;
    for (const auto& [field, value] : r) {
      int i = a.fieldIndex(field);
      if (i < 0) {
        st = Failure::make(FailKind::BadArg, "no field " + field + " in " + name, name);
        break;
      }
      st = a.putField(i, value);
      // Leaves only the field loop; the same test after it stops the records too.
      if (!st) break;
    }
    if (!st) break;
  }
  // Flushed only when every record went in. Ending and closing run regardless, and their failures
  // count only if nothing failed earlier.
  if (st) st = a.flush();
  Status ended = bulk.end();
  if (st) st = ended;
  Status closed = a.close();
  if (!st) return st;
  return closed;
}

}  // namespace virivu::data
