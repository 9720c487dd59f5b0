/*
 * Runs table calls on a Session's work areas and takes a failed Status to the session's error
 * handler. A typical call resolves its DOS-style name with tableHostPath and runs the matching
 * WorkArea method in a lambda, which guarded passes to attempt; attempt loops until success, an
 * accepted failure or the handler's answer. Lambdas that work on the current area fetch it
 * themselves, so a retry acts on the area selected at that moment. Results beyond plain success
 * leave through captured variables that start at their failure value, such as -1 or false.
 * WorkAreas holds the shared state: the selection, genHint, and netErr, which useTableFile and
 * DBAPPEND reset first.
 */
#include "runtime/table/db_api.h"

#include <algorithm>
#include <cctype>

#include "runtime/error/error.h"
#include "runtime/files/files.h"
#include "runtime/session/session.h"
#include "runtime/value/text.h"

namespace virivu::runtime {

namespace {

// The failure's kind outranks the caller's dflt only where a case names it. NotFound has none, so
// an unknown alias in DBSETRELAT keeps that caller's gen::kNoAlias, while Locked becomes
// gen::kLock whatever the caller passed.
int genOf(const Failure& f, int dflt) {
  switch (f.kind) {
    case FailKind::Corrupt: return gen::kCorruption;
    case FailKind::Locked: return gen::kLock;
    case FailKind::BadArg: return gen::kArgument;
    // Refused by the operating system (access denied, write protected: a DOS error
    // says which) is the operation's own error; refused by the table layer itself,
    // an operation it does not support.
    case FailKind::Refused: return f.dosError != 0 ? dflt : gen::kUnsupported;
    default: return dflt;
  }
}

// Runs op until it succeeds, fails with one of `answers` (returned at once, no
// error), or the handler answers Default (the failure is returned) or Break (throws).
template <class Op>
Status attempt(Session& s, const char* name, int dfltGen, Op&& op,
               std::initializer_list<FailKind> answers = {}) {
  // op must be fit to run more than once, since Retry calls the same object again with whatever
  // its captures then hold.
  WorkAreas& w = s.areas();
  for (int tries = 1;; ++tries) {
    // Cleared before each try, so a code left by an earlier operation or try cannot label this
    // failure. A hint that is nonzero after op wins over genOf below.
    w.genHint = 0;
    Status st = op();
    if (st) return st;
    const Failure& f = st.failure();
    // Tested before the description is built, so an accepted failure never reaches the handler,
    // not even on a later try.
    if (std::find(answers.begin(), answers.end(), f.kind) != answers.end()) return st;
    ErrorDescription e = describe(f, w.genHint ? w.genHint : genOf(f, dfltGen), "DBFNTX", name);
    e.tries = tries;
    e.canRetry = true;
    e.canDefault = true;
    // True means Retry: the loop goes round with tries one higher, so an operation that fails
    // twice and then succeeds shows the handler tries 1 and 2. False means Default, and the caller
    // gets the last failure.
    if (!s.raiseOrBreak(e)) return st;
  }
}

// The same, true on success.
template <class Op>
bool guarded(Session& s, const char* name, int dfltGen, Op&& op) {
  return attempt(s, name, dfltGen, std::forward<Op>(op)).ok();
}

WorkArea& cur(Session& s) { return s.areas().current(); }

}  // namespace

// attempt is a template local to this file; fixing its operation type to std::function gives other
// code a plain function to call.
Status tableOp(Session& s, const char* name, int dfltGen, const std::function<Status()>& op,
               std::initializer_list<FailKind> answers) {
  return attempt(s, name, dfltGen, op, answers);
}

// The directory is cut before the extension, so a dot in a directory name does no harm.
// "C:\DATA.OLD\pin.dbf" becomes "pin.dbf", then "pin", then "PIN". The cut is at the first dot of
// the file name: "A.B.DBF" gives "A".
std::string tableAlias(std::string_view file) {
  std::string f = trimmed(file);
  std::size_t slash = f.find_last_of("\\/:");
  if (slash != std::string::npos) f = f.substr(slash + 1);
  std::size_t dot = f.find('.');
  if (dot != std::string::npos) f = f.substr(0, dot);
  return upper(f);
}

std::string tableFileName(std::string_view name, std::string_view ext) {
  std::string n = trimmed(name);
  std::size_t slash = n.find_last_of("\\/:");
  // Only the part after the last separator is searched for a dot. "C:\DATA.OLD\PIN" has its dot in
  // the directory and still gains ext, while "PIN.DAT" stays as it is. The extension goes onto n,
  // which keeps the directory.
  std::string last = slash == std::string::npos ? n : n.substr(slash + 1);
  if (last.find('.') == std::string::npos) n += ext;
  return n;
}

Result<std::string> tableHostPath(Session& s, std::string_view name, std::string_view ext) {
  Result<HostPath> h = s.files().resolve(tableFileName(name, ext));
  if (!h) return h.takeFailure();
  return h->host;
}

bool DBSELECTAR(Session& s, std::string_view area) {
  if (trimmed(area) == "0") return DBSELECTAR(s, 0);  // the first free area
  int n = s.areas().resolve(area);
  if (n == 0) {
    return !guarded(s, "DBSELECTAR", gen::kNoAlias, [&]() -> Status {
      return Failure::make(FailKind::NotFound, "alias " + std::string(area) + " does not exist");
    });
  }
  s.areas().select(n);
  return true;
}

bool DBSELECTAR(Session& s, int area) {
  // firstFree gives 0 when no area is free, the value DBUSEAREA tests for as well; the range check
  // below then refuses it.
  if (area == 0) area = s.areas().firstFree();
  if (area < 1 || area > kMaxAreas) {
    (void)guarded(s, "DBSELECTAR", gen::kBound, [&]() -> Status {
      return Failure::make(FailKind::BadArg, "work area " + std::to_string(area) + " does not exist");
    });
    return false;
  }
  s.areas().select(area);
  return true;
}

bool DBUSEAREA(Session& s, bool newArea, std::string_view driver, std::string_view file,
               std::string_view alias, std::optional<bool> shared, bool readOnly) {
  (void)driver;  // one driver: .DBF with .NTX indexes
  WorkAreas& w = s.areas();
  if (newArea) {
    int n = w.firstFree();
    if (n == 0)
      return guarded(s, "DBUSEAREA", gen::kLimit,
                     []() -> Status {
                       return Failure::make(FailKind::Refused, "all work areas are in use");
                     }) &&
             false;
    // Selected before the path is resolved and the file opened, so the new area stays current even
    // when either of those fails.
    w.select(n);
  }
  Result<std::string> path = tableHostPath(s, file, ".DBF");
  if (!path) return guarded(s, "DBUSEAREA", gen::kOpen, [&]() -> Status { return path.failure(); });
  // Both branches give an upper-case alias, so the given and the derived form follow one
  // convention.
  std::string a = alias.empty() ? tableAlias(file) : upper(trimmed(alias));
  return useTableFile(s, *path, a, OpenMode{shared.value_or(!s.set().exclusive), readOnly});
}

// A false result has several causes. NETERR() is true only when the file was locked; with
// missingIsAnswer a missing file gives false with NETERR() false, which lets the caller tell the
// two apart.
bool useTableFile(Session& s, const std::string& hostPath, const std::string& alias, OpenMode mode,
                  bool missingIsAnswer) {
  WorkAreas& w = s.areas();
  w.netErr = false;
  // Named so that both calls below can share it: a braced list of kinds cannot be an operand of
  // ?:, so the whole call is chosen instead.
  auto open = [&] { return w.current().open(hostPath, alias, mode); };
  // Another station holding the file is NETERR(), not an error.
  Status st = missingIsAnswer
                  ? attempt(s, "DBUSEAREA", gen::kOpen, open, {FailKind::Locked, FailKind::NotFound})
                  : attempt(s, "DBUSEAREA", gen::kOpen, open, {FailKind::Locked});
  // Set from the final status only, so a lock met on an earlier try could not linger here; Locked
  // is an accepted answer and ends the loop at once.
  w.netErr = !st && st.failure().kind == FailKind::Locked;
  return st && w.current().used();
}

void DBCLOSEAREA(Session& s) {
  (void)guarded(s, "DBCLOSEAREA", gen::kClose, [&] { return cur(s).close(); });
  // Also reached when the close failed and the handler answered Default; a Break throws past it.
  s.areas().bump();
}

void DBCLOSEALL(Session& s) {
  WorkAreas& w = s.areas();
  // Each area has its own guarded call, so Default on one failed close moves on to the next area.
  // A Break leaves the later areas untouched and the selection unchanged.
  for (int i = 1; i <= kMaxAreas; ++i)
    (void)guarded(s, "DBCLOSEALL", gen::kClose, [&] { return w.area(i).close(); });
  w.select(1);
}

bool NETERR(Session& s) { return s.areas().netErr; }

bool DBSETINDEX(Session& s, std::string_view file) {
  return guarded(s, "DBSETINDEX", gen::kOpen, [&]() -> Status {
    // Resolved inside the operation, so a bad name reaches the handler like a failed open, and
    // Retry resolves it afresh.
    Result<std::string> path = tableHostPath(s, file, ".NTX");
    if (!path) return path.takeFailure();
    return cur(s).addIndex(*path);
  });
}

void DBCLEARIND(Session& s) {
  (void)guarded(s, "DBCLEARIND", gen::kWrite, [&] { return cur(s).clearIndexes(); });
}

bool DBSETORDER(Session& s, int order) {
  return guarded(s, "DBSETORDER", gen::kNoOrder, [&] { return cur(s).setOrder(order); });
}

bool DBCREATEIN(Session& s, std::string_view file, std::string_view keyText, bool unique,
                const BuildHook& hook, std::string_view storedKey, std::string_view forCondition) {
  std::string key = trimmed(keyText), stored = trimmed(storedKey);
  IndexShape shape{trimmed(forCondition), false};
  return guarded(s, "DBCREATEIN", gen::kCreate, [&]() -> Status {
    Result<std::string> path = tableHostPath(s, file, ".NTX");
    if (!path) return path.takeFailure();
    // Retry calls createIndex again with the same hook, so a hook that counts records may meet
    // some of them twice.
    return cur(s).createIndex(*path, key, unique, hook, stored, shape);
  });
}

bool DBREINDEX(Session& s) {
  return guarded(s, "DBREINDEX", gen::kCreate, [&] { return cur(s).reindex(); });
}

bool storeIndexKey(Session& s, std::string_view file, std::string_view key) {
  std::string k = trimmed(key);
  return guarded(s, "DBCREATEIN", gen::kWrite, [&]() -> Status {
    Result<std::string> path = tableHostPath(s, file, ".NTX");
    if (!path) return path.takeFailure();
    // Opened apart from any work area and owned by x, which releases it when the lambda returns,
    // so each try starts with a fresh NtxIndex.
    Result<std::unique_ptr<NtxIndex>> x = NtxIndex::open(*path, false, false);
    if (!x) return x.takeFailure();
    return (*x)->storeKeyExpr(k);
  });
}

bool DBSETRELAT(Session& s, std::string_view childAlias, std::string_view keyText) {
  int child = s.areas().areaOfAlias(childAlias);
  return guarded(s, "DBSETRELAT", gen::kNoAlias, [&]() -> Status {
    // Tested inside the operation so that an unknown alias, for which the lookup gives 0, goes to
    // the handler instead of being passed to setRelation.
    if (child == 0)
      return Failure::make(FailKind::NotFound, "alias " + std::string(childAlias) + " does not exist");
    return cur(s).setRelation(child, std::string(keyText));
  });
}

void DBCLEARREL(Session& s) { cur(s).clearRelations(); }

bool DBSETFILTER(Session& s, std::string_view condition) {
  return guarded(s, "DBSETFILTER", gen::kSyntax,
                 [&] { return cur(s).setFilter(std::string(condition)); });
}

// Unlike DBSETFILTER, this drops the status and never calls the handler.
void DBCLEARFIL(Session& s) { (void)cur(s).setFilter(""); }

bool DBSEEK(Session& s, const Value& key, std::optional<bool> softseek, bool last) {
  bool soft = softseek.value_or(s.set().softseek);
  if (!guarded(s, "DBSEEK", gen::kRead, [&] { return cur(s).seek(key, soft, last); })) return false;
  // A seek that ran without failure can still return false: the answer is found(), not the status.
  // False therefore means either no match or an error answered with Default.
  return cur(s).found();
}

void DBGOTOP(Session& s) {
  (void)guarded(s, "DBGOTOP", gen::kRead, [&] { return cur(s).goTop(); });
}
void DBGOBOTTOM(Session& s) {
  (void)guarded(s, "DBGOBOTTOM", gen::kRead, [&] { return cur(s).goBottom(); });
}
void DBGOTO(Session& s, std::uint32_t recno) {
  (void)guarded(s, "DBGOTO", gen::kRead, [&] { return cur(s).goTo(recno); });
}
void DBSKIP(Session& s, long n) {
  (void)guarded(s, "DBSKIP", gen::kRead, [&] { return cur(s).skip(n); });
}

bool DBAPPEND(Session& s) {
  WorkAreas& w = s.areas();
  w.netErr = false;
  bool lockedOut = false;
  bool ok = guarded(s, "DBAPPEND", gen::kWrite, [&]() -> Status {
    Status st = w.current().append();
    // guarded accepts no failure kinds as answers, so the lock is turned into success here to keep
    // it from the handler. lockedOut carries the news out; without it the call would return true
    // with no record added.
    if (!st && st.failure().kind == FailKind::Locked) {
      lockedOut = true;
      return {};
    }
    return st;
  });
  if (lockedOut) {
    w.netErr = true;
    return false;
  }
  return ok;
}

void DBDELETE(Session& s) {
  (void)guarded(s, "DBDELETE", gen::kWrite, [&] { return cur(s).setDeleted(true); });
}
void DBRECALL(Session& s) {
  (void)guarded(s, "DBRECALL", gen::kWrite, [&] { return cur(s).setDeleted(false); });
}
void DBCOMMIT(Session& s) {
  (void)guarded(s, "DBCOMMIT", gen::kWrite, [&] { return cur(s).commit(); });
}
void DBCOMMITALL(Session& s) {
  WorkAreas& w = s.areas();
  for (int i = 1; i <= kMaxAreas; ++i)
    (void)guarded(s, "DBCOMMITALL", gen::kWrite, [&] { return w.area(i).commit(); });
}

bool RLOCK(Session& s) {
  bool got = false;
  (void)guarded(s, "RLOCK", gen::kLock, [&]() -> Status {
    // Two outcomes are kept apart: a failure goes to the handler, while a lock that was simply not
    // obtained arrives as the value false and is returned without an error. NETERR() is not
    // touched.
    Result<bool> r = cur(s).rlock();
    if (!r) return r.takeFailure();
    got = *r;
    return {};
  });
  return got;
}

bool FLOCK(Session& s) {
  bool got = false;
  (void)guarded(s, "FLOCK", gen::kLock, [&]() -> Status {
    Result<bool> r = cur(s).flock();
    if (!r) return r.takeFailure();
    got = *r;
    return {};
  });
  return got;
}

void DBUNLOCK(Session& s) {
  (void)guarded(s, "DBUNLOCK", gen::kWrite, [&] { return cur(s).unlock(); });
}
void DBUNLOCKALL(Session& s) {
  WorkAreas& w = s.areas();
  for (int i = 1; i <= kMaxAreas; ++i)
    (void)guarded(s, "DBUNLOCKALL", gen::kWrite, [&] { return w.area(i).unlock(); });
}

// The work area counts fields from 0 and callers from 1, so index 0 becomes position 1. FIELDGET
// and FIELDPUT subtract the 1 again, and an index of -1 would show as position 0.
int FIELDPOS(Session& s, std::string_view name) { return cur(s).fieldIndex(trimmed(name)) + 1; }

Value FIELDGET(Session& s, int pos) {
  // Stays a default Value when the read fails before filling it and the handler answers Default.
  Value v;
  (void)guarded(s, "FIELDGET", gen::kRead, [&] { return cur(s).getField(pos - 1, v); });
  return v;
}

bool FIELDPUT(Session& s, int pos, const Value& v) {
  return guarded(s, "FIELDPUT", gen::kWrite, [&] { return cur(s).putField(pos - 1, v); });
}

// The position is not checked between the two calls, so whatever FIELDPOS gives for an unknown
// name goes on to getField, and a failure there is reported as FIELDGET.
Value fieldGet(Session& s, std::string_view name) { return FIELDGET(s, FIELDPOS(s, name)); }
bool fieldPut(Session& s, std::string_view name, const Value& v) {
  return FIELDPUT(s, FIELDPOS(s, name), v);
}

bool __DBCREATE(Session& s, std::string_view file, std::string_view structTable) {
  std::int32_t today = s.areas().today();
  return guarded(s, "__DBCREATE", gen::kCreate, [&]() -> Status {
    Result<std::string> path = tableHostPath(s, file, ".DBF");
    if (!path) return path.takeFailure();
    // A name made only of blanks counts as no structure table, because the test is made after
    // trimming.
    if (trimmed(structTable).empty()) return createStructureTable(*path, today);
    Result<std::string> from = tableHostPath(s, structTable, ".DBF");
    if (!from) return from.takeFailure();
    return createFromStructure(*path, *from, today);
  });
}

bool __DBPACK(Session& s, bool compactMemo) {
  return guarded(s, "__DBPACK", gen::kWrite, [&] { return cur(s).pack(compactMemo); });
}

bool __DBZAP(Session& s) {
  return guarded(s, "__DBZAP", gen::kWrite, [&] { return cur(s).zap(); });
}

long __DBAPP(Session& s, std::string_view from, TextFormat fmt) {
  long n = -1;
  (void)guarded(s, "__DBAPP", gen::kRead, [&]() -> Status {
    Result<std::string> path = tableHostPath(s, from, fmt == TextFormat::Table ? ".DBF" : ".TXT");
    if (!path) return path.takeFailure();
    Result<std::uint32_t> r = appendFrom(cur(s), *path, fmt);
    if (!r) return r.takeFailure();
    // Assigned only on success, so 0 means that nothing was appended and -1 that an error was
    // answered with Default. Retry runs the whole appendFrom again, not just its remainder.
    n = *r;
    return {};
  });
  return n;
}

long __DBCOPY(Session& s, std::string_view to, TextFormat fmt, std::string_view condition) {
  long n = -1;
  (void)guarded(s, "__DBCOPY", gen::kCreate, [&]() -> Status {
    // The format decides only the default extension: PIN becomes PIN.DBF for a table and PIN.TXT
    // for any other format, while a name with its own extension keeps it.
    Result<std::string> path = tableHostPath(s, to, fmt == TextFormat::Table ? ".DBF" : ".TXT");
    if (!path) return path.takeFailure();
    Result<std::uint32_t> r = copyTo(cur(s), *path, fmt, std::string(condition));
    if (!r) return r.takeFailure();
    n = *r;
    return {};
  });
  return n;
}

bool __DBCOPYSTRUCT(Session& s, std::string_view to) {
  return guarded(s, "__DBCOPYSTRUCT", gen::kCreate, [&]() -> Status {
    Result<std::string> path = tableHostPath(s, to, ".DBF");
    if (!path) return path.takeFailure();
    return copyStructure(cur(s), *path);
  });
}

bool __DBCOPYXSTRUCT(Session& s, std::string_view to) {
  return guarded(s, "__DBCOPYXSTRUCT", gen::kCreate, [&]() -> Status {
    Result<std::string> path = tableHostPath(s, to, ".DBF");
    if (!path) return path.takeFailure();
    return structureOf(cur(s), *path);
  });
}

long __DBSORT(Session& s, std::string_view to, std::string_view field) {
  long n = -1;
  (void)guarded(s, "__DBSORT", gen::kCreate, [&]() -> Status {
    Result<std::string> path = tableHostPath(s, to, ".DBF");
    if (!path) return path.takeFailure();
    Result<std::uint32_t> r = sortTo(cur(s), *path, std::string(field));
    if (!r) return r.takeFailure();
    // The count leaves through n because guarded reports only success or failure.
    n = *r;
    return {};
  });
  return n;
}

}  // namespace virivu::runtime
