// The table operations the data procedures use, over the table layer's work areas.
//
// A thin layer: each call acts on the session's current work area through the table
// layer's facade (runtime/table/db_api.h: the same path translation, default alias
// and error handling, Retry running an operation again and Default giving up) and
// turns its results into the logical answers the desk's procedures test (USE_NET
// looks at NETERR(), CINDEX at whether an index file was written). Errors that a
// caller does not test go to the session's error handler; these functions never
// print. Where they differ from the facade, on purpose:
//  - opening a table that does not exist returns false without an error: the
//    start-up code creates the missing tables itself;
//  - a name without extension gets ".DBF" for tables and ".NTX" for indexes only
//    when it does not exist as written.
// As in the facade, an open refused because another station holds the table sets
// NETERR() and returns false without an error; so does an append refused for its
// file lock. An index build refused because another station holds the file returns
// false without an error too.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/error/result.h"
#include "runtime/table/field_codec.h"
#include "runtime/value/value.h"

namespace virivu::runtime {
class Session;
}

namespace virivu::data {

using runtime::Session;

int currentArea(Session& s);
void selectArea(Session& s, int area);
// Opens a table in the current area (closing what was there), shared unless
// `exclusive`; false when the open failed (then netErr() says whether another
// station holds it in a conflicting mode).
bool openTable(Session& s, std::string_view dosPath, bool exclusive);
bool netErr(Session& s);
// Sets NETERR() (the error handler's answer to another station's lock: the caller
// tests NETERR() rather than seeing an error).
void setNetErr(Session& s, bool held);
bool areaUsed(Session& s);
void closeArea(Session& s);
void closeAll(Session& s);

bool setIndex(Session& s, std::string_view ntxPath);
// The same, but an index file another program holds is an answer (Held), not an
// error; any other failure went through the error handler (Failed).
enum class IndexOpen { Open, Held, Failed };
IndexOpen setIndexUnlessHeld(Session& s, std::string_view ntxPath);
void clearIndexes(Session& s);
void setOrder(Session& s, int order);
// Builds an index over every record of the current area's table with a key text
// (the table layer's plain build, DBCREATEIN); false when it could not be written.
// `storedKey`, when not empty, is written into the file as its key expression in
// place of `key`. `perRecord`, when set, runs once for each record after its key,
// with the area standing on that record (CINDEX's progress bar).
bool createIndex(Session& s, std::string_view ntxPath, std::string_view key,
                 std::string_view storedKey = {},
                 const std::function<void(std::uint32_t recno)>& perRecord = {});

void goTop(Session& s);
void goBottom(Session& s);
bool eof(Session& s);
std::uint32_t recno(Session& s);
std::uint32_t recordCount(Session& s);  // LASTREC()
std::string alias(Session& s);

std::optional<runtime::Value> fieldValue(Session& s, std::string_view field);
// A field of the current record as the screens read it: NIL when there is no such
// field; the text ("" when not text), the number (0), the date (0, the empty date),
// the logical (false when not logical).
runtime::Value fieldOf(Session& s, std::string_view name);
std::string textOf(Session& s, std::string_view name);
double numOf(Session& s, std::string_view name);
std::int32_t dateOf(Session& s, std::string_view name);
bool logicalOf(Session& s, std::string_view name);
bool putField(Session& s, std::string_view field, const runtime::Value& v);

// Moving in the current area, reading its position and its orders. A move that
// fails goes to the error handler as in the facade, and then returns false.
bool skip(Session& s, long n = 1);
bool goTo(Session& s, std::uint32_t recno);
// Seeks a key in the controlling order; returns FOUND() (false after an error too).
bool seek(Session& s, const runtime::Value& key, bool softseek = false);
bool found(Session& s);
int order(Session& s);       // INDEXORD(): 0 in record order
int orderCount(Session& s);  // the indexes open in the area
// The current record's key value under an open index (1-based order); "" when
// there is no such order or the key could not be made.
std::string recordKey(Session& s, int order);
int fieldCount(Session& s);
// 1-based position of a field, 0 when there is none (FIELDPOS()).
int fieldPos(Session& s, std::string_view name);
// The names of the current table's fields, in order; empty when no table is open.
std::vector<std::string> fieldNames(Session& s);
// The current table's field definitions, in file order; empty when no table is open.
std::vector<runtime::FieldDef> fieldDefs(Session& s);
// The host path of the current area's table; "" when the area holds none.
std::string tablePath(Session& s);
// Field `index` (0-based) of the current record into `out`, exactly as the table
// gives it: a memo field holds its text ("" when the memo cannot be read, and the
// failure is returned, so that a damaged memo can be told from an empty one). Nothing
// is raised: the failure is the answer, for the caller to show.
runtime::Status readFieldAt(Session& s, int index, runtime::Value& out);
// BOF(): the last move went up past the first record.
bool atTop(Session& s);

// The current record's deletion mark (DELETED()), and the mark set or cleared:
// false when that failed (the failure went to the error handler).
bool deleted(Session& s);
bool setDeleted(Session& s, bool mark);
// Drops the current record's changes not yet written (the buffer is read again).
void discardChanges(Session& s);
// Writes the current record's changes and its keys now; false after a failure went
// to the error handler.
bool flush(Session& s);

// Appends a blank record (locked by the table layer) without a file lock.
bool appendBlank(Session& s);
bool fileLock(Session& s);
bool recordLock(Session& s);
// Waits until the current record's lock is granted, as the desk's procedures do
// before they write a record another station may hold: it tries again, after
// kLockRetryPause, only while another station holds the lock. Any other failure goes
// to the error handler (its Retry tries again, Break unwinds); false when the handler
// answered Default, and the record is then not locked.
constexpr double kLockRetryPause = 0.1;  // seconds between two tries
bool waitRecordLock(Session& s);
void unlock(Session& s);
void commit(Session& s);

// Removes deleted records (exclusive use); with `compactMemo` the memo file is
// rewritten without the blocks no longer referenced.
bool pack(Session& s, bool compactMemo);

// Creates a table from a list of fields, through a structure table as the desk does:
// the structure table `workFile` is made, filled with one record per field, the
// table created from it, and the structure table deleted.
bool createFromStructure(Session& s, std::string_view workFile, std::string_view table,
                         const std::vector<runtime::FieldDef>& fields);

// Relation from the current area to a child area by a key expression.
void setRelation(Session& s, int childArea, std::string_view keyExpr);

// Restores the selected area when it goes out of scope (unless dismissed).
class AreaGuard {
 public:
  explicit AreaGuard(Session& s) : s_(s), area_(currentArea(s)) {}
  ~AreaGuard() {
    if (!dismissed_) selectArea(s_, area_);
  }
  void dismiss() { dismissed_ = true; }
  AreaGuard(const AreaGuard&) = delete;
  AreaGuard& operator=(const AreaGuard&) = delete;

 private:
  Session& s_;
  int area_;
  bool dismissed_ = false;
};

}  // namespace virivu::data
