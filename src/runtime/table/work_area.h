// Work areas: the station's 15 numbered slots for open tables (1-10 also A-J).
//
// A WorkArea holds one open table (DbfFile) with its index files (the first opened
// is order 1), the controlling order (0 = record order), a filter, relations to
// child areas and the position: record number, EOF/BOF/FOUND and the current
// record's bytes. Field writes go into that buffer and reach the disk, with every
// index's keys, when the record is left, committed or unlocked (flush()).
//
// Every movement applies the visibility rule: a record is passed over when SET
// DELETED is on and it is marked, or when the filter is false for it. After every
// movement each relation positions its child (a seek of the key in the child's
// controlling order, or a GOTO when the child has none). At the end of the table the
// area stands on the phantom record (count + 1, all blanks) with EOF true.
//
// WorkAreas is the Session's slot (Session::areas()) and the FieldAccess that the
// expression compiler reads fields through. Key expressions, filters and relation
// keys are evaluated with their own area selected, so unqualified names mean that
// area's fields; the caller's selection is restored afterwards.
//
// Shared mode: counts are refreshed from the header before going to the bottom,
// before appending and when a move runs past the end; records are re-read from the
// disk on every move and after a lock is granted; the indexes check their change
// counters (ntx_index.h). Writing to a record without its lock (or the file lock)
// is refused with gen::kUnlocked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/error/result.h"
#include "runtime/expr/expr.h"
#include "runtime/table/dbf_file.h"
#include "runtime/table/ntx_index.h"
#include "runtime/value/value.h"

namespace virivu::runtime {

class Session;
class WorkAreas;

constexpr int kMaxAreas = 15;

struct IndexOrder {
  std::unique_ptr<NtxIndex> ntx;
  Expr key;      // compiled from the key stored in the file
  Expr forCond;  // empty when the index has no FOR condition
};

struct Relation {
  int child = 0;  // area number
  Expr key;
  std::string keyText;
};

// How an index orders and what it holds beyond its key: the FOR condition that a
// record must satisfy to be in it ("" for every record), and whether the tree is in
// descending order (as the file's descending flag says).
struct IndexShape {
  std::string forCond;
  bool descending = false;
};

// Per-record callback of an index build: the record number just evaluated.
using BuildHook = std::function<void(std::uint32_t recno)>;

class WorkArea {
 public:
  WorkArea(WorkAreas& owner, int number) : owner_(owner), number_(number) {}
  ~WorkArea();

  int number() const { return number_; }
  bool used() const { return dbf_ != nullptr; }
  const std::string& alias() const { return alias_; }
  DbfFile* table() { return dbf_.get(); }

  // Opening and closing. hostPath is a host path (already translated).
  Status open(const std::string& hostPath, const std::string& alias, OpenMode mode);
  Status close();
  Status addIndex(const std::string& hostPath);
  Status clearIndexes();
  // Builds an index over every record and attaches it as the next order (selecting
  // it when it is the only one). storedKey, when not empty, is written as the key
  // expression instead of keyText (a key with a progress hook stores the plain key).
  Status createIndex(const std::string& hostPath, const std::string& keyText, bool unique,
                     const BuildHook& hook = {}, const std::string& storedKey = {},
                     const IndexShape& shape = {});
  // Rebuilds every open index of the area as its file describes it (key, unique,
  // FOR condition, descending order).
  Status reindex(const BuildHook& hook = {});
  Status setOrder(int n);  // 0 = record order; Refused when out of range
  int order() const { return order_; }
  int orderCount() const { return static_cast<int>(orders_.size()); }
  IndexOrder* orderAt(int n) { return n >= 1 && n <= orderCount() ? &orders_[n - 1] : nullptr; }

  Status setFilter(const std::string& text);  // "" clears
  const std::string& filterText() const { return filterText_; }
  Status setRelation(int childArea, const std::string& keyText);
  void clearRelations() { relations_.clear(); }
  const std::vector<Relation>& relations() const { return relations_; }

  // Position.
  Status goTop();
  Status goBottom();
  Status goTo(std::uint32_t recno);
  Status skip(long n);
  // Seeks a key value in the controlling order. softseek: a failed seek stands on the
  // next key instead of EOF. last: the last of equal keys.
  Status seek(const Value& key, bool softseek, bool last = false);
  std::uint32_t recno() const { return recno_; }
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  bool found() const { return found_; }
  bool deleted() const { return !buf_.empty() && buf_[0] == '*'; }
  std::uint32_t recCount();  // refreshed in shared mode, except during an index build

  // Fields of the current record.
  int fieldCount() const;
  int fieldIndex(std::string_view name) const;
  Status getField(int index, Value& out);
  Status putField(int index, const Value& v);
  Status setDeleted(bool mark);
  const std::string& recordBytes() const { return buf_; }

  // Changes and locks.
  // Appends a blank record and stands on it; shared: under the header lock, the new
  // record locked. Locked (no error) when another station holds the file lock.
  Status append();
  Status flush();  // writes a changed record and its keys
  // Drops the current record's unwritten changes (a flush that failed leaves them),
  // so that no later move writes a change its caller has given up.
  void discardChanges();
  Status commit();  // flush(), and the appended records still waiting reach the file
  Result<bool> rlock(std::uint32_t recno = 0);  // 0: the current record
  Result<bool> flock();
  Status unlock();
  // Exclusive use: drop marked records (compactMemo: also rewrite the memo file
  // without abandoned blocks), or all records; both rebuild the open indexes.
  Status pack(bool compactMemo = false);
  Status zap();

  // The key of the current record for order n (1-based), and whether the order's
  // FOR condition takes it.
  Status indexKey(int n, std::string& key, bool& included);

  // SET DELETED of the session: marked records are hidden.
  bool hidesDeleted();
  std::int32_t today();

  // Makes bytes the current record recno without reading (sequential scans that
  // read many records at once). The caller has flushed.
  void standOn(std::uint32_t recno, const char* bytes);

  // Evaluates an expression with this area selected.
  void evalHere(const Expr& e, Value& out);
  bool testHere(const Expr& e);

 private:
  friend class WorkAreas;
  Session& session();
  Status load(std::uint32_t recno);  // reads the record (count+1: the phantom)
  void setPhantom();
  bool visible();
  Status keyOf(IndexOrder& o, std::string& key);
  Status syncCursor(IndexOrder& o);
  Status afterMove();
  Status goEnd(bool top);        // goTop() / goBottom()
  Status skipVisible(long dir);  // from the current record to the next visible one
  Status indexStep(IndexOrder& o, bool forward, bool& on);
  Status positionOnIndex(IndexOrder& o, bool on);
  Status beginIndexUpdate(IndexOrder& o);
  Status repairIndex(IndexOrder& o);
  Status requireExclusive(const char* what);
  Status requireLock();
  Status attachIndex(std::unique_ptr<NtxIndex> ntx);
  // Builds one index file from every record; the area is left on the phantom record.
  Status buildIndexFile(const std::string& path, const std::string& keyText, const std::string& stored,
                        bool unique, const BuildHook& hook, const IndexShape& shape);

  WorkAreas& owner_;
  int number_;
  std::string alias_;
  std::unique_ptr<DbfFile> dbf_;
  std::vector<IndexOrder> orders_;
  int order_ = 0;
  Expr filter_;
  std::string filterText_;
  std::vector<Relation> relations_;

  std::uint32_t recno_ = 0;
  bool eof_ = true, bof_ = true, found_ = false;
  std::string buf_;    // the current record
  std::string orig_;   // as read, while buf_ has unwritten changes
  std::string blank_;  // room reused by append() for its blank record
  bool dirty_ = false;
  bool cursorSynced_ = false;  // the controlling index's cursor stands on recno_
  bool cursorAhead_ = false;   // ... or, the record not being in it, on its successor
  bool countHeld_ = false;     // an index build runs: recCount() answers its count
  Value scratch_;
};

// The locks an operation on an area takes as it goes (each append of APPEND FROM
// locks its new record), given back on every way out of the operation. release()
// at the end writes the last record and reports how that went; leaving the scope
// early gives them back too, the answer dropped (the failure that ended the
// operation is the one reported).
class AreaLocksScope {
 public:
  explicit AreaLocksScope(WorkArea& a) : a_(&a) {}
  ~AreaLocksScope() { (void)release(); }
  AreaLocksScope(const AreaLocksScope&) = delete;
  AreaLocksScope& operator=(const AreaLocksScope&) = delete;
  Status release() {
    WorkArea* a = a_;
    a_ = nullptr;
    return a ? a->unlock() : Status{};
  }

 private:
  WorkArea* a_;
};

class WorkAreas : public FieldAccess {
 public:
  explicit WorkAreas(Session& s);
  ~WorkAreas() override;

  Session& session() { return s_; }
  WorkArea& area(int n) { return *areas_[static_cast<std::size_t>(n - 1)]; }
  WorkArea& current() { return area(current_); }
  int currentNumber() const { return current_; }
  void select(int n) { current_ = n; }
  // An area by number text ("1".."15"), letter (A..J) or alias; 0 when none. An
  // alias names an open area; numbers and letters any area.
  int resolve(std::string_view name) const;
  // The first area with no table (for a new-area open); 0 when all are in use.
  int firstFree() const;
  void closeAll();

  // NETERR(): set by an open refused because another station holds the file, and by
  // an append refused for the file lock; cleared by the next open or append.
  bool netErr = false;
  // The generic error code (gen::k...) of the last refused operation, for the facade.
  int genHint = 0;
  int relationDepth = 0;  // relations being followed right now
  // Today for header dates (the session clock when there is one).
  std::int32_t today();
  void bump() { gen_ = nextGeneration(); }

  // FieldAccess.
  int currentArea() override { return current_; }
  void selectArea(int area) override {
    if (area >= 1 && area <= kMaxAreas) current_ = area;
  }
  int areaOfAlias(std::string_view alias) override;
  bool findField(int area, std::string_view name, FieldHandle& out) override;
  Status readField(const FieldHandle& h, Value& out) override;
  Status writeField(const FieldHandle& h, const Value& v) override;
  std::uint64_t generation() override { return gen_; }

 private:
  Session& s_;
  std::vector<std::unique_ptr<WorkArea>> areas_;
  int current_ = 1;
  std::uint64_t gen_;
};

// Registers EOF(), BOF(), RECNO(), DELETED(), FOUND(), RECCOUNT(), LASTREC() and the
// other table functions in the expression registry (idempotent).
void registerTableFunctions();

}  // namespace virivu::runtime
