// The index's changes in flight: the update lock, the journal written before the
// table's record and each first overwritten page, and the repair of a journal a dead
// station left (ntx_index.h tells the whole protocol).
#include "runtime/table/ntx_index.h"

#include <cstring>
#include <filesystem>

#include "runtime/files/byte_lock.h"
#include "runtime/table/coding.h"

namespace virivu::runtime {

Status NtxIndex::beginUpdate() {
  if (readOnly_) return Failure::make(FailKind::Refused, "index is read-only", file_.path());
  headAtLockValid_ = false;
  // Shared, the header is compared once the lock is held (one read less per update).
  if (!shared_) {
    if (Status s = syncShared(); !s) return s;
  } else if (cache_.size() > kCacheCap) {
    cache_.clear();
  }
  bool sizeKnown = false;
  if (shared_) {
    Result<ByteLock> lock = ByteLock::wait(file_, kLockBase, 1);
    if (!lock) return lock.takeFailure();
    // Held already (an update begun again before its end): one lock, one guard.
    if (updateLock_.held()) lock->covered();
    else updateLock_ = std::move(*lock);
    unsigned char hp[12];
    Status s = file_.readExact(0, hp, sizeof hp);
    if (s) {
      std::memcpy(headAtLock_, hp, sizeof hp);
      headAtLockValid_ = true;
    }
    if (s &&
        (getU16(hp + 2) != h_.changes || getU32(hp + 4) != h_.root || getU32(hp + 8) != h_.freeList)) {
      cache_.clear();
      stale_ = onEntry_;
      s = readHeader();
      sizeKnown = true;
    }
    if (!s) {
      updateLock_ = ByteLock();
      return s;
    }
  }
  Status j = openJournal(false);
  Result<std::uint64_t> js = j && journal_.isOpen() ? journal_.size() : Result<std::uint64_t>(0);
  if (!j || !js) {
    updateLock_ = ByteLock();
    return j ? js.takeFailure() : j;
  }
  hot_ = *js > 0;
  // An unchanged header means no station finished an update since ours, so the file
  // has the size we know; only one that died in the middle (its journal left) can
  // have grown it. One round trip less per update on a network file system.
  if (shared_ && !sizeKnown && hot_) {
    Result<std::uint64_t> size = file_.size();
    if (!size) {
      updateLock_ = ByteLock();
      return size.takeFailure();
    }
    fileSize_ = *size;
  }
  updating_ = true;
  return {};
}

namespace {
constexpr char kJournalMagic[8] = {'V', 'I', 'R', 'I', 'V', 'U', 'J', '1'};
constexpr std::size_t kJournalHead = 8 + 8 + 12 + 4 + 4;  // magic, size, header, key size, moves
}  // namespace

Status NtxIndex::openJournal(bool create) {
  if (journal_.isOpen()) return {};
  std::string jp = journalPath(file_.path());
  std::error_code ec;
  if (!std::filesystem::exists(jp, ec)) {
    if (!create) return {};
    Result<File> f = File::create(jp, Share::None);
    if (!f) return f.takeFailure();
    journal_ = std::move(*f);
    return {};
  }
  Result<File> f = File::open(jp, Access::ReadWrite, Share::None);
  if (!f) return f.takeFailure();
  journal_ = std::move(*f);
  return {};
}

Status NtxIndex::journal(const std::vector<NtxMove>& moves) {
  if (!updating_) return Failure::make(FailKind::Refused, "journal outside an update", file_.path());
  if (Status s = openJournal(true); !s) return s;
  std::string b(kJournalMagic, sizeof kJournalMagic);
  unsigned char n[12];
  putU32(n, static_cast<std::uint32_t>(fileSize_));
  putU32(n + 4, static_cast<std::uint32_t>(fileSize_ >> 32));
  b.append(reinterpret_cast<char*>(n), 8);
  unsigned char hp[12];
  if (headAtLockValid_) std::memcpy(hp, headAtLock_, sizeof hp);
  else if (Status s = file_.readExact(0, hp, sizeof hp); !s) return s;
  b.append(reinterpret_cast<char*>(hp), sizeof hp);
  putU32(n, static_cast<std::uint32_t>(h_.keySize));
  putU32(n + 4, static_cast<std::uint32_t>(moves.size()));
  b.append(reinterpret_cast<char*>(n), 8);
  for (const NtxMove& m : moves) {
    putU32(n, m.recno);
    b.append(reinterpret_cast<char*>(n), 4);
    b.push_back(m.wasIn ? 1 : 0);
    std::string k = m.oldKey.substr(0, h_.keySize);
    k.resize(h_.keySize, ' ');
    b += k;
  }
  if (Status s = journal_.writeAt(0, b); !s) return s;
  journalEnd_ = b.size();
  journalBase_ = fileSize_;
  saved_.clear();
  journaling_ = true;
  return {};
}

Status NtxIndex::savePage(std::uint32_t off) {
  // Pages past the old end go when the file is cut back; each page once a change.
  if (off + kNtxPage > journalBase_ || !saved_.insert(off).second) return {};
  unsigned char rec[4 + kNtxPage];
  putU32(rec, off);
  if (Status s = file_.readExact(off, rec + 4, kNtxPage); !s) return s;
  if (Status s = journal_.writeAt(journalEnd_, rec, sizeof rec); !s) return s;
  journalEnd_ += sizeof rec;
  return {};
}

Result<std::vector<NtxMove>> NtxIndex::rollBack() {
  std::vector<NtxMove> moves;
  if (!hot_ || !journal_.isOpen()) return moves;
  Result<std::uint64_t> size = journal_.size();
  if (!size) return size.takeFailure();
  std::string b(static_cast<std::size_t>(*size), '\0');
  if (Status s = journal_.readExact(0, b.data(), b.size()); !s) return s.takeFailure();
  auto* u = reinterpret_cast<const unsigned char*>(b.data());
  // A journal cut short before its moves were whole was left before the table was
  // written: nothing changed yet.
  if (b.size() < kJournalHead || std::memcmp(u, kJournalMagic, 8) != 0) {
    journalEnd_ = 0;
    journaling_ = false;
    return moves;
  }
  std::uint64_t base = getU32(u + 8) | (static_cast<std::uint64_t>(getU32(u + 12)) << 32);
  std::uint32_t keySize = getU32(u + 28), count = getU32(u + 32);
  std::size_t at = kJournalHead, item = 5 + static_cast<std::size_t>(keySize);
  if (keySize != static_cast<std::uint32_t>(h_.keySize) || count > 1024 ||
      b.size() < at + count * item) {
    journalEnd_ = 0;
    journaling_ = false;
    return moves;
  }
  for (std::uint32_t i = 0; i < count; ++i, at += item)
    moves.push_back(NtxMove{getU32(u + at), u[at + 4] != 0, b.substr(at + 5, keySize)});
  std::size_t head = at;
  // The pages as they were, then the header, then the old end of the file.
  for (; at + 4 + kNtxPage <= b.size(); at += 4 + kNtxPage) {
    std::uint32_t off = getU32(u + at);
    if (off % kNtxPage != 0 || off + kNtxPage > base) break;
    if (Status s = file_.writeAt(off, u + at + 4, kNtxPage); !s) return s.takeFailure();
  }
  if (Status s = file_.writeAt(0, u + 16, 12); !s) return s.takeFailure();
  Result<std::uint64_t> now = file_.size();
  if (!now) return now.takeFailure();
  if (*now > base)
    if (Status s = file_.truncate(base); !s) return s.takeFailure();
  cache_.clear();
  stale_ = onEntry_;
  if (Status s = readHeader(); !s) return s.takeFailure();
  // The pages are back: the journal keeps only the moves, for the repair that follows.
  if (Status s = journal_.truncate(head); !s) return s.takeFailure();
  journalEnd_ = head;
  journalBase_ = fileSize_;
  saved_.clear();
  journaling_ = true;
  return moves;
}

Status NtxIndex::endUpdate(bool whole) {
  if (!updating_) return {};
  updating_ = false;
  headAtLockValid_ = false;
  h_.changes = static_cast<std::uint16_t>(h_.changes + 1);
  Status s = writeHeader();
  // The change is whole: the journal goes empty (kept open for the next).
  // A dead station's journal that no one repaired in this update stays too.
  if (s && whole && journal_.isOpen() && !(hot_ && !journaling_)) s = journal_.truncate(0);
  journaling_ = false;
  hot_ = false;
  saved_.clear();
  updateLock_ = ByteLock();  // other stations' updates may begin
  return s;
}

}  // namespace virivu::runtime
