#include "fulltext/engine/lexi_engine.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <new>
#include <random>
#include <utility>
#include <vector>

#include "fulltext/engine/lexi_codes.h"
#include "fulltext/engine/lexi_copy.h"
#include "fulltext/engine/lexi_format.h"
#include "fulltext/engine/lexi_grams.h"
#include "fulltext/engine/lexi_verify.h"
#include "runtime/files/file.h"

namespace virivu::fulltext {

using runtime::Access;
using runtime::File;
using runtime::Result;
using runtime::Share;

namespace {

// A search scans the file in chunks that grow, so that the first hits come back
// after a small read and a long search moves in large pieces.
constexpr std::uint32_t kFirstChunk = 16 * 1024;
constexpr std::uint32_t kLargestChunk = 256 * 1024;
// What lookahead() scans when the candidates at hand run short.
constexpr std::uint32_t kAheadPiece = 4 * 1024;
// Room for a chunk's candidates after those still at hand.
constexpr std::size_t kCandidateRoom = kLargestChunk + kLexiLookahead;
// Signature areas up to this size stay in memory between searches.
constexpr std::uint64_t kKeepLimit = 256ull << 20;
// A shared index changed this recently may change again within the same tick of
// the file system's clock, unseen: what is read of it is not kept.
constexpr std::int64_t kSettledNs = 1'000'000'000;

// Memory for the kept signatures. Large areas are mapped and marked for huge
// pages: the scan then streams through a few page-table entries instead of one
// per 4 KB, which on this kind of load is a large part of its time.
class SigMemory {
 public:
  SigMemory() = default;
  explicit SigMemory(std::size_t bytes) {
    constexpr std::size_t kHuge = std::size_t(2) << 20;
    if (bytes >= kHuge) {
      len_ = (bytes + kHuge - 1) / kHuge * kHuge + kHuge;  // room to align
      void* p = ::mmap(nullptr, len_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) throw std::bad_alloc();
      map_ = p;
      const auto at = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~std::uintptr_t(kHuge - 1);
      data_ = reinterpret_cast<std::uint8_t*>(at);
#if defined(MADV_HUGEPAGE)
      ::madvise(data_, len_ - (at - reinterpret_cast<std::uintptr_t>(p)), MADV_HUGEPAGE);
#endif
    } else {
      small_.reset(new std::uint8_t[bytes ? bytes : 1]);
      data_ = small_.get();
    }
  }
  SigMemory(SigMemory&& o) noexcept { *this = std::move(o); }
  SigMemory& operator=(SigMemory&& o) noexcept {
    if (this != &o) {
      release();
      map_ = std::exchange(o.map_, nullptr);
      len_ = std::exchange(o.len_, 0);
      small_ = std::move(o.small_);
      data_ = std::exchange(o.data_, nullptr);
    }
    return *this;
  }
  ~SigMemory() { release(); }
  std::uint8_t* get() const { return data_; }
  void reset() { release(); }

 private:
  void release() {
    if (map_) ::munmap(map_, len_);
    map_ = nullptr;
    len_ = 0;
    small_.reset();
    data_ = nullptr;
  }
  void* map_ = nullptr;
  std::size_t len_ = 0;
  std::unique_ptr<std::uint8_t[]> small_;
  std::uint8_t* data_ = nullptr;
};

// An index file as the kept copy is tied to it (lexi_copy.h).
struct Tie {
  std::uint64_t inode = 0, size = 0;
  std::int64_t changedNs = 0;
};
std::optional<Tie> tieOf(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return Tie{std::uint64_t(st.st_ino), std::uint64_t(st.st_size),
             std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}
bool tiedTo(const CopyHeader& h, const Tie& t) {
  return !h.changing && h.indexInode == t.inode && h.indexSize == t.size &&
         h.indexChangedNs == t.changedNs && h.slots == h.indexCount;
}
std::optional<CopyHeader> readCopyHeader(const File& f) {
  std::uint8_t b[kCopyHeaderSize];
  Result<std::size_t> got = f.readAt(0, b, sizeof b);
  if (!got) return std::nullopt;
  return CopyHeader::decode(b, *got);
}
bool writeCopyHeader(File& f, const CopyHeader& h) {
  const auto b = h.encode();
  return bool(f.writeAt(0, b.data(), b.size()));
}
// The slots a copy file holds whole.
std::uint64_t slotsHeld(const File& f) {
  Result<std::uint64_t> size = f.size();
  if (!size || *size < kCopyHeaderSize) return 0;
  return (*size - kCopyHeaderSize) / kCopySlotSize;
}
const CopyText kNoCopyText{};

int clampKb(int kb, bool shared) {
  if (shared) return 1;
  return std::clamp(kb, 1, 63);
}

}  // namespace

struct LexiEngine::Slot {
  File file;
  LexiHeader header;  // count = this handle's view of the file
  SignParams params;
  std::size_t sigSize = 16;
  bool shared = false;
  int lockEntry = -1;
  bool headerChanged = false;

  // Additions: C signatures of room, `pending` of them not yet written.
  std::size_t capacity = 0;
  std::vector<std::uint8_t> buffer;
  std::uint32_t pending = 0;

  // Search state.
  bool searching = false;
  QueryMask query;
  std::uint32_t searchCount = 0;  // signatures this search covers
  std::uint32_t scanned = 0;      // of them scanned so far
  std::uint32_t chunk = kFirstChunk;
  // Found and not yet handed back: candidates[candidatePos..candidateCount),
  // ascending. A read error met by a scan ahead waits in scanError until then.
  std::unique_ptr<std::uint32_t[]> candidates;
  std::size_t candidateCount = 0;
  std::size_t candidatePos = 0;
  int scanError = 0;

  // Signatures 1..keptCount read from the file by earlier chunks. This handle's own
  // writes keep them current; another station's are seen by the file's stamp (a
  // shared handle keeps them only while the stamp taken before they were read
  // still holds and was settled). Areas above kKeepLimit are streamed through
  // `stream` instead. Raw buffers: the reads fill them.
  SigMemory kept;
  std::uint32_t keptRoom = 0;
  std::uint32_t keptCount = 0;
  runtime::File::Stamp keptStamp;
  bool keptTrusted = false;
  bool streaming = false;
  std::unique_ptr<std::uint8_t[]> stream;

  // The pattern of the last verification, kept prepared: a search verifies every
  // candidate against the same pattern.
  VerifyPattern lastPattern;

  // The kept copy of the texts (lexi_copy.h). A build's copy (createCopy) is written
  // as the signatures are and tied to the index at close; an opened one is written
  // under the index's locks with the changing mark around each write.
  File copy;
  bool copyOpen = false;
  bool copyBuilding = false;
  bool copyBroken = false;               // a write of the copy failed: left changing
  std::vector<std::uint8_t> copyBuffer;  // the slots of the pending signatures
  std::uint64_t copyTableSize = 0;
  std::int64_t copyTableNs = 0;
  std::optional<CopyHeader> copyMarked;  // copyBegin(): the header marked changing
  // The search's view: the header when in step, and the file mapped.
  std::optional<CopyHeader> copySeen;
  std::uint8_t* copyMap = nullptr;
  std::size_t copyMapLen = 0;
  std::uint64_t copyAdvised = 0;  // the copy is asked for (read ahead) up to here
  std::uint64_t copyAdviseStep = 0;

  // The trigram lists beside the copy (lexi_grams.h). A build's (createGrams) are
  // made at close from the finished copy; an opened file is read by searches and
  // told by put() of the records it rewrites.
  File grams;
  bool gramsOpen = false;
  std::uint64_t gramsBuildMark = 0;  // a build's lists: the mark they get
  // A search's use of them, decided at its first nextOnCopy(): its candidates,
  // ascending, handed out from termPos; those up to termAdvised asked for.
  enum class Terms { Unknown, Unused, Ready } terms = Terms::Unknown;
  std::vector<std::uint32_t> termCands;
  std::size_t termPos = 0;
  std::size_t termFillStep = 256;
  std::optional<GramMeet> termMeet;  // the lists of the query's groups
  std::uint32_t termMeetAt = 0;      // the record they met on, not yet taken
  std::vector<std::uint32_t> termChecked, termTail;
  std::size_t termCheckedPos = 0, termTailPos = 0;
  std::uint32_t termCovered = 0;  // the records the lists speak for
  std::size_t termAdvised = 0;
  std::size_t termAdviseStep = 0;
  std::size_t termAdviseBatches = 0;
  std::uint8_t* gramMap = nullptr;
  std::size_t gramMapLen = 0;
  std::uint8_t* sigMap = nullptr;  // the signatures, for the candidates of the lists
  std::size_t sigMapLen = 0;

  void unmapCopy() {
    if (copyMap) ::munmap(copyMap, copyMapLen);
    copyMap = nullptr;
    copyMapLen = 0;
  }
  void unmapTerms() {
    if (gramMap) ::munmap(gramMap, gramMapLen);
    if (sigMap) ::munmap(sigMap, sigMapLen);
    gramMap = sigMap = nullptr;
    gramMapLen = sigMapLen = 0;
  }
  ~Slot() {
    unmapCopy();
    unmapTerms();
  }

  void setUpBuffers(int kb) {
    capacity = std::size_t(kb) * 1024 / sigSize;
    buffer.assign(capacity * sigSize, 0);
    pending = 0;
  }
};

// One of a handle's locks (the header lock, or an append lock on a region) held for
// a scope: taken in the constructor, given back in the destructor on every way out
// that did not give it back itself. code() is 0 when it was granted, else the
// refusal (LOCKFAILED, NOMORELOCKS). release() gives it back now and says how (0 or
// CANNOTUNLOCK), for the paths that report it and for the order of release that
// the file's rules ask for. It must not outlive its slot: a path that releases the
// slot releases the lock first. An exclusive handle's locks are granted at once.
class LexiEngine::LockHold {
 public:
  static LockHold header(LexiEngine& e, Slot& s) { return LockHold(e, s, e.headerLock(s), false); }
  static LockHold append(LexiEngine& e, Slot& s, std::uint64_t at, std::uint64_t len) {
    return LockHold(e, s, e.appendLock(s, at, len), true);
  }
  LockHold(LockHold&& o) noexcept
      : e_(o.e_), s_(o.s_), code_(o.code_), append_(o.append_), held_(o.held_) {
    o.held_ = false;
  }
  LockHold& operator=(LockHold&&) = delete;
  // A failure here has no one to go to: the path is already returning its own.
  ~LockHold() {
    if (held_) release();
  }
  bool held() const { return held_; }
  int code() const { return code_; }
  int release() {
    if (!held_) return 0;
    held_ = false;
    return append_ ? e_.appendUnlock(s_) : e_.headerUnlock(s_);
  }

 private:
  LockHold(LexiEngine& e, Slot& s, int code, bool append)
      : e_(e), s_(s), code_(code), append_(append), held_(code == 0) {}
  LexiEngine& e_;
  Slot& s_;
  int code_;
  bool append_;
  bool held_;
};

LexiEngine::LexiEngine() = default;

LexiEngine::~LexiEngine() {
  for (int h = 0; h < kLexiHandles; ++h)
    if (slots_[std::size_t(h)] && close(h) < 0) {
      // No one to tell from a destructor: an index whose header was not written is
      // rebuilt at the next start.
    }
}

LexiEngine::Slot* LexiEngine::slot(int handle) const {
  if (handle < 0 || handle >= kLexiHandles) return nullptr;
  return slots_[std::size_t(handle)].get();
}

bool LexiEngine::inUse(int handle) const { return slot(handle) != nullptr; }

bool LexiEngine::isShared(int handle) const {
  const Slot* s = slot(handle);
  return s && s->shared;
}

bool LexiEngine::searchOnLists(int handle) const {
  const Slot* s = slot(handle);
  return s && s->terms == Slot::Terms::Ready;
}

int LexiEngine::locksHeld() const {
  return int(std::count_if(locks_.begin(), locks_.end(), [](const LockEntry& e) { return e.fd != -1; }));
}

int LexiEngine::allocate(bool shared) {
  for (int h = 0; h < kLexiHandles; ++h) {
    auto& p = slots_[std::size_t(h)];
    if (p) continue;
    try {
      p = std::make_unique<Slot>();
    } catch (const std::bad_alloc&) {
      return lexi::kMemErr;
    }
    p->shared = shared;
    return h;
  }
  return lexi::kNoMoreHandles;
}

void LexiEngine::release(int handle) {
  auto& p = slots_[std::size_t(handle)];
  if (!p) return;
  if (p->lockEntry >= 0) locks_[std::size_t(p->lockEntry)] = LockEntry{};
  p.reset();  // closing the file drops its byte-range locks
}

int LexiEngine::create(const std::string& path, int bufKb, int level, bool caseInsensitive,
                       int filterMode) {
  const int h = allocate(false);
  if (h < 0) return lexi::kCreateFail;
  Slot& s = *slots_[std::size_t(h)];
  s.header = LexiHeader::make(level, caseInsensitive, filterMode);
  s.params = SignParams::of(s.header);
  s.sigSize = s.params.sigSize;
  // Other stations may open a new index (deny-none); the desk creates one only
  // while nobody uses it.
  Result<File> f = File::create(path, Share::None);
  if (!f) {
    release(h);
    return lexi::kCreateFail;
  }
  s.file = std::move(f.value());
  if (!s.file.writeAt(0, s.header.bytes.data(), kLexiHeaderSize)) {
    release(h);
    return lexi::kBadWrite;
  }
  try {
    s.setUpBuffers(clampKb(bufKb, false));
  } catch (const std::bad_alloc&) {
    release(h);
    return lexi::kMemErr;
  }
  return h;
}

int LexiEngine::open(const std::string& path, int bufKb, bool exclusive) {
  const bool shared = !exclusive;
  const int h = allocate(shared);
  if (h < 0) return h;
  Slot& s = *slots_[std::size_t(h)];
  Result<File> f = File::open(path, Access::ReadWrite, shared ? Share::Shared : Share::Exclusive);
  if (!f) {
    release(h);
    return lexi::kOpenErr;
  }
  s.file = std::move(f.value());
  {
    LockHold hold = LockHold::header(*this, s);
    if (!hold.held()) {
      release(h);
      return hold.code();
    }
    Result<std::size_t> got = s.file.readAt(0, s.header.bytes.data(), kLexiHeaderSize);
    // A short header, or one whose signature size or flags would make the scan read
    // garbage or set bits outside a signature, is refused as a read error.
    const bool usable = got && *got == kLexiHeaderSize && s.header.usable();
    const int unlocked = hold.release();  // before the slot (and its file) can go
    if (!usable || unlocked < 0) {
      release(h);
      return usable ? unlocked : lexi::kBadRead;
    }
  }
  s.params = SignParams::of(s.header);
  s.sigSize = s.params.sigSize;
  try {
    s.setUpBuffers(clampKb(bufKb, shared));
  } catch (const std::bad_alloc&) {
    release(h);
    return lexi::kMemErr;
  }
  // The kept copy beside it, when there is one (without it, or when another station
  // rebuilds it, the handle works as ever).
  if (Result<File> c =
          File::open(copyPathFor(path), Access::ReadWrite, shared ? Share::Shared : Share::Exclusive)) {
    s.copy = std::move(c.value());
    s.copyOpen = true;
    if (Result<File> g = File::open(gramPathFor(path), Access::ReadWrite,
                                    shared ? Share::Shared : Share::Exclusive)) {
      s.grams = std::move(g.value());
      s.gramsOpen = true;
      // The first search reads both headers: asked for now, together.
      ::posix_fadvise(s.grams.fd(), 0, kGramHeaderSize, POSIX_FADV_WILLNEED);
    }
    ::posix_fadvise(s.copy.fd(), 0, kCopyHeaderSize, POSIX_FADV_WILLNEED);
  }
  return h;
}

int LexiEngine::createGrams(int handle, const std::string& path) {
  Slot* s = slot(handle);
  if (!s) return lexi::kBadHandle;
  if (!s->copyBuilding || s->gramsOpen) return lexi::kCreateFail;
  Result<File> f = File::create(path, Share::None);
  if (!f) return lexi::kCreateFail;
  s->grams = std::move(f.value());
  s->gramsOpen = true;
  std::random_device rd;
  do s->gramsBuildMark = (std::uint64_t(rd()) << 32) ^ rd() ^ std::uint64_t(::time(nullptr));
  while (s->gramsBuildMark == 0);
  return 1;
}

int LexiEngine::createCopy(int handle, const std::string& path) {
  Slot* s = slot(handle);
  if (!s) return lexi::kBadHandle;
  if (s->shared || s->copyOpen || s->header.count() + s->pending != 0) return lexi::kCreateFail;
  Result<File> f = File::create(path, Share::None);
  if (!f) return lexi::kCreateFail;
  CopyHeader h;
  h.changing = true;
  if (!writeCopyHeader(*f, h)) return lexi::kBadWrite;
  s->copy = std::move(f.value());
  s->copyOpen = s->copyBuilding = true;
  return 1;
}

std::int64_t LexiEngine::copyChangedNs(int handle) {
  Slot* s = slot(handle);
  if (!s || !s->copyOpen) return 0;
  std::optional<Tie> t = tieOf(s->copy.fd());
  return t ? t->changedNs : 0;
}

void LexiEngine::setCopyTable(int handle, std::uint64_t size, std::int64_t changedNs) {
  if (Slot* s = slot(handle)) {
    s->copyTableSize = size;
    s->copyTableNs = changedNs;
  }
}

// Before the index is written: an opened copy in step is marked changing (true);
// one out of step is left alone (false). Called under the header lock.
bool LexiEngine::copyBegin(Slot& s) {
  s.copyMarked.reset();
  if (!s.copyOpen || s.copyBuilding) return false;
  std::optional<CopyHeader> h = readCopyHeader(s.copy);
  std::optional<Tie> t = tieOf(s.file.fd());
  if (!h || !t || !tiedTo(*h, *t) || slotsHeld(s.copy) < h->slots) return false;
  h->changing = true;
  if (!writeCopyHeader(s.copy, *h)) return false;
  s.copyMarked = h;
  return true;
}

// After the index is written (count: its records now): the n slots from `first`,
// then the header tied to the index as it now is. A failed write leaves the copy
// marked changing, so it is not believed.
void LexiEngine::copyEnd(Slot& s, std::uint32_t first, const std::uint8_t* slots, std::uint32_t n,
                         std::uint32_t count) {
  if (!s.copyMarked) return;
  CopyHeader h = *s.copyMarked;
  s.copyMarked.reset();
  if (n && !s.copy.writeAt(kCopyHeaderSize + std::uint64_t(first - 1) * kCopySlotSize, slots,
                           std::size_t(n) * kCopySlotSize))
    return;
  h.slots = std::max(h.slots, n ? first + n - 1 : 0);
  if (!gramsNote(s, first, n, h)) return;
  std::optional<Tie> t = tieOf(s.file.fd());
  if (!t || h.slots != count) return;
  h.changing = false;
  h.indexCount = count;
  h.indexInode = t->inode;
  h.indexSize = t->size;
  h.indexChangedNs = t->changedNs;
  // The table has changed since the copy was known to hold every record's text.
  h.tableSize = 0;
  h.tableChangedNs = 0;
  // Unwritten, the header keeps its changing mark: the copy is not believed.
  if (!writeCopyHeader(s.copy, h)) s.copyBroken = true;
}

// Slots first..first+n-1 have been rewritten: those the trigram lists cover are
// named in their checked list (or, past its room, the lists are given up), before
// the copy is marked in step again. Lists this handle cannot keep in step are untied
// from the copy (h.gramMark cleared). False when the lists could not be written: the
// copy then stays marked changing.
bool LexiEngine::gramsNote(Slot& s, std::uint32_t first, std::uint32_t n, CopyHeader& h) {
  if (h.gramMark == 0 || n == 0) return true;
  std::optional<GramHeader> g;
  if (s.gramsOpen) {
    std::uint8_t b[kGramHeaderSize];
    Result<std::size_t> got = s.grams.readAt(0, b, sizeof b);
    if (got) g = GramHeader::decode(b, *got);
  }
  if (!g || g->mark != h.gramMark) {
    h.gramMark = 0;
    return true;
  }
  if (!g->usable() || first > g->records) return true;
  std::vector<std::uint8_t> raw(4 * std::size_t(g->checked));
  if (!raw.empty()) {
    Result<std::size_t> got = s.grams.readAt(kGramHeaderSize, raw.data(), raw.size());
    if (!got || *got != raw.size() || gramCheck(raw.data(), raw.size(), 0) != g->checkedCheck) {
      h.gramMark = 0;
      return true;
    }
  }
  std::vector<std::uint32_t> listed(g->checked);
  for (std::size_t i = 0; i < listed.size(); ++i)
    listed[i] = std::uint32_t(raw[4 * i]) | std::uint32_t(raw[4 * i + 1]) << 8 |
                std::uint32_t(raw[4 * i + 2]) << 16 | std::uint32_t(raw[4 * i + 3]) << 24;
  const std::size_t before = listed.size();
  for (std::uint32_t r = first; r < first + n && r <= g->records; ++r)
    if (std::find(listed.begin(), listed.end(), r) == listed.end()) listed.push_back(r);
  if (listed.size() == before) return true;
  if (listed.size() > kCheckedRoom) {
    g->checked = kCheckedRoom + 1;
    const auto hb = g->encode();
    return bool(s.grams.writeAt(0, hb.data(), hb.size()));
  }
  raw.resize(4 * listed.size());
  for (std::size_t i = before; i < listed.size(); ++i)
    for (int k = 0; k < 4; ++k) raw[4 * i + std::size_t(k)] = std::uint8_t(listed[i] >> (8 * k));
  // The names first, then the header that counts them.
  if (!s.grams.writeAt(kGramHeaderSize + 4 * before, raw.data() + 4 * before, raw.size() - 4 * before))
    return false;
  g->checked = std::uint32_t(listed.size());
  g->checkedCheck = gramCheck(raw.data(), raw.size(), 0);
  const auto hb = g->encode();
  return bool(s.grams.writeAt(0, hb.data(), hb.size()));
}

// A finished build's trigram lists, from its copy's slots: written whole, then tied
// to the copy through h. A failure leaves the copy without lists.
void LexiEngine::gramsBuild(Slot& s, CopyHeader& h) {
  if (!s.gramsOpen || s.gramsBuildMark == 0) return;
  constexpr std::uint32_t kPiece = 16384;
  std::vector<std::uint8_t> piece(std::size_t(kPiece) * kCopySlotSize);
  std::uint32_t pieceFirst = 0, pieceCount = 0;
  bool readFailed = false;
  const CharPrep& prep = s.params.prep;
  auto text = [&](std::uint32_t r, std::vector<std::uint8_t>& out) {
    if (r < pieceFirst || r >= pieceFirst + pieceCount) {
      pieceFirst = r;
      pieceCount = std::min(kPiece, h.slots - r + 1);
      Result<std::size_t> got = s.copy.readAt(kCopyHeaderSize + std::uint64_t(r - 1) * kCopySlotSize,
                                              piece.data(), std::size_t(pieceCount) * kCopySlotSize);
      if (!got || *got != std::size_t(pieceCount) * kCopySlotSize) {
        readFailed = true;
        pieceCount = 0;
        return false;
      }
    }
    const std::uint8_t* slot = piece.data() + std::size_t(r - pieceFirst) * kCopySlotSize;
    if (slot[0] == kCopyNotKept) return false;
    const std::size_t len = ::strnlen(reinterpret_cast<const char*>(slot + 4), kCopyTextRoom);
    out.resize(len);
    prep.apply(slot + 4, len, out.data());
    return true;
  };
  std::optional<std::vector<std::uint8_t>> file;
  try {
    file = buildGrams(h.slots, s.gramsBuildMark, text);
  } catch (const std::bad_alloc&) {
    return;
  }
  if (!file || readFailed || !s.grams.writeAt(0, file->data(), file->size())) return;
  h.gramMark = s.gramsBuildMark;
}

int LexiEngine::headerLock(Slot& s) {
  if (!s.shared) return 0;
  Result<bool> r = s.file.tryLock(0, kLexiHeaderSize);
  return (r && *r) ? 0 : lexi::kLockFailed;
}

int LexiEngine::headerUnlock(Slot& s) {
  if (!s.shared) return 0;
  return s.file.unlock(0, kLexiHeaderSize) ? 0 : lexi::kCannotUnlock;
}

int LexiEngine::appendLock(Slot& s, std::uint64_t at, std::uint64_t len) {
  if (!s.shared) return 0;
  if (s.lockEntry >= 0) return lexi::kLockFailed;
  auto free = std::find_if(locks_.begin(), locks_.end(), [](const LockEntry& e) { return e.fd == -1; });
  if (free == locks_.end()) return lexi::kNoMoreLocks;
  Result<bool> r = s.file.tryLock(at, len);
  if (!r || !*r) return lexi::kLockFailed;
  *free = LockEntry{s.file.fd(), at, len};
  s.lockEntry = int(free - locks_.begin());
  return 0;
}

int LexiEngine::appendUnlock(Slot& s) {
  if (!s.shared || s.lockEntry < 0) return 0;
  LockEntry& e = locks_[std::size_t(s.lockEntry)];
  const bool ok = bool(s.file.unlock(e.start, e.len));
  e = LockEntry{};
  s.lockEntry = -1;
  return ok ? 0 : lexi::kCannotUnlock;
}

// Writes the pending signatures at 512 + count * S (so bytes beyond the count, left
// by a station that stopped without closing, are overwritten, never counted). On
// failure they stay pending and the count is unchanged.
int LexiEngine::flush(Slot& s) {
  if (s.pending == 0) return 0;
  s.headerChanged = true;
  const std::size_t bytes = std::size_t(s.pending) * s.sigSize;
  if (!s.shared) {
    const std::uint32_t first = s.header.count() + 1;
    const bool copyKept = copyBegin(s);
    const std::uint64_t at = kLexiHeaderSize + std::uint64_t(s.header.count()) * s.sigSize;
    if (!s.file.writeAt(at, s.buffer.data(), bytes)) return lexi::kBadWrite;
    s.header.setCount(s.header.count() + s.pending);
    if (s.copyBuilding && !s.copyBroken &&
        !s.copy.writeAt(kCopyHeaderSize + std::uint64_t(first - 1) * kCopySlotSize, s.copyBuffer.data(),
                        std::size_t(s.pending) * kCopySlotSize))
      s.copyBroken = true;
    if (copyKept) copyEnd(s, first, s.copyBuffer.data(), s.pending, s.header.count());
    s.pending = 0;
    return 0;
  }
  // Shared: under the header lock, take the count other stations may have raised,
  // write the signature, then the raised count, so that a reader never sees a count
  // that runs ahead of the signatures.
  LockHold headerHold = LockHold::header(*this, s);
  if (!headerHold.held()) return headerHold.code();
  std::uint8_t raw[4];
  Result<std::size_t> got = s.file.readAt(0, raw, 4);
  if (!got || *got != 4) return lexi::kBadRead;
  LexiHeader disk;
  std::copy(raw, raw + 4, disk.bytes.begin());
  const std::uint32_t count = disk.count();
  const std::uint64_t at = kLexiHeaderSize + std::uint64_t(count) * s.sigSize;
  LockHold appendHold = LockHold::append(*this, s, at, bytes);
  if (!appendHold.held()) return appendHold.code();
  disk.setCount(count + s.pending);
  const bool copyKept = copyBegin(s);
  if (!s.file.writeAt(at, s.buffer.data(), bytes) || !s.file.writeAt(0, disk.bytes.data(), 4))
    return lexi::kBadWrite;
  if (copyKept) copyEnd(s, count + 1, s.copyBuffer.data(), s.pending, count + s.pending);
  s.header.setCount(count + s.pending);
  s.pending = 0;
  // The header lock first, then the append lock.
  const int u1 = headerHold.release();
  const int u2 = appendHold.release();
  return u1 < 0 ? u1 : u2;
}

std::int32_t LexiEngine::add(int handle, std::string_view text, const CopyText* copy) {
  Slot* s = slot(handle);
  if (!s) return lexi::kBadHandle;
  // A failed write leaves the buffer full; the text is still taken (a failed
  // addition always means "pending"), in room made for it.
  try {
    if (s->pending >= s->capacity) s->buffer.resize(std::size_t(s->pending + 1) * s->sigSize);
    if (s->copyOpen && s->copyBuffer.size() < std::size_t(s->pending + 1) * kCopySlotSize)
      s->copyBuffer.resize(std::max<std::size_t>(std::size_t(s->pending + 1), s->capacity) *
                           kCopySlotSize);
  } catch (const std::bad_alloc&) {
    return lexi::kMemErr;
  }
  std::uint8_t* sig = s->buffer.data() + std::size_t(s->pending) * s->sigSize;
  signText(s->params, text, sig);
  if (s->copyOpen) {
    const auto slotBytes = encodeSlot(copy ? *copy : kNoCopyText, sig, s->sigSize);
    std::memcpy(s->copyBuffer.data() + std::size_t(s->pending) * kCopySlotSize, slotBytes.data(),
                kCopySlotSize);
  }
  ++s->pending;
  if (!s->shared && s->pending < s->capacity) return std::int32_t(s->header.count() + s->pending);
  if (int rc = flush(*s); rc < 0) return rc;
  return std::int32_t(s->header.count());
}

// The count in the file, read at offset 0 (a shared handle calls it under the header
// lock). rc: 0 or BADREAD.
std::uint32_t LexiEngine::diskCount(Slot& s, int& rc) {
  std::uint8_t raw[4];
  Result<std::size_t> got = s.file.readAt(0, raw, 4);
  rc = 0;
  if (!got || *got != 4) {
    rc = lexi::kBadRead;
    return 0;
  }
  LexiHeader disk;
  std::copy(raw, raw + 4, disk.bytes.begin());
  return disk.count();
}

std::int32_t LexiEngine::count(int handle) {
  Slot* s = slot(handle);
  if (!s) return lexi::kBadHandle;
  if (!s->shared) return std::int32_t(s->header.count() + s->pending);
  int rc = 0;
  const std::uint32_t n = diskCount(*s, rc);
  if (rc < 0) return rc;
  if (n > s->header.count()) s->header.setCount(n);
  return std::int32_t(n);
}

std::int32_t LexiEngine::put(int handle, std::uint32_t record, std::string_view text, bool onlyIfMissing,
                             const CopyText* copy) {
  Slot* s = slot(handle);
  if (!s) return lexi::kBadHandle;
  if (record == 0) return lexi::kRecBound;
  if (int rc = flush(*s); rc < 0) return rc;
  const std::size_t S = s->sigSize;
  std::uint8_t sig[kLexiMaxSig];
  signText(s->params, text, sig);

  LockHold headerHold = LockHold::header(*this, *s);
  if (!headerHold.held()) return headerHold.code();
  std::uint32_t n = s->header.count();
  if (s->shared) {
    int rc = 0;
    n = diskCount(*s, rc);
    if (rc < 0) return rc;
  }
  if (record > n + 1) return lexi::kRecBound;
  if (record <= n && onlyIfMissing) {
    const int u = headerHold.release();
    if (n > s->header.count()) s->header.setCount(n);
    return u < 0 ? u : std::int32_t(record);
  }
  const std::uint64_t at = kLexiHeaderSize + std::uint64_t(record - 1) * S;
  LockHold appendHold = LockHold::append(*this, *s, at, S);
  if (!appendHold.held()) return appendHold.code();
  const bool copyKept = copyBegin(*s);
  if (!s->file.writeAt(at, sig, S)) return lexi::kBadWrite;
  if (record == n + 1) {
    // The signature is there before the count that covers it.
    n = record;
    if (s->shared) {
      LexiHeader disk = s->header;
      disk.setCount(n);
      if (!s->file.writeAt(0, disk.bytes.data(), 4)) return lexi::kBadWrite;
    }
    s->headerChanged = true;
  }
  if (copyKept) {
    const auto slotBytes = encodeSlot(copy ? *copy : kNoCopyText, sig, S);
    copyEnd(*s, record, slotBytes.data(), 1, n);
  }
  if (n > s->header.count()) s->header.setCount(n);
  if (record <= s->keptCount) std::memcpy(s->kept.get() + std::size_t(record - 1) * S, sig, S);
  const int u1 = appendHold.release();
  const int u2 = headerHold.release();
  if (u1 < 0) return u1;
  if (u2 < 0) return u2;
  return std::int32_t(record);
}

int LexiEngine::set(int handle, std::string_view query) {
  Slot* s = slot(handle);
  if (!s) return lexi::kBadHandle;
  int result = 1;
  if (int rc = flush(*s); rc < 0) result = rc;
  if (s->shared) {
    // Other stations append through their own handles; search what is there now.
    std::uint8_t raw[4];
    Result<std::size_t> got = s->file.readAt(0, raw, 4);
    if (got && *got == 4) {
      LexiHeader disk;
      std::copy(raw, raw + 4, disk.bytes.begin());
      if (disk.count() > s->header.count()) s->header.setCount(disk.count());
    }
  }
  s->searching = false;
  const std::uint32_t n = s->header.count();
  if (n == 0) return lexi::kNoRecs;
  std::uint8_t sig[kLexiMaxSig];
  signText(s->params, query, sig);
  s->query = QueryMask::of(sig, s->sigSize);
  // Bytes past the count are ignored; a file shorter than its count is searched
  // as far as its signatures go.
  std::uint32_t held = n;
  if (Result<std::uint64_t> size = s->file.size(); size) {
    const std::uint64_t whole = *size > kLexiHeaderSize ? (*size - kLexiHeaderSize) / s->sigSize : 0;
    held = std::uint32_t(std::min<std::uint64_t>(n, whole));
  }
  if (s->shared) {
    Result<runtime::File::Stamp> st = s->file.stamp();
    const bool unchanged = st && s->keptTrusted && st->sameFileState(s->keptStamp);
    if (!unchanged) s->keptCount = 0;
    s->keptTrusted = st && st->nowNs - st->changedNs >= kSettledNs;
    if (st) s->keptStamp = *st;
  }
  // The kept copy for this search: believed only in step with the index as it is.
  s->copySeen.reset();
  s->terms = Slot::Terms::Unknown;
  s->termCands.clear();
  s->termPos = 0;
  if (s->copyOpen && !s->copyBuilding) {
    std::optional<CopyHeader> ch = readCopyHeader(s->copy);
    std::optional<Tie> t = tieOf(s->file.fd());
    const std::uint64_t whole = slotsHeld(s->copy);
    if (ch && t && tiedTo(*ch, *t) && whole >= ch->slots && ch->slots > 0) {
      const std::size_t need = kCopyHeaderSize + std::size_t(ch->slots) * kCopySlotSize;
      // A copy mapped afresh is read ahead of the candidates, in growing pieces
      // (most often it is not in memory yet); one this handle has searched before
      // is left to the page cache, where asking again would only cost time.
      s->copyAdvised = 0;
      s->copyAdviseStep = 0;
      if (s->copyMapLen < need) {
        s->unmapCopy();
        void* p = ::mmap(nullptr, need, PROT_READ, MAP_SHARED, s->copy.fd(), 0);
        if (p != MAP_FAILED) {
          s->copyMap = static_cast<std::uint8_t*>(p);
          s->copyMapLen = need;
          s->copyAdviseStep = 256 * 1024;
        }
      }
      if (s->copyMap) s->copySeen = ch;
    }
  }
  s->searching = true;
  s->searchCount = held;
  s->scanned = 0;
  s->chunk = kFirstChunk;
  s->candidateCount = 0;
  s->candidatePos = 0;
  s->scanError = 0;
  s->streaming = std::uint64_t(held) * s->sigSize > kKeepLimit;
  if (s->streaming) {
    s->kept.reset();
    s->keptRoom = s->keptCount = 0;
  }
  return result;
}

// Scans the next n (or fewer) signatures of the search, adding their candidates
// after those at hand. 0, BADREAD or MEMERR.
int LexiEngine::scanMore(Slot& s, std::uint32_t n) {
  const std::size_t S = s.sigSize;
  n = std::min({n, kLargestChunk, s.searchCount - s.scanned});
  const std::uint8_t* sigs;
  try {
    if (!s.candidates) s.candidates.reset(new std::uint32_t[kCandidateRoom]);
    if (s.streaming) {
      if (!s.stream) s.stream.reset(new std::uint8_t[kLargestChunk * S]);
      Result<std::size_t> got = s.file.readAt(kLexiHeaderSize + std::uint64_t(s.scanned) * S,
                                              s.stream.get(), std::size_t(n) * S);
      if (!got) return lexi::kBadRead;
      n = std::uint32_t(*got / S);
      sigs = s.stream.get();
    } else {
      const std::uint32_t want = s.scanned + n;
      if (s.keptRoom < want) {
        const std::uint32_t room = std::max(s.searchCount, want);
        SigMemory grown(std::size_t(room) * S);
        if (s.keptCount) std::memcpy(grown.get(), s.kept.get(), std::size_t(s.keptCount) * S);
        s.kept = std::move(grown);
        s.keptRoom = room;
      }
      if (s.keptCount < want) {
        const std::size_t have = std::size_t(s.keptCount) * S;
        // Read from the file (most often not in memory yet): the next piece is asked
        // for now, to come in while this one is scanned, and so is the kept copy's
        // part for this piece when it is being read in (copySlot).
        if (s.copySeen && s.copyAdviseStep) adviseCopy(s, s.scanned + 1, want);
        Result<std::size_t> got =
            s.file.readAt(kLexiHeaderSize + have, s.kept.get() + have, std::size_t(want) * S - have);
        if (!got) return lexi::kBadRead;
        s.keptCount += std::uint32_t(*got / S);
      }
      n = std::min(n, s.keptCount - std::min(s.keptCount, s.scanned));
      sigs = s.kept.get() + std::size_t(s.scanned) * S;
    }
  } catch (const std::bad_alloc&) {
    return lexi::kMemErr;
  }
  // A file shorter than its count ends the search where its signatures end.
  if (n == 0) {
    s.scanned = s.searchCount;
    return 0;
  }
  // Those at hand move to the front when a whole chunk might not fit after them.
  if (s.candidatePos == s.candidateCount) {
    s.candidatePos = s.candidateCount = 0;
  } else if (s.candidateCount + n > kCandidateRoom) {
    std::memmove(s.candidates.get(), s.candidates.get() + s.candidatePos,
                 (s.candidateCount - s.candidatePos) * sizeof(std::uint32_t));
    s.candidateCount -= s.candidatePos;
    s.candidatePos = 0;
  }
  s.candidateCount +=
      scanSignatures(s.query, sigs, n, s.scanned + 1, s.candidates.get() + s.candidateCount);
  s.scanned += n;
  return 0;
}

std::int32_t LexiEngine::next(int handle) {
  Slot* s = slot(handle);
  if (!s) return lexi::kBadHandle;
  if (!s->searching) return 0;
  while (s->candidatePos == s->candidateCount) {
    int rc = s->scanError;
    if (rc == 0 && s->scanned >= s->searchCount) {
      s->searching = false;
      return 0;
    }
    if (rc == 0) {
      rc = scanMore(*s, s->chunk);
      s->chunk = std::min(s->chunk * 2, kLargestChunk);
    }
    if (rc < 0) {
      s->searching = false;
      return rc;
    }
  }
  // A caller that checks candidates on the kept copy reads each one's slot and its
  // signature again (copySlotBelieved): those of the one some places ahead are asked
  // for now.
  if (s->copySeen && !s->streaming && s->candidatePos + 16 < s->candidateCount) {
    const std::uint32_t ahead = s->candidates[s->candidatePos + 16];
    if (ahead <= s->keptCount) __builtin_prefetch(s->kept.get() + std::size_t(ahead - 1) * s->sigSize);
    if (ahead <= s->copySeen->slots)
      __builtin_prefetch(s->copyMap + kCopyHeaderSize + std::size_t(ahead - 1) * kCopySlotSize);
  }
  return std::int32_t(s->candidates[s->candidatePos++]);
}

std::span<const std::uint32_t> LexiEngine::lookahead(int handle, std::size_t atLeast) {
  Slot* s = slot(handle);
  if (!s || !s->searching) return {};
  atLeast = std::min(atLeast, kLexiLookahead);
  if (s->candidateCount - s->candidatePos < atLeast && s->scanError == 0 && s->scanned < s->searchCount)
    s->scanError = scanMore(*s, kAheadPiece);
  if (!s->candidates) return {};
  return {s->candidates.get() + s->candidatePos, s->candidateCount - s->candidatePos};
}

// A copy mapped afresh: the slots of records first..last are asked for (read
// ahead) if they were not yet, in pieces of at least a growing size.
void LexiEngine::adviseCopy(Slot& s, std::uint32_t first, std::uint32_t last) {
  const std::uint64_t end =
      std::min<std::uint64_t>(s.copyMapLen, kCopyHeaderSize + std::uint64_t(last) * kCopySlotSize);
  if (end <= s.copyAdvised) return;
  const std::uint64_t from =
      std::max<std::uint64_t>(s.copyAdvised,
                              kCopyHeaderSize + std::uint64_t(first - 1) * kCopySlotSize) &
      ~std::uint64_t(4095);
  const std::uint64_t len =
      std::min<std::uint64_t>(std::max(end - from, s.copyAdviseStep), s.copyMapLen - from);
  ::madvise(s.copyMap + from, len, MADV_WILLNEED);
  s.copyAdvised = from + len;
  s.copyAdviseStep = std::min<std::uint64_t>(s.copyAdviseStep * 2, 16u << 20);
}

std::optional<CopyHeader> LexiEngine::copyInStep(int handle) {
  Slot* s = slot(handle);
  if (!s) return std::nullopt;
  return s->copySeen;
}

std::optional<SlotText> LexiEngine::copySlot(int handle, std::uint32_t record) {
  const std::uint8_t* p = copySlotBelieved(handle, record);
  if (!p) return std::nullopt;
  const Slot& s = *slot(handle);
  return decodeSlot(p, s.kept.get() + std::size_t(record - 1) * s.sigSize, s.sigSize);
}

const std::uint8_t* LexiEngine::copySlotBelieved(int handle, std::uint32_t record) {
  Slot* s = slot(handle);
  if (!s || !s->copySeen || record == 0 || record > s->copySeen->slots) return nullptr;
  // The signature the slot must belong to: the one the search scanned.
  if (s->streaming || record > s->keptCount) return nullptr;
  const std::uint64_t at = kCopyHeaderSize + std::uint64_t(record - 1) * kCopySlotSize;
  if (s->copyAdviseStep && at + kCopySlotSize > s->copyAdvised) adviseCopy(*s, record, record);
  const std::uint8_t* p = s->copyMap + at;
  return slotBelieved(p, s->kept.get() + std::size_t(record - 1) * s->sigSize, s->sigSize) ? p : nullptr;
}

// Whether this search can take its candidates from the trigram lists: the copy in
// step with lists tied to it, and a query word of three characters or more. Then
// the candidates are the records every list of the query's groups names, those of
// the checked list, and those past the lists' records whose signatures match, in
// ascending order; nothing is handed out before this is decided, so a list that
// fails its check leaves the search to the signatures.
bool LexiEngine::termsPrepare(Slot& s, const VerifyPattern& pattern) {
  if (!s.copySeen || s.copySeen->gramMark == 0 || !s.gramsOpen || !s.copyMap) return false;
  const std::vector<std::string_view> words = pattern.words();
  const std::vector<std::uint32_t> groups = queryGroups(words);
  if (groups.empty()) return false;
  std::uint8_t hb[kGramHeaderSize];
  Result<std::size_t> got = s.grams.readAt(0, hb, sizeof hb);
  if (!got) return false;
  const std::optional<GramHeader> g = GramHeader::decode(hb, *got);
  if (!g || !g->usable() || g->mark != s.copySeen->gramMark || g->records > s.copySeen->slots)
    return false;
  Result<std::uint64_t> gramSize = s.grams.size();
  if (!gramSize || *gramSize < kGramListsAt + g->listBytes) return false;
  const std::size_t S = s.sigSize;
  const std::size_t sigNeed = kLexiHeaderSize + std::size_t(s.searchCount) * S;
  // Mapped afresh (most often not in memory yet): the candidates' pages are asked
  // for ahead of them; mapped before, they are left to the page cache.
  bool fresh = false;
  if (s.gramMapLen != *gramSize || s.sigMapLen < sigNeed) {
    s.unmapTerms();
    void* gm = ::mmap(nullptr, std::size_t(*gramSize), PROT_READ, MAP_SHARED, s.grams.fd(), 0);
    if (gm == MAP_FAILED) return false;
    s.gramMap = static_cast<std::uint8_t*>(gm);
    s.gramMapLen = std::size_t(*gramSize);
    void* sm = ::mmap(nullptr, sigNeed, PROT_READ, MAP_SHARED, s.file.fd(), 0);
    if (sm == MAP_FAILED) {
      s.unmapTerms();
      return false;
    }
    s.sigMap = static_cast<std::uint8_t*>(sm);
    s.sigMapLen = sigNeed;
    fresh = true;
    // The lists are read here and there: a fault reads its own page, not the
    // device's whole read-ahead around it.
    ::madvise(s.gramMap, s.gramMapLen, MADV_RANDOM);
  }
  if (fresh)
    for (std::uint32_t grp : groups) {
      const std::size_t at = (kGramDirAt + kGramDirEntry * grp) & ~std::size_t(4095);
      if (at + 4096 <= s.gramMapLen) ::madvise(s.gramMap + at, 4096, MADV_WILLNEED);
    }
  std::vector<GramList> lists;
  for (std::uint32_t grp : groups) {
    const std::optional<GramList> l = gramList(s.gramMap, s.gramMapLen, *g, grp);
    if (!l) return false;
    lists.push_back(*l);
  }
  std::vector<std::size_t> order(groups.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return lists[a].count < lists[b].count; });
  if (fresh)
    for (const GramList& l : lists) {
      const auto at = reinterpret_cast<std::uintptr_t>(l.bytes) & ~std::uintptr_t(4095);
      ::madvise(reinterpret_cast<void*>(at), l.len + (reinterpret_cast<std::uintptr_t>(l.bytes) - at),
                MADV_WILLNEED);
    }
  // Candidates that are few for the pages they lie on are read page by page (the
  // pages ahead asked for); many, and the files are read on in order.
  const int access = std::uint64_t(lists[order[0]].count) * 64 < g->records ? MADV_RANDOM : MADV_NORMAL;
  ::madvise(s.sigMap, s.sigMapLen, access);
  ::madvise(s.copyMap, s.copyMapLen, access);
  std::vector<GramCursor> cursors(order.size());
  for (std::size_t k = 0; k < order.size(); ++k)
    if (!cursors[k].start(lists[order[k]], groups[order[k]], g->records)) return false;
  // The records the lists cannot speak for (unlisted at the rebuild, or rewritten
  // since), whatever the lists say; when they are many, the signatures serve better.
  std::vector<std::uint32_t> checked;
  const std::optional<GramList> unlistedList = gramList(s.gramMap, s.gramMapLen, *g, kGramGroups);
  if (!unlistedList || std::uint64_t(unlistedList->count) * 4 > g->records) return false;
  if (unlistedList->count) {
    GramCursor c;
    if (!c.start(*unlistedList, kGramGroups, g->records)) return false;
    while (c.reach(c.at() + 1)) checked.push_back(c.at());
  }
  if (g->checked) {
    std::vector<std::uint8_t> raw(4 * std::size_t(g->checked));
    Result<std::size_t> gotC = s.grams.readAt(kGramHeaderSize, raw.data(), raw.size());
    if (!gotC || *gotC != raw.size() || gramCheck(raw.data(), raw.size(), 0) != g->checkedCheck)
      return false;
    for (std::size_t i = 0; i < raw.size(); i += 4) {
      const std::uint32_t r = std::uint32_t(raw[i]) | std::uint32_t(raw[i + 1]) << 8 |
                              std::uint32_t(raw[i + 2]) << 16 | std::uint32_t(raw[i + 3]) << 24;
      if (r >= 1 && r <= g->records) checked.push_back(r);
    }
    std::sort(checked.begin(), checked.end());
    checked.erase(std::unique(checked.begin(), checked.end()), checked.end());
  }
  // Those appended since the lists were made: by their signatures.
  std::vector<std::uint32_t> tail;
  if (s.searchCount > g->records) {
    const std::uint32_t from = g->records + 1;
    const std::size_t n = s.searchCount - g->records;
    if (fresh)
      ::madvise(s.sigMap + ((kLexiHeaderSize + std::size_t(from - 1) * S) & ~std::size_t(4095)),
                n * S + 4096, MADV_WILLNEED);
    tail.resize(n);
    tail.resize(scanSignatures(s.query, s.sigMap + kLexiHeaderSize + std::size_t(from - 1) * S, n, from,
                               tail.data()));
  }
  s.termMeet.emplace(std::move(cursors));
  s.termMeetAt = 0;
  s.termChecked = std::move(checked);
  s.termCheckedPos = 0;
  s.termTail = std::move(tail);
  s.termTailPos = 0;
  s.termCovered = std::min(g->records, s.searchCount);
  s.termCands.clear();
  s.termFillStep = 256;
  s.termPos = 0;
  s.termAdvised = 0;
  s.termAdviseStep = fresh ? 64 : 0;
  s.termAdviseBatches = 0;
  return true;
}

// The search's candidates from the lists, up to `upto` of them at hand: the records
// the lists meet on and the checked ones merged (each once), then those appended.
void LexiEngine::termsFill(Slot& s, std::size_t upto) {
  while (s.termCands.size() < upto) {
    if (s.termMeet && s.termMeetAt == 0) {
      s.termMeetAt = s.termMeet->next();
      if (s.termMeetAt == 0 || s.termMeetAt > s.termCovered) {
        s.termMeet.reset();
        s.termMeetAt = 0;
      }
    }
    const std::uint32_t c =
        s.termCheckedPos < s.termChecked.size() ? s.termChecked[s.termCheckedPos] : 0;
    std::uint32_t r;
    if (s.termMeetAt && (c == 0 || s.termMeetAt <= c)) {
      r = s.termMeetAt;
      s.termMeetAt = 0;
      if (r == c) ++s.termCheckedPos;
    } else if (c) {
      r = c;
      ++s.termCheckedPos;
      if (r > s.termCovered) continue;
    } else if (s.termTailPos < s.termTail.size()) {
      r = s.termTail[s.termTailPos++];
    } else {
      return;
    }
    s.termCands.push_back(r);
  }
}

// The pages of the signatures and slots of the candidates ahead, asked for in
// batches that grow (the first hits come soon, a long search reads in large
// pieces); neighbouring pages are asked for together.
void LexiEngine::termsAdvise(Slot& s) {
  termsFill(s, s.termAdvised + s.termAdviseStep);
  const std::size_t from = s.termAdvised, end = s.termCands.size();
  s.termAdvised = end;
  // Batches of 64, 64, 128, 128, 256, ...: a search that stops at its first hits
  // asks for little beyond them.
  if (++s.termAdviseBatches % 2 == 0)
    s.termAdviseStep = std::min<std::size_t>(s.termAdviseStep * 2, 1 << 16);
  if (end <= from) return;
  auto advise = [&](std::uint8_t* base, std::size_t mapLen, std::size_t head, std::size_t each) {
    std::size_t runFrom = 0, runTo = 0;
    for (std::size_t i = from; i < end; ++i) {
      const std::size_t at = (head + std::size_t(s.termCands[i] - 1) * each) & ~std::size_t(4095);
      if (at >= mapLen) break;
      const std::size_t atEnd = std::min(mapLen, at + 4096);
      if (runTo && at <= runTo + 32768) {
        runTo = std::max(runTo, atEnd);
        continue;
      }
      if (runTo) ::madvise(base + runFrom, runTo - runFrom, MADV_WILLNEED);
      runFrom = at;
      runTo = atEnd;
    }
    if (runTo) ::madvise(base + runFrom, runTo - runFrom, MADV_WILLNEED);
  };
  advise(s.sigMap, s.sigMapLen, kLexiHeaderSize, s.sigSize);
  advise(s.copyMap, s.copyMapLen, kCopyHeaderSize, kCopySlotSize);
}

std::int32_t LexiEngine::nextOnCopy(int handle, const VerifyPattern& pattern, const CharPrep& prep,
                                    const std::uint8_t*& slotOut, std::uint32_t& looked) {
  slotOut = nullptr;
  looked = 0;
  Slot* s = slot(handle);
  if (!s) return lexi::kBadHandle;
  if (s->searching && s->terms == Slot::Terms::Unknown) {
    s->terms = termsPrepare(*s, pattern) ? Slot::Terms::Ready : Slot::Terms::Unused;
    // Without the lists the copy is read in order, as far as the candidates go.
    if (s->terms == Slot::Terms::Unused && s->copyMap) ::madvise(s->copyMap, s->copyMapLen, MADV_NORMAL);
  }
  if (s->searching && s->terms == Slot::Terms::Ready) {
    const std::size_t S = s->sigSize;
    for (;;) {
      // The pages of the candidates ahead asked for while a quarter of a batch is
      // still at hand (a fresh map); else the candidates found in batches that grow.
      if (s->termAdviseStep && s->termAdvised <= s->termPos + s->termAdviseStep / 4) termsAdvise(*s);
      if (s->termPos == s->termCands.size()) {
        // Handed-out candidates are not needed again when none are asked for ahead.
        if (!s->termAdviseStep) {
          s->termCands.clear();
          s->termPos = 0;
        }
        termsFill(*s, s->termCands.size() + s->termFillStep);
        s->termFillStep = std::min<std::size_t>(s->termFillStep * 2, 1 << 16);
        if (s->termPos == s->termCands.size()) break;
      }
      // The signature and slot of the candidate some places ahead, asked for now:
      // each is a cache miss of its own.
      if (s->termPos + 16 < s->termCands.size()) {
        const std::uint32_t ahead = s->termCands[s->termPos + 16];
        __builtin_prefetch(s->sigMap + kLexiHeaderSize + std::size_t(ahead - 1) * S);
        if (ahead <= s->copySeen->slots)
          __builtin_prefetch(s->copyMap + kCopyHeaderSize + std::size_t(ahead - 1) * kCopySlotSize);
      }
      const std::uint32_t r = s->termCands[s->termPos++];
      const std::uint8_t* sig = s->sigMap + kLexiHeaderSize + std::size_t(r - 1) * S;
      if (!signatureMatches(s->query, sig)) continue;
      looked = r;  // a candidate of the signatures
      if (r > s->copySeen->slots) return std::int32_t(r);
      const std::uint8_t* p = s->copyMap + kCopyHeaderSize + std::size_t(r - 1) * kCopySlotSize;
      if (!slotBelieved(p, sig, S)) return std::int32_t(r);
      if (pattern.testRoom(prep, p + 4) == 1) {
        slotOut = p;
        return std::int32_t(r);
      }
    }
    s->searching = false;
    return 0;
  }
  for (;;) {
    const std::int32_t c = next(handle);
    if (c <= 0) return c;
    looked = std::uint32_t(c);
    const std::uint8_t* p = copySlotBelieved(handle, looked);
    if (!p) return c;
    if (pattern.testRoom(prep, p + 4) == 1) {
      slotOut = p;
      return c;
    }
  }
}

int LexiEngine::verify(int handle, std::string_view text, std::string_view pattern, int type) {
  Slot* s = slot(handle);
  if (!s) return lexi::kBadHandle;
  if (!s->lastPattern.isFor(pattern, type))
    s->lastPattern = VerifyPattern(s->params.prep, pattern, type);
  return s->lastPattern.test(s->params.prep, text);
}

int LexiEngine::verifyRecord(int handle, const RecordFields& fields, const char* record,
                             std::string_view pattern, int type) {
  const VerifyPattern* p = preparedPattern(handle, pattern, type);
  if (!p) return lexi::kBadHandle;
  return p->testRecord(*preparation(handle), fields, record);
}

const CharPrep* LexiEngine::preparation(int handle) const {
  const Slot* s = slot(handle);
  return s ? &s->params.prep : nullptr;
}

const VerifyPattern* LexiEngine::preparedPattern(int handle, std::string_view pattern, int type) {
  Slot* s = slot(handle);
  if (!s) return nullptr;
  if (!s->lastPattern.isFor(pattern, type))
    s->lastPattern = VerifyPattern(s->params.prep, pattern, type);
  return &s->lastPattern;
}

int LexiEngine::close(int handle) {
  Slot* s = slot(handle);
  if (!s) return lexi::kBadHandle;
  int result = 1;
  auto fail = [&](int rc) {
    if (rc < 0 && result == 1) result = rc;
  };
  fail(flush(*s));
  if (s->headerChanged) {
    LockHold hold = LockHold::header(*this, *s);
    if (!hold.held()) {
      fail(hold.code());
    } else {
      if (s->shared) {
        // Keep the signatures other stations appended since this handle's last write.
        std::uint8_t raw[4];
        Result<std::size_t> got = s->file.readAt(0, raw, 4);
        if (got && *got == 4) std::copy(raw, raw + 4, s->header.bytes.begin());
      }
      // The header write changes the index file: the copy is tied to it afresh.
      const bool copyKept = copyBegin(*s);
      if (!s->file.writeAt(0, s->header.bytes.data(), kLexiHeaderSize)) fail(lexi::kBadWrite);
      if (copyKept) copyEnd(*s, 0, nullptr, 0, s->header.count());
      fail(hold.release());
    }
  }
  if (s->copyBuilding && !s->copyBroken && result == 1) {
    // The finished build: the copy tied to the index as close() leaves it.
    if (std::optional<Tie> t = tieOf(s->file.fd())) {
      CopyHeader h;
      h.slots = h.indexCount = s->header.count();
      h.indexInode = t->inode;
      h.indexSize = t->size;
      h.indexChangedNs = t->changedNs;
      h.tableSize = s->copyTableSize;
      h.tableChangedNs = s->copyTableNs;
      gramsBuild(*s, h);
      // Unwritten, the copy keeps the mark it was made with (changing): not believed.
      if (!writeCopyHeader(s->copy, h)) s->copyBroken = true;
    }
  }
  release(handle);
  return result;
}

}  // namespace virivu::fulltext
