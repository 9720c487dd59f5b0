/*
 * Checks log-ins and running sessions by reading the user table from the first record to the last,
 * opening it afresh for each call. checkLogIn finds the record by name and password and may pass
 * it to replaceHash, which opens the table again to write. The name it returns is what
 * stillAllowed later expects. Both skip deleted and inactive records before comparing names.
 */
#include "dashboard/users.h"

#include "data/password_hash.h"
#include "runtime/table/dbf_file.h"
#include "runtime/table/field_codec.h"
#include "runtime/value/text.h"

namespace virivu::dashboard {

using runtime::DbfFile;

namespace {

// An index of -1 means the table has no such column. checkLogIn fills the members by position, so
// their order matters.
struct UserFields {
  int name = -1, password = -1, exclude = -1, active = -1;
};

// rec is a whole record, with the deletion mark in byte 0. A missing column reads as empty text.
std::string fieldText(const DbfFile& t, int f, const char* rec) {
  if (f < 0) return {};
  const runtime::FieldDef& d = t.fields()[static_cast<std::size_t>(f)];
  return runtime::trimmed(std::string_view(rec + d.offset, static_cast<std::size_t>(d.len)));
}

// Blank, "F" or a missing column counts as not active.
bool isActive(const DbfFile& t, int f, const char* rec) {
  std::string v = fieldText(t, f, rec);
  return !v.empty() && (v[0] == 'T' || v[0] == 't' || v[0] == 'Y' || v[0] == 'y');
}

bool excludesSupervisor(const std::string& exclude) {
  return runtime::upper(exclude).find('Z') != std::string::npos;
}

// A stored password in an older form becomes a new hash, if the record still holds it.
void replaceHash(const std::string& path, std::uint32_t recno, int field, const std::string& old,
                 std::string_view password) {
  auto t = DbfFile::open(path, runtime::OpenMode{true, false});
  // The log-in has already been decided, so failing here only leaves the old hash in place.
  if (!t) return;
  DbfFile& tab = **t;
  auto locked = tab.lockRecord(recno);
  if (!locked || !locked.value()) return;  // another station has it: next time
  std::string rec(static_cast<std::size_t>(tab.recLen()), ' ');
  // Read again under the lock: if the password was changed since it was checked, the new one must
  // not be overwritten.
  if (tab.read(recno, rec.data()) && fieldText(tab, field, rec.data()) == old) {
    std::string hash = data::hashPassword(password);
    const runtime::FieldDef& d = tab.fields()[static_cast<std::size_t>(field)];
    // A hash wider than the column is not stored, because a cut one would no longer match the
    // password.
    if (static_cast<int>(hash.size()) <= d.len &&
        runtime::encodeField(d, runtime::Value::str(hash), rec.data()))
      (void)tab.write(recno,
                      rec.data());  // failed: the old form still logs in, and is replaced next time
  }
  // Closing gives the record lock back; a failure leaves the record as it was.
  (void)tab.close(runtime::systemToday());
}

}  // namespace

LogInResult checkLogIn(const std::string& userTable, std::string_view name, std::string_view password) {
  LogInResult res;
  auto t = DbfFile::open(userTable, runtime::OpenMode{true, true});
  if (!t) {
    res.outcome = LogIn::NoTable;
    return res;
  }
  DbfFile& tab = **t;
  UserFields f{tab.fieldIndex("NAME"), tab.fieldIndex("PASSWORD"), tab.fieldIndex("EXCLUDE"),
               tab.fieldIndex("ACTIVE")};
  std::string want = runtime::upper(runtime::trimmed(name));
  std::string rec(static_cast<std::size_t>(tab.recLen()), ' ');
  // Returns the default outcome, Wrong, when no name is given or a needed column is missing.
  if (want.empty() || f.name < 0 || f.password < 0) return res;
  for (std::uint32_t r = 1; r <= tab.count(); ++r) {
    if (!tab.read(r, rec.data()) || rec[0] == '*' || !isActive(tab, f.active, rec.data())) continue;
    std::string stored = fieldText(tab, f.name, rec.data());
    if (runtime::upper(stored) != want) continue;
    std::string hash = fieldText(tab, f.password, rec.data());
    data::PasswordCheck c = data::checkPassword(password, hash);
    // Users may share a name, so a wrong password moves on to the next record instead of ending
    // the search.
    if (!c.matches) continue;
    // The stored spelling, not the typed one, because stillAllowed compares it exactly.
    res.name = stored;
    res.outcome =
        excludesSupervisor(fieldText(tab, f.exclude, rec.data())) ? LogIn::Excluded : LogIn::Granted;
    // Copied first: tab refers into the table that reset() closes, and replaceHash opens the same
    // file again.
    std::string path = tab.path();
    int field = f.password;
    t->reset();
    if (c.replace) replaceHash(path, r, field, hash, password);
    return res;
  }
  return res;
}

bool stillAllowed(const std::string& userTable, const std::string& name) {
  auto t = DbfFile::open(userTable, runtime::OpenMode{true, true});
  if (!t) return false;
  DbfFile& tab = **t;
  int fn = tab.fieldIndex("NAME"), fe = tab.fieldIndex("EXCLUDE"), fa = tab.fieldIndex("ACTIVE");
  std::string rec(static_cast<std::size_t>(tab.recLen()), ' ');
  for (std::uint32_t r = 1; r <= tab.count(); ++r) {
    if (!tab.read(r, rec.data()) || rec[0] == '*' || !isActive(tab, fa, rec.data())) continue;
    // No change of case here, unlike the log-in: the name comes from the table itself.
    if (fieldText(tab, fn, rec.data()) != name) continue;
    if (!excludesSupervisor(fieldText(tab, fe, rec.data()))) return true;
  }
  return false;
}

}  // namespace virivu::dashboard
