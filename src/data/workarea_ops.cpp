#include "data/workarea_ops.h"

#include <cctype>

#include "runtime/error/error.h"
#include "runtime/files/files.h"
#include "runtime/session/session.h"
#include "runtime/table/work_area.h"

namespace virivu::data {

using runtime::Failure;
using runtime::Status;
using runtime::Value;
using runtime::WorkArea;

namespace {

WorkArea& cur(Session& s) { return s.areas().current(); }

std::string upper(std::string t) {
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return t;
}

bool hasExtension(std::string_view path) {
  std::size_t sep = path.find_last_of("\\/:");
  std::string_view last = sep == std::string_view::npos ? path : path.substr(sep + 1);
  return last.find('.') != std::string_view::npos;
}

// The host path of a DOS name, trying `ext` when the name has no extension and does
// not exist as written. Empty when the drive is not mapped.
std::string hostPath(Session& s, std::string_view dosPath, const char* ext) {
  runtime::Files& fs = s.files();
  std::string name(dosPath);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (!hasExtension(name) && !fs.isFile(name)) name += ext;
  auto hp = fs.resolve(name);
  return hp ? hp->host : std::string();
}

// The alias of a table: its file name without directory and extension.
std::string aliasOf(std::string_view dosPath) {
  std::size_t sep = dosPath.find_last_of("\\/:");
  std::string_view last = sep == std::string_view::npos ? dosPath : dosPath.substr(sep + 1);
  return upper(std::string(last.substr(0, last.find('.'))));
}

// Hands a failure the caller does not test to the session's error handler; false
// unless the handler asked for a retry.
bool report(Session& s, const Status& st, int gen, const char* op) {
  if (st) return false;
  runtime::ErrorDescription e = runtime::describe(st.failure(), gen, "DBFNTX", op);
  e.canDefault = true;
  e.canRetry = true;
  return s.raiseOrBreak(e);
}

}  // namespace

int currentArea(Session& s) { return s.areas().currentNumber(); }
void selectArea(Session& s, int area) {
  if (area >= 1 && area <= runtime::kMaxAreas) s.areas().select(area);
}

bool openTable(Session& s, std::string_view dosPath, bool exclusive) {
  runtime::WorkAreas& areas = s.areas();
  areas.netErr = false;
  std::string host = hostPath(s, dosPath, ".DBF");
  for (;;) {
    runtime::OpenMode mode;
    mode.shared = !exclusive;
    Status st = cur(s).open(host, aliasOf(dosPath), mode);
    if (st) return true;
    if (st.failure().kind == runtime::FailKind::Locked) {
      areas.netErr = true;
      return false;
    }
    if (st.failure().kind == runtime::FailKind::NotFound) return false;
    if (!report(s, st, runtime::gen::kOpen, "DBUSEAREA")) return false;
  }
}

bool netErr(Session& s) { return s.areas().netErr; }
bool areaUsed(Session& s) { return cur(s).used(); }

void closeArea(Session& s) {
  if (!cur(s).used()) return;
  Status st = cur(s).close();
  report(s, st, runtime::gen::kClose, "DBCLOSEAREA");
}

void closeAll(Session& s) { s.areas().closeAll(); }

bool setIndex(Session& s, std::string_view ntxPath) {
  std::string host = hostPath(s, ntxPath, ".NTX");
  for (;;) {
    Status st = cur(s).addIndex(host);
    if (st) return true;
    if (!report(s, st, runtime::gen::kOpen, "DBSETINDEX")) return false;
  }
}

void clearIndexes(Session& s) {
  Status st = cur(s).clearIndexes();
  report(s, st, runtime::gen::kClose, "DBCLEARIND");
}

void setOrder(Session& s, int order) {
  Status st = cur(s).setOrder(order);
  report(s, st, runtime::gen::kNoOrder, "DBSETORDER");
}

bool createIndex(Session& s, std::string_view ntxPath, std::string_view key,
                 std::string_view storedKey) {
  auto hp = s.files().resolve(ntxPath);
  if (!hp) return false;
  Status st = cur(s).createIndex(hp->host, std::string(key), false, {}, std::string(storedKey));
  if (st) return true;
  if (st.failure().kind != runtime::FailKind::Locked)
    report(s, st, runtime::gen::kCreate, "DBCREATEIN");
  return false;
}

void goTop(Session& s) { report(s, cur(s).goTop(), runtime::gen::kRead, "DBGOTOP"); }
void goBottom(Session& s) { report(s, cur(s).goBottom(), runtime::gen::kRead, "DBGOBOTTOM"); }
bool eof(Session& s) { return cur(s).eof(); }
std::uint32_t recno(Session& s) { return cur(s).recno(); }
std::uint32_t recordCount(Session& s) { return cur(s).used() ? cur(s).recCount() : 0; }
std::string alias(Session& s) { return cur(s).alias(); }

std::optional<Value> fieldValue(Session& s, std::string_view field) {
  WorkArea& a = cur(s);
  if (!a.used()) return std::nullopt;
  int i = a.fieldIndex(field);
  if (i < 0) return std::nullopt;
  Value v;
  if (!a.getField(i, v)) return std::nullopt;
  return v;
}

bool putField(Session& s, std::string_view field, const Value& v) {
  WorkArea& a = cur(s);
  int i = a.used() ? a.fieldIndex(field) : -1;
  if (i < 0) return false;
  Status st = a.putField(i, v);
  report(s, st, runtime::gen::kWrite, "FIELDPUT");
  return static_cast<bool>(st);
}

bool appendBlank(Session& s) {
  s.areas().netErr = false;
  Status st = cur(s).append();
  if (st) return true;
  if (st.failure().kind == runtime::FailKind::Locked) {
    s.areas().netErr = true;
    return false;
  }
  report(s, st, runtime::gen::kWrite, "DBAPPEND");
  return false;
}

bool fileLock(Session& s) {
  auto r = cur(s).flock();
  return r && *r;
}

bool recordLock(Session& s) {
  auto r = cur(s).rlock();
  return r && *r;
}

void unlock(Session& s) { report(s, cur(s).unlock(), runtime::gen::kUnlocked, "DBUNLOCK"); }
void commit(Session& s) { report(s, cur(s).flush(), runtime::gen::kWrite, "DBCOMMIT"); }

bool pack(Session& s, bool compactMemo) {
  Status st = cur(s).pack(compactMemo);
  report(s, st, runtime::gen::kWrite, "__DBPACK");
  return static_cast<bool>(st);
}

bool createFromStructure(Session& s, std::string_view workFile, std::string_view table,
                         const std::vector<runtime::FieldDef>& fields) {
  // The structure work file is kept as the desk always made it: a table with
  // FIELD_NAME, FIELD_TYPE, FIELD_LEN and FIELD_DEC, one record per field.
  std::vector<runtime::FieldDef> structure(4);
  structure[0] = {"FIELD_NAME", 'C', 10, 0, 0};
  structure[1] = {"FIELD_TYPE", 'C', 1, 0, 0};
  structure[2] = {"FIELD_LEN", 'N', 3, 0, 0};
  structure[3] = {"FIELD_DEC", 'N', 3, 0, 0};
  runtime::Files& fs = s.files();
  auto work = fs.resolve(workFile);
  auto dest = fs.resolve(table);
  if (!work || !dest || !work->parentExists || !dest->parentExists) return false;
  std::int32_t today = s.areas().today();
  if (!runtime::DbfFile::create(work->host, structure, today)) return false;
  bool ok = true;
  std::vector<runtime::FieldDef> described;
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
    // Read back what the structure table describes: the table is made from it.
    if (ok && a.goTop()) {
      while (ok && !a.eof()) {
        Value n, t, l, d;
        ok = a.getField(0, n) && a.getField(1, t) && a.getField(2, l) && a.getField(3, d);
        if (!ok) break;
        runtime::FieldDef f;
        f.name = n.asStr();
        while (!f.name.empty() && f.name.back() == ' ') f.name.pop_back();
        f.type = t.asStr().empty() ? 'C' : t.asStr()[0];
        int len = static_cast<int>(l.asNum()), dec = static_cast<int>(d.asNum());
        f.len = f.type == 'C' ? len + 256 * dec : len;
        f.dec = f.type == 'C' ? 0 : dec;
        described.push_back(f);
        ok = static_cast<bool>(a.skip(1));
      }
    }
    ok = static_cast<bool>(a.close()) && ok;
  }
  ok = ok && runtime::DbfFile::create(dest->host, described, today);
  (void)fs.remove(workFile);
  return ok;
}

void setRelation(Session& s, int childArea, std::string_view keyExpr) {
  Status st = cur(s).setRelation(childArea, std::string(keyExpr));
  report(s, st, runtime::gen::kNoAlias, "DBSETRELAT");
}

}  // namespace virivu::data
