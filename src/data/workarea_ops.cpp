#include "data/workarea_ops.h"

#include "runtime/clock/clock.h"
#include "runtime/error/error.h"
#include "runtime/files/files.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/transfer.h"
#include "runtime/table/work_area.h"

namespace virivu::data {

using runtime::FailKind;
using runtime::Value;
using runtime::WorkArea;
namespace gen = runtime::gen;

namespace {

WorkArea& cur(Session& s) { return s.areas().current(); }

// The host path of a DOS name, `ext` added only to a name without extension that
// does not exist as written. Empty when the drive is not mapped.
std::string hostPath(Session& s, std::string_view dosPath, std::string_view ext) {
  runtime::Files& fs = s.files();
  // The name is tried first with no default extension. For ".DBF", a file named STOCK is taken as
  // it stands when it exists; otherwise the path becomes STOCK.DBF.
  std::string name = runtime::tableFileName(dosPath, {});
  auto hp = fs.resolve(fs.isFile(name) ? name : runtime::tableFileName(name, ext));
  return hp ? hp->host : std::string();
}

}  // namespace

int currentArea(Session& s) { return s.areas().currentNumber(); }
void selectArea(Session& s, int area) {
  // A number outside 1 to kMaxAreas is ignored and the selection stays as it was.
  if (area >= 1 && area <= runtime::kMaxAreas) s.areas().select(area);
}

bool openTable(Session& s, std::string_view dosPath, bool exclusive) {
  runtime::OpenMode mode;
  mode.shared = !exclusive;
  // The alias comes from the DOS name, not from the host path, so the translation of the path does
  // not change it.
  return runtime::useTableFile(s, hostPath(s, dosPath, ".DBF"), runtime::tableAlias(dosPath), mode,
                               /*missingIsAnswer=*/true);
}

bool netErr(Session& s) { return runtime::NETERR(s); }
bool areaUsed(Session& s) { return cur(s).used(); }

void closeArea(Session& s) {
  if (areaUsed(s)) runtime::DBCLOSEAREA(s);
}

void closeAll(Session& s) { s.areas().closeAll(); }

bool setIndex(Session& s, std::string_view ntxPath) {
  std::string host = hostPath(s, ntxPath, ".NTX");
  // The path is worked out once, outside the lambda, so a retried operation works on the same
  // file.
  return runtime::tableOp(s, "DBSETINDEX", gen::kOpen, [&] { return cur(s).addIndex(host); }).ok();
}

IndexOpen setIndexUnlessHeld(Session& s, std::string_view ntxPath) {
  std::string host = hostPath(s, ntxPath, ".NTX");
  // Naming Locked here makes that failure come back as a status, which is how Held can be told
  // from Failed below.
  runtime::Status st = runtime::tableOp(s, "DBSETINDEX", gen::kOpen,
                                        [&] { return cur(s).addIndex(host); }, {FailKind::Locked});
  if (st) return IndexOpen::Open;
  return st.failure().kind == FailKind::Locked ? IndexOpen::Held : IndexOpen::Failed;
}

void clearIndexes(Session& s) { runtime::DBCLEARIND(s); }
// A failure went to the error handler, which showed it: nothing more to do here.
void setOrder(Session& s, int order) { (void)runtime::DBSETORDER(s, order); }

bool createIndex(Session& s, std::string_view ntxPath, std::string_view key, std::string_view storedKey,
                 const std::function<void(std::uint32_t recno)>& perRecord) {
  std::string host = hostPath(s, ntxPath, ".NTX");
  if (host.empty()) return false;
  std::string k(key), stored(storedKey);
  // What the screen says about the build is sent before it starts: a build without
  // a hook draws nothing while it runs.
  s.screen().flush();
  // An index file another station holds is refused without an error.
  return runtime::tableOp(s, "DBCREATEIN", gen::kCreate,
                          [&] { return cur(s).createIndex(host, k, false, perRecord, stored); },
                          {FailKind::Locked})
      .ok();
}

void goTop(Session& s) { runtime::DBGOTOP(s); }
void goBottom(Session& s) { runtime::DBGOBOTTOM(s); }
bool eof(Session& s) { return cur(s).eof(); }
std::uint32_t recno(Session& s) { return cur(s).recno(); }
std::uint32_t recordCount(Session& s) { return cur(s).used() ? cur(s).recCount() : 0; }
std::string alias(Session& s) { return cur(s).alias(); }

std::optional<Value> fieldValue(Session& s, std::string_view field) {
  WorkArea& a = cur(s);
  // No table, no such field and a failed read all give nullopt; fieldOf then turns the three into
  // the same NIL.
  if (!a.used()) return std::nullopt;
  int i = a.fieldIndex(field);
  if (i < 0) return std::nullopt;
  Value v;
  if (!a.getField(i, v)) return std::nullopt;
  return v;
}

Value fieldOf(Session& s, std::string_view name) {
  auto v = fieldValue(s, name);
  return v ? *v : Value();
}
std::string textOf(Session& s, std::string_view name) {
  Value v = fieldOf(s, name);
  return v.isStr() ? v.asStr() : std::string();
}
double numOf(Session& s, std::string_view name) {
  Value v = fieldOf(s, name);
  return v.isNum() ? v.asNum() : 0;
}
std::int32_t dateOf(Session& s, std::string_view name) {
  Value v = fieldOf(s, name);
  return v.isDate() ? v.asDate() : 0;
}
bool logicalOf(Session& s, std::string_view name) {
  Value v = fieldOf(s, name);
  return v.isLogical() && v.asLogical();
}

bool putField(Session& s, std::string_view field, const Value& v) {
  // FIELDPOS counts from 1 and gives 0 for no such field, while fieldIndex above counts from 0 and
  // is negative for none. The two positions must not be mixed.
  int pos = areaUsed(s) ? runtime::FIELDPOS(s, field) : 0;
  return pos > 0 && runtime::FIELDPUT(s, pos, v);
}

bool skip(Session& s, long n) {
  return static_cast<bool>(runtime::tableOp(s, "DBSKIP", gen::kRead, [&] { return cur(s).skip(n); }));
}

bool goTo(Session& s, std::uint32_t recno) {
  return static_cast<bool>(
      runtime::tableOp(s, "DBGOTO", gen::kRead, [&] { return cur(s).goTo(recno); }));
}

bool seek(Session& s, const Value& key, bool softseek) { return runtime::DBSEEK(s, key, softseek); }
bool found(Session& s) { return cur(s).found(); }
int order(Session& s) { return cur(s).order(); }
int orderCount(Session& s) { return cur(s).orderCount(); }

std::string recordKey(Session& s, int order) {
  std::string key;
  bool included = false;
  if (order < 1 || order > cur(s).orderCount()) return {};
  if (!cur(s).indexKey(order, key, included)) return {};
  return key;
}

int fieldCount(Session& s) { return cur(s).fieldCount(); }
int fieldPos(Session& s, std::string_view name) { return runtime::FIELDPOS(s, name); }

std::vector<std::string> fieldNames(Session& s) {
  std::vector<std::string> names;
  if (runtime::DbfFile* t = cur(s).table())
    for (const auto& f : t->fields()) names.push_back(f.name);
  return names;
}

std::vector<runtime::FieldDef> fieldDefs(Session& s) {
  runtime::DbfFile* t = cur(s).used() ? cur(s).table() : nullptr;
  return t ? t->fields() : std::vector<runtime::FieldDef>{};
}

std::string tablePath(Session& s) {
  runtime::DbfFile* t = cur(s).used() ? cur(s).table() : nullptr;
  return t ? t->path() : std::string();
}

runtime::Status readFieldAt(Session& s, int index, Value& out) { return cur(s).getField(index, out); }
bool atTop(Session& s) { return cur(s).bof(); }

bool deleted(Session& s) { return cur(s).deleted(); }

bool setDeleted(Session& s, bool mark) {
  return static_cast<bool>(runtime::tableOp(s, mark ? "DBDELETE" : "DBRECALL", gen::kWrite,
                                            [&] { return cur(s).setDeleted(mark); }));
}

void discardChanges(Session& s) { cur(s).discardChanges(); }

bool flush(Session& s) {
  return static_cast<bool>(runtime::tableOp(s, "DBCOMMIT", gen::kWrite, [&] { return cur(s).flush(); }));
}

void setNetErr(Session& s, bool held) { s.areas().netErr = held; }

bool appendBlank(Session& s) { return runtime::DBAPPEND(s); }

bool fileLock(Session& s) {
  // Two answers are folded into one: r is false when the attempt itself failed, *r when the lock
  // was refused.
  auto r = cur(s).flock();
  return r && *r;
}

bool recordLock(Session& s) {
  auto r = cur(s).rlock();
  return r && *r;
}

bool waitRecordLock(Session& s) {
  for (;;) {
    bool got = false;
    runtime::Status st = runtime::tableOp(s, "RLOCK", gen::kLock, [&]() -> runtime::Status {
      runtime::Result<bool> r = cur(s).rlock();
      if (!r) return r.takeFailure();
      got = *r;
      return {};
    });
    // Anything but "another station holds it" (no table in the area, a write that
    // failed before the lock) went to the error handler, which answered.
    if (!st) return false;
    if (got) return true;
    s.clock().sleep(kLockRetryPause);
  }
}

void unlock(Session& s) { runtime::DBUNLOCK(s); }
void commit(Session& s) { runtime::DBCOMMIT(s); }
bool pack(Session& s, bool compactMemo) { return runtime::__DBPACK(s, compactMemo); }

bool createFromStructure(Session& s, std::string_view workFile, std::string_view table,
                         const std::vector<runtime::FieldDef>& fields) {
  // The structure work file is kept as the desk always made it: a table with
  // FIELD_NAME, FIELD_TYPE, FIELD_LEN and FIELD_DEC, one record per field.
  runtime::Files& fs = s.files();
  auto work = fs.resolve(workFile);
  auto dest = fs.resolve(table);
  if (!work || !dest || !work->parentExists || !dest->parentExists) return false;
  std::int32_t today = s.areas().today();
  if (!runtime::createStructureTable(work->host, today)) return false;
  bool ok = true;
  {
    WorkArea& a = cur(s);
    runtime::OpenMode mode;
    mode.shared = false;
    if (!a.open(work->host, "STRUCT", mode)) return false;
    for (const runtime::FieldDef& f : fields) {
      ok = ok && a.append() && a.putField(0, Value::str(f.name)) &&
           a.putField(1, Value::str(std::string(1, f.type))) &&
           // A text field wider than 255 keeps its high byte in FIELD_DEC.
           a.putField(2, Value::num(f.type == 'C' ? f.len % 256 : f.len)) &&
           a.putField(3, Value::num(f.type == 'C' ? f.len / 256 : f.dec));
    }
    ok = static_cast<bool>(a.close()) && ok;
  }
  // The table is made from what the structure table describes.
  ok = ok && runtime::createFromStructure(dest->host, work->host, today);
  (void)fs.remove(workFile);  // the structure table was only the way to the new table
  return ok;
}

void setRelation(Session& s, int childArea, std::string_view keyExpr) {
  std::string key(keyExpr);
  // A failure went to the error handler, which showed it: nothing more to do here.
  (void)runtime::tableOp(s, "DBSETRELAT", gen::kNoAlias,
                         [&] { return cur(s).setRelation(childArea, key); });
}

}  // namespace virivu::data
