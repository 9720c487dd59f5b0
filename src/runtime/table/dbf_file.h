// DbfFile: one open .DBF table file (and its .DBT memo file), the record store.
//
// Owns the File handles; knows the header, reads and writes whole records by number,
// appends, and holds this station's byte-range locks on the table. It keeps no copy
// of any record: in shared mode every read goes to the disk, so a station sees the
// others' writes, and count() is refreshed from the header by refresh().
//
// What must hold:
//  - An append writes the record first and the header's count after it; a table
//    whose count is less than its whole records (a station died in between) opens
//    with the count the whole records support. A count beyond the file is damage.
//  - Opening never writes. A damaged header gives a Corrupt failure and the file is
//    left as it was.
//  - Locks (formats.md): header/append lock at byte 1,000,000,000; record n at
//    1,000,000,000 + n; the file lock covers every record lock. They belong to this
//    open file description, so two DbfFiles in one process exclude each other.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/error/result.h"
#include "runtime/files/byte_lock.h"
#include "runtime/files/file.h"
#include "runtime/table/dbf_header.h"
#include "runtime/table/memo_file.h"

namespace virivu::runtime {

struct OpenMode {
  bool shared = true;
  bool readOnly = false;
};

class DbfFile {
 public:
  // Opens path (a host path). The memo file is the same name with extension .DBT
  // (found whatever the case of the extension).
  static Result<std::unique_ptr<DbfFile>> open(const std::string& path, OpenMode mode);
  // Creates an empty table (and its .DBT when a field is a memo). Replaces files.
  // today is a Julian day number for the header's date.
  static Status create(const std::string& path, const std::vector<FieldDef>& fields, std::int32_t today);

  ~DbfFile();
  DbfFile(const DbfFile&) = delete;
  DbfFile& operator=(const DbfFile&) = delete;

  const std::string& path() const { return file_.path(); }
  const DbfHeader& header() const { return h_; }
  const std::vector<FieldDef>& fields() const { return h_.fields; }
  int recLen() const { return h_.recLen; }
  // Field number (0-based) of a name, case-insensitive; -1 when there is none.
  int fieldIndex(std::string_view name) const;
  bool shared() const { return mode_.shared; }
  bool readOnly() const { return mode_.readOnly; }
  MemoFile* memo() { return memo_ ? &*memo_ : nullptr; }

  std::uint32_t count() const { return count_; }
  // Shared mode: re-reads the header's count (bounded by the whole records present).
  Status refresh();

  // Record recno (1..count) into buf (recLen bytes). Corrupt when it is not there.
  Status read(std::uint32_t recno, char* buf) const;
  // Record recno into buf when the file holds it whole, whatever the count says (a
  // record appended by a station that died before writing the count); false when it
  // does not.
  Result<bool> readIfPresent(std::uint32_t recno, char* buf) const;
  Status write(std::uint32_t recno, const char* buf);
  // n consecutive records from first, for sequential scans (index builds, copies).
  Status readRun(std::uint32_t first, std::uint32_t n, char* buf) const;
  // Record recno (1..count) in place, through a read-only mapping of the file kept
  // while it is open (extended when the count has grown, dropped when the file is
  // truncated), for scans that visit many records: it shows what read() would. Null
  // for a record outside 1..count, or when the file cannot be mapped (read() then).
  // The pointer stays valid until the next call, truncateTo() or close().
  const char* recordInPlace(std::uint32_t recno) {
    if (recno >= 1 && recno <= count_ && recOffset(recno) + h_.recLen <= mapLen_)
      return map_ + recOffset(recno);
    return mapRecord(recno);
  }
  // Appends buf as a new record and returns its number. Shared: under the header
  // lock, recounting from the file's size; lockNew also takes the new record's lock
  // (Locked when another station holds the file lock or the header lock too long).
  // Exclusive with collectAlone: collected as in bulk (below) without beginBulk(), a
  // write failure then being reported by the operation that writes the records.
  Result<std::uint32_t> append(const char* buf, bool lockNew, bool collectAlone = false);

  // Appends in bulk (copies, sorts, loads). Between beginBulk() and endBulk(), while
  // the table is held exclusively or under this station's file lock, appended records
  // are collected and written in large pieces, with the same bytes and the same order
  // as one by one: the records before the count (exclusive: the count at close;
  // shared: the header lock is held from the first collected record and the count
  // written after each piece). Every other operation on the table writes the
  // collected records first; a write to one of them changes it where it waits.
  void beginBulk() { bulk_ = true; }
  Status endBulk();
  // Writes the collected records now.
  Status flushPending();

  // Byte-range locks of this station. lockRecord keeps other record locks.
  // Each lock held is a ByteLock (byte_lock.h) kept here until unlocked or closed.
  Result<bool> lockRecord(std::uint32_t recno);
  Status unlockRecord(std::uint32_t recno);
  // Gives back every record lock but keep's (0: every one), for one record lock per
  // work area.
  Status unlockOtherRecords(std::uint32_t keep);
  Result<bool> lockFile();
  Status unlockAll();
  bool holdsFileLock() const { return fileLock_.held(); }
  bool holdsRecordLock(std::uint32_t recno) const { return fileLock_.held() || recLocks_.count(recno); }

  // Exclusive use only: keep the first n records (drops the rest), or rewrite the
  // whole table with these records (pack); the memo file is left as it is.
  Status truncateTo(std::uint32_t n);
  // Empties the memo file (zap).
  Status resetMemo();

  // Writes the header's date and count (and the end-of-file byte when exclusive) if
  // anything changed, then closes both files.
  Status close(std::int32_t today);
  void setToday(std::int32_t today) { today_ = today; }

 private:
  DbfFile() = default;
  Status writeDateCount();
  Result<std::uint32_t> collect(const char* buf);        // a bulk append
  static constexpr std::size_t kBulkPiece = 256 * 1024;  // bytes of records per write
  void unmap();
  const char* mapRecord(std::uint32_t recno);  // recordInPlace() beyond the mapping
  std::uint64_t recOffset(std::uint32_t recno) const {
    return h_.headerLen + static_cast<std::uint64_t>(recno - 1) * h_.recLen;
  }

  File file_;
  std::optional<MemoFile> memo_;
  DbfHeader h_;
  OpenMode mode_;
  std::uint32_t count_ = 0;
  bool changed_ = false;
  bool countDirty_ = false;                     // exclusive appends defer the header write
  ByteLock fileLock_;                           // FLOCK()
  std::map<std::uint32_t, ByteLock> recLocks_;  // RLOCK(), by record number
  std::int32_t today_ = 0;
  std::string appendBuf_;  // record + end-of-file byte of an exclusive append
  bool bulk_ = false;
  std::string pending_;             // collected records, not yet written
  std::uint32_t pendingFirst_ = 0;  // the number of the first of them
  ByteLock bulkHeaderLock_;         // shared: the header lock held for them
  const char* map_ = nullptr;       // recordInPlace(): the file's first mapLen_ bytes
  std::size_t mapLen_ = 0;
};

// Appends in bulk for a scope (see DbfFile::beginBulk): end() writes what is
// collected and reports how that went; leaving the scope ends them as well.
class BulkAppends {
 public:
  explicit BulkAppends(DbfFile& t) : t_(&t) { t.beginBulk(); }
  ~BulkAppends() { (void)end(); }
  BulkAppends(const BulkAppends&) = delete;
  BulkAppends& operator=(const BulkAppends&) = delete;
  Status end() {
    DbfFile* t = t_;
    t_ = nullptr;
    return t ? t->endBulk() : Status{};
  }

 private:
  DbfFile* t_;
};

// The host path of the memo file of a table path: the same name with .DBT in the
// case of an existing file, else the case of the table's extension.
std::string memoPathFor(const std::string& tablePath);

// Today as a Julian day number from the system clock (used when no session clock).
std::int32_t systemToday();

}  // namespace virivu::runtime
