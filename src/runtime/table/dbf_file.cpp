#include "runtime/table/dbf_file.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

#include "runtime/files/dos_error.h"
#include "runtime/table/coding.h"

namespace virivu::runtime {

namespace {

// True for whatever stat can reach, directories included; a path that cannot be examined counts as
// absent.
bool exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// Searching for a dot or a slash together keeps a dot in a directory name from passing as an
// extension: "/a.b/CUST" stops at the slash and gives true. One lower-case letter is enough for
// false, so "x.Dbf" counts as lower case.
bool upperExt(const std::string& path) {
  std::size_t dot = path.find_last_of("./");
  if (dot == std::string::npos || path[dot] != '.') return true;
  for (std::size_t i = dot + 1; i < path.size(); ++i)
    if (std::islower(static_cast<unsigned char>(path[i]))) return false;
  return true;
}

}  // namespace

// With neither file present the result is the name a new memo file would get, which is how
// create() uses it. The dot must come after the last slash, or a directory such as "data.old"
// would be cut in the middle.
std::string memoPathFor(const std::string& tablePath) {
  std::size_t slash = tablePath.find_last_of('/');
  std::size_t dot = tablePath.find_last_of('.');
  std::string base = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                         ? tablePath.substr(0, dot)
                         : tablePath;
  std::string upper = base + ".DBT", lower = base + ".dbt";
  if (exists(upper)) return upper;
  if (exists(lower)) return lower;
  return upperExt(tablePath) ? upper : lower;
}

std::int32_t systemToday() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // The tm fields count years from 1900 and months from 0, hence the two additions. The day is the
  // local one, not UTC.
  return julianFromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

Result<std::unique_ptr<DbfFile>> DbfFile::open(const std::string& path, OpenMode mode) {
  Result<File> f = File::open(path, mode.readOnly ? Access::Read : Access::ReadWrite,
                              mode.shared ? Share::Shared : Share::Exclusive);
  if (!f) return f.takeFailure();
  std::unique_ptr<DbfFile> t(new DbfFile());
  t->file_ = std::move(*f);
  t->mode_ = mode;
  // The header in one read where it fits the first 4 KB (a round trip less per open
  // on a network file system), else a second read of its whole length.
  constexpr std::size_t kFirstRead = 4096;
  std::string bytes(kFirstRead, '\0');
  Result<std::size_t> n = t->file_.readAt(0, bytes.data(), kFirstRead);
  if (!n) return n.takeFailure();
  bytes.resize(*n);
  if (*n >= kDbfPrefix) {
    std::uint16_t hl = getU16(reinterpret_cast<const unsigned char*>(bytes.data()) + 8);
    if (hl <= kDbfPrefix) {
      bytes.resize(kDbfPrefix);
    } else if (hl <= *n) {
      bytes.resize(hl);
    } else if (*n == kFirstRead) {
      bytes.resize(hl);
      Result<std::size_t> m = t->file_.readAt(0, bytes.data(), hl);
      if (!m) return m.takeFailure();
      bytes.resize(*m);
    }
  }
  Result<DbfHeader> h = decodeDbfHeader(bytes, path);
  if (!h) return h.takeFailure();
  t->h_ = std::move(*h);
  Result<std::uint64_t> size = t->file_.size();
  if (!size) return size.takeFailure();
  std::uint64_t whole = *size < t->h_.headerLen ? 0 : (*size - t->h_.headerLen) / t->h_.recLen;
  if (t->h_.count > whole)
    return Failure::make(FailKind::Corrupt,
                         "record count " + std::to_string(t->h_.count) +
                             " lies beyond the end of the file (" + std::to_string(whole) +
                             " whole records)",
                         path, dos::kInvalidData);
  // More whole records than the count: a station died between writing a record and
  // the count. The record is whole, so it counts.
  t->count_ = static_cast<std::uint32_t>(whole);
  if (t->h_.hasMemo()) {
    Result<MemoFile> m = MemoFile::open(memoPathFor(path), mode.shared, mode.readOnly);
    if (!m) return m.takeFailure();
    t->memo_ = std::move(*m);
  }
  t->today_ = systemToday();
  return t;
}

Status DbfFile::create(const std::string& path, const std::vector<FieldDef>& fields,
                       std::int32_t today) {
  Result<DbfHeader> h = makeDbfHeader(fields);
  if (!h) return h.takeFailure();
  Ymd d = ymdFromJulian(today);
  h->year = d.year;
  h->month = d.month;
  h->day = d.day;
  std::string bytes = encodeDbfHeader(*h);
  // An empty table is the header followed directly by the end-of-file byte, the same layout
  // close() leaves after the last record.
  bytes.push_back(kDbfEof);
  Result<File> f = File::create(path, Share::Exclusive);
  if (!f) return f.takeFailure();
  if (Status s = f->writeAt(0, bytes); !s) return s;
  if (h->hasMemo()) return MemoFile::create(memoPathFor(path));
  return {};
}

// A failure here has nowhere to go. Call close() directly to learn whether the last writes
// succeeded; this second call then returns at once because the file is no longer open.
DbfFile::~DbfFile() { (void)close(today_); }

int DbfFile::fieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < h_.fields.size(); ++i) {
    const std::string& f = h_.fields[i].name;
    if (f.size() != name.size()) continue;
    bool eq = true;
    for (std::size_t k = 0; k < f.size() && eq; ++k) {
      const unsigned char c = static_cast<unsigned char>(name[k]);
      eq = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c) ==
           static_cast<unsigned char>(f[k]);
    }
    if (eq) return static_cast<int>(i);
  }
  return -1;
}

// Flushing comes first because a failed flush lowers count_. Exclusive use needs no re-read, as no
// other station can change the table.
Status DbfFile::refresh() {
  if (Status s = flushPending(); !s) return s;
  if (!mode_.shared) return {};
  unsigned char b[4];
  if (Status s = file_.readExact(4, b, 4); !s) return s;
  std::uint32_t c = getU32(b);
  Result<std::uint64_t> size = file_.size();
  if (!size) return size.takeFailure();
  std::uint64_t whole = *size < h_.headerLen ? 0 : (*size - h_.headerLen) / h_.recLen;
  // A count ahead of the records would be a record still being written: not yet.
  // Records once known (recovered at open from a station that died before writing
  // the count) stay known while they are there.
  std::uint32_t w = static_cast<std::uint32_t>(whole);
  // Example: header 15, 12 whole records, 10 known gives 12. Header 10, 12 whole, 12 known stays
  // at 12. If the file has shrunk to 9 whole records, both values are capped and the count drops
  // to 9.
  std::uint32_t byHeader = c > w ? w : c;
  std::uint32_t known = count_ > w ? w : count_;
  count_ = byHeader > known ? byHeader : known;
  return {};
}

Result<bool> DbfFile::readIfPresent(std::uint32_t recno, char* buf) const {
  Result<std::uint64_t> size = file_.size();
  if (!size) return size.takeFailure();
  // The test for 0 must stand first: recOffset subtracts 1 from an unsigned number, and record 0
  // would wrap to a huge offset.
  if (recno < 1 || recOffset(recno) + h_.recLen > *size) return false;
  if (Status s = file_.readExact(recOffset(recno), buf, h_.recLen); !s) return s.takeFailure();
  return true;
}

Status DbfFile::read(std::uint32_t recno, char* buf) const {
  if (recno < 1 || recno > count_)
    return Failure::make(FailKind::NotFound, "no record " + std::to_string(recno), path());
  if (!pending_.empty() && recno >= pendingFirst_) {
    std::memcpy(buf, pending_.data() + static_cast<std::size_t>(recno - pendingFirst_) * h_.recLen,
                h_.recLen);
    return {};
  }
  return file_.readExact(recOffset(recno), buf, h_.recLen);
}

Status DbfFile::readRun(std::uint32_t first, std::uint32_t n, char* buf) const {
  if (n == 0) return {};
  // A run may begin in the file and end in the buffer, so the buffer is written out and the whole
  // run comes from one file read. The range check follows, because a failed flush changes count_.
  if (!pending_.empty() && first + n - 1 >= pendingFirst_)
    if (Status s = const_cast<DbfFile*>(this)->flushPending(); !s) return s;
  if (first < 1 || first + n - 1 > count_)
    return Failure::make(FailKind::NotFound, "no record " + std::to_string(first + n - 1), path());
  return file_.readExact(recOffset(first), buf, static_cast<std::size_t>(n) * h_.recLen);
}

const char* DbfFile::mapRecord(std::uint32_t recno) {
  if (recno < 1 || recno > count_ || !file_.isOpen()) return nullptr;
  // On a network file system a mapping may keep pages another machine has rewritten
  // since (or fail outright): records are read from the file, under the locks.
  if (file_.onNetwork()) return nullptr;
  if (!flushPending().ok()) return nullptr;  // the mapping shows the file
  const std::uint64_t end = recOffset(recno) + h_.recLen;
  if (end > mapLen_) {
    // Map up to the whole records the count gives now, so that a scan remaps only
    // when the table has grown past it.
    const std::uint64_t want = recOffset(count_) + h_.recLen;
    unmap();
    void* p = ::mmap(nullptr, static_cast<std::size_t>(want), PROT_READ, MAP_SHARED, file_.fd(), 0);
    if (p == MAP_FAILED) return nullptr;
    map_ = static_cast<const char*>(p);
    mapLen_ = static_cast<std::size_t>(want);
#if defined(MADV_HUGEPAGE)
    // Pages read in through the mapping may then come in 2 MB pieces mapped whole,
    // so that scattered record reads miss the page tables far less often.
    if (mapLen_ >= (std::size_t(2) << 20)) ::madvise(p, mapLen_, MADV_HUGEPAGE);
#endif
  }
  return map_ + recOffset(recno);
}

void DbfFile::unmap() {
  if (map_) ::munmap(const_cast<char*>(map_), mapLen_);
  // A zero length makes the quick test in recordInPlace() fail, which sends the next access
  // through mapRecord() to map afresh.
  map_ = nullptr;
  mapLen_ = 0;
}

Status DbfFile::write(std::uint32_t recno, const char* buf) {
  if (mode_.readOnly) return Failure::make(FailKind::Refused, "table is read-only", path());
  if (recno < 1 || recno > count_)
    return Failure::make(FailKind::NotFound, "no record " + std::to_string(recno), path());
  changed_ = true;
  if (!pending_.empty() && recno >= pendingFirst_) {
    std::memcpy(pending_.data() + static_cast<std::size_t>(recno - pendingFirst_) * h_.recLen, buf,
                h_.recLen);
    return {};
  }
  return file_.writeAt(recOffset(recno), buf, h_.recLen);
}

// Date and count are neighbours, bytes 1 to 3 and 4 to 7, and go out in one write. The count
// written is count_, so callers must set it before calling.
Status DbfFile::writeDateCount() {
  Ymd d = ymdFromJulian(today_ > 0 ? today_ : systemToday());
  h_.year = d.year;
  h_.month = d.month;
  h_.day = d.day;
  h_.count = count_;
  unsigned char b[7];
  encodeDateCount(h_, b);
  return file_.writeAt(1, b, sizeof b);
}

Result<std::uint32_t> DbfFile::append(const char* buf, bool lockNew, bool collectAlone) {
  if (mode_.readOnly) return Failure::make(FailKind::Refused, "table is read-only", path());
  changed_ = true;
  if (bulk_ && (!mode_.shared || fileLock_.held())) return collect(buf);
  // Alone on the file, an append the caller lets wait is collected as a bulk append
  // is: no other station reads the table, every other operation on it (a commit, a
  // read, a lock, a close) writes the collected records first, and a record filled
  // in by field puts after its append is changed where it waits, so it reaches the
  // file once, in a large write, with the bytes a record-by-record append leaves.
  if (!mode_.shared && collectAlone) return collect(buf);
  if (!mode_.shared) {
    // Alone on the file: the record and its end-of-file byte now, the count at close
    // (a crash leaves more whole records than the count, which opening recovers).
    std::uint32_t recno = count_ + 1;
    appendBuf_.assign(buf, h_.recLen);
    appendBuf_.push_back(kDbfEof);
    if (Status s = file_.writeAt(recOffset(recno), appendBuf_); !s) return s.takeFailure();
    count_ = recno;
    countDirty_ = true;
    return recno;
  }
  Result<ByteLock> header = ByteLock::wait(file_, kLockBase, 1);
  if (!header) return header.takeFailure();
  Result<std::uint64_t> size = file_.size();
  if (!size) return size.takeFailure();
  std::uint64_t whole = *size < h_.headerLen ? 0 : (*size - h_.headerLen) / h_.recLen;
  std::uint32_t recno = static_cast<std::uint32_t>(whole) + 1;
  if (lockNew && !fileLock_.held()) {
    Result<ByteLock> got = ByteLock::tryLock(file_, kLockBase + recno, 1);
    if (!got) return got.takeFailure();
    if (!got->held())
      return Failure::make(FailKind::Locked, "another station holds the file lock", path(),
                           dos::kLockViolation);
    // A record this station had locked already (a lock taken where the new record
    // now lies) stays held by the guard it had: the two are one lock.
    auto [at, added] = recLocks_.try_emplace(recno);
    if (added) at->second = std::move(*got);
    else got->covered();
  }
  Status s = file_.writeAt(recOffset(recno), buf, h_.recLen);
  if (s) {
    count_ = recno;
    s = writeDateCount();
  }
  if (!s) return s.takeFailure();
  return recno;  // the header lock goes back here
}

Result<std::uint32_t> DbfFile::collect(const char* buf) {
  if (pending_.empty()) {
    std::uint32_t first = count_ + 1;
    if (mode_.shared) {
      // Under the file lock no station writes records; the header lock keeps their
      // appends out until the collected records and their count are written.
      Result<ByteLock> header = ByteLock::wait(file_, kLockBase, 1);
      if (!header) return header.takeFailure();
      Result<std::uint64_t> size = file_.size();
      if (!size) return size.takeFailure();
      bulkHeaderLock_ = std::move(*header);
      first =
          static_cast<std::uint32_t>(*size < h_.headerLen ? 0 : (*size - h_.headerLen) / h_.recLen) + 1;
    }
    pendingFirst_ = first;
    pending_.reserve(kBulkPiece + static_cast<std::size_t>(h_.recLen));
  }
  pending_.append(buf, static_cast<std::size_t>(h_.recLen));
  const std::uint32_t recno =
      pendingFirst_ + static_cast<std::uint32_t>(pending_.size() / h_.recLen) - 1;
  count_ = recno;
  if (!mode_.shared) countDirty_ = true;
  if (pending_.size() >= kBulkPiece)
    if (Status s = flushPending(); !s) return s.takeFailure();
  return recno;
}

Status DbfFile::flushPending() {
  if (pending_.empty()) return {};
  Status s;
  if (!mode_.shared) {
    pending_.push_back(kDbfEof);  // as an exclusive append leaves it
    s = file_.writeAt(recOffset(pendingFirst_), pending_);
  } else {
    s = file_.writeAt(recOffset(pendingFirst_), pending_);
    if (s) s = writeDateCount();   // the records first, then the count
    bulkHeaderLock_ = ByteLock();  // gives the header lock back
  }
  pending_.clear();
  if (!s) {
    // What was not written is not there: the count goes back to the file's records.
    count_ = pendingFirst_ - 1;
    return s;
  }
  return {};
}

Status DbfFile::endBulk() {
  // Bulk mode ends even if the flush fails; later appends are then written one by one.
  bulk_ = false;
  return flushPending();
}

Result<bool> DbfFile::lockRecord(std::uint32_t recno) {
  if (Status s = flushPending(); !s) return s.takeFailure();
  if (!mode_.shared || fileLock_.held()) return true;
  if (recLocks_.count(recno)) return true;
  Result<ByteLock> r = ByteLock::tryLock(file_, kLockBase + recno, 1);
  if (!r) return r.takeFailure();
  if (!r->held()) return false;
  recLocks_.emplace(recno, std::move(*r));
  return true;
}

Status DbfFile::unlockRecord(std::uint32_t recno) {
  if (Status s = flushPending(); !s) return s;
  auto it = recLocks_.find(recno);
  if (it == recLocks_.end()) return {};
  ByteLock lock = std::move(it->second);
  recLocks_.erase(it);
  // Under the file lock the record's byte is part of it and stays locked.
  if (fileLock_.held()) {
    lock.covered();
    return {};
  }
  return lock.release();
}

Status DbfFile::unlockOtherRecords(std::uint32_t keep) {
  Status s;
  for (auto it = recLocks_.begin(); it != recLocks_.end();) {
    if (it->first == keep) {
      ++it;
      continue;
    }
    ByteLock lock = std::move(it->second);
    it = recLocks_.erase(it);
    if (fileLock_.held()) {
      lock.covered();
      continue;
    }
    if (Status r = lock.release(); s && !r) s = r;
  }
  return s;
}

Result<bool> DbfFile::lockFile() {
  if (Status s = flushPending(); !s) return s.takeFailure();
  if (!mode_.shared) return true;
  if (fileLock_.held()) return true;
  // Our own record locks lie inside the range; OFD locks of one description merge.
  Result<ByteLock> r = ByteLock::tryLock(file_, kFileLockStart, kFileLockLen);
  if (!r) return r.takeFailure();
  if (!r->held()) return false;
  fileLock_ = std::move(*r);
  return true;
}

Status DbfFile::unlockAll() {
  Status flushed = flushPending();
  // The file lock's range holds every record's byte: giving it back gives back the
  // record locks with it. Without it each record lock goes back by itself.
  const bool wide = fileLock_.held();
  Status s = fileLock_.release();
  for (auto& [recno, lock] : recLocks_) {
    if (wide) {
      lock.covered();
    } else if (Status r = lock.release(); s && !r) {
      s = r;
    }
  }
  recLocks_.clear();
  return flushed ? s : flushed;
}

Status DbfFile::truncateTo(std::uint32_t n) {
  if (Status s = flushPending(); !s) return s;
  if (mode_.shared || mode_.readOnly)
    return Failure::make(FailKind::Refused, "exclusive use required", path());
  if (n > count_) n = count_;
  changed_ = true;
  unmap();  // pages past the new end would fault
  // The offset of record n + 1 is the first byte after record n, so n = 0 keeps just the header.
  // The end-of-file byte is put back by close().
  if (Status s = file_.truncate(recOffset(n + 1)); !s) return s;
  count_ = n;
  countDirty_ = true;
  return writeDateCount();
}

Status DbfFile::resetMemo() {
  if (!memo_) return {};
  // The path is copied first because it belongs to the memo object about to be destroyed. If
  // creating or reopening fails, memo_ stays empty and memo() returns null.
  std::string p = memo_->path();
  memo_->close();
  memo_.reset();
  if (Status s = MemoFile::create(p); !s) return s;
  Result<MemoFile> m = MemoFile::open(p, mode_.shared, mode_.readOnly);
  if (!m) return m.takeFailure();
  memo_ = std::move(*m);
  return {};
}

Status DbfFile::close(std::int32_t today) {
  if (!file_.isOpen()) return {};
  today_ = today;
  Status flushed = flushPending();
  bulk_ = false;
  Status s;
  if (changed_ && !mode_.readOnly) {
    s = writeDateCount();
    if (s && !mode_.shared) {
      char eof = kDbfEof;
      s = file_.writeAt(recOffset(count_ + 1), &eof, 1);
      if (s) s = file_.truncate(recOffset(count_ + 1) + 1);
    }
  }
  (void)unlockAll();  // closing the file gives every lock back whatever unlocking said
  unmap();
  file_.close();
  if (memo_) memo_->close();
  memo_.reset();
  changed_ = false;
  return flushed ? s : flushed;
}

}  // namespace virivu::runtime
