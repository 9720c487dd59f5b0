/*
 * Builds, reads and updates an .NTX B-tree through a page cache and a cursor. page() checks what
 * it reads from the file before caching it, and writePage() changes file and cache together. The
 * cursor is stack_, the path of pages and item positions from the root, with copies of the current
 * key and record. Moves begin with syncShared(), which drops the cache and marks the cursor stale
 * when the header shows another station's change; next() and prev() then find their place again.
 * insert(), remove() and clear() alter root and free list in h_ only; writeHeader() stores them.
 */
#include "runtime/table/ntx_index.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include "runtime/files/dos_error.h"
#include "runtime/table/coding.h"

namespace virivu::runtime {

namespace {

// Descents stop at this depth, so a page linked back to its own ancestor ends in an error and not
// in an endless loop.
constexpr std::size_t kMaxDepth = 40;  // far beyond any real tree

Failure corrupt(const std::string& what, const std::string& file) {
  return Failure::make(FailKind::Corrupt, "index damaged: " + what, file, dos::kInvalidData);
}

// Writes straight to the slot's place, which matches the offsets initPage() lays down: with 50
// items of 18 bytes, slot 2 starts at 104 + 36 = 140. key must hold keySize bytes, or be null for
// the child-only item.
void putItem(unsigned char* page, const NtxHeader& h, int slot, std::uint32_t child, std::uint32_t rec,
             const unsigned char* key) {
  unsigned char* it = page + 2 * (h.maxItems + 2) + slot * h.itemSize;
  putU32(it, child);
  putU32(it + 4, rec);
  if (key) std::memcpy(it + 8, key, h.keySize);
}

// The count and maxItems + 1 offsets take 2 * (maxItems + 2) bytes, so the first item starts
// there. The zeroed bytes also give each item a child of 0, the mark of a leaf.
void initPage(unsigned char* page, const NtxHeader& h, int count) {
  std::memset(page, 0, kNtxPage);
  putU16(page, static_cast<std::uint16_t>(count));
  int base = 2 * (h.maxItems + 2);
  for (int i = 0; i <= h.maxItems; ++i)
    putU16(page + 2 + 2 * i, static_cast<std::uint16_t>(base + i * h.itemSize));
}

// Collects pages in order and writes them in large pieces.
class PageWriter {
 public:
  PageWriter(File& f) : f_(f) { buf_.reserve(kChunk * kNtxPage); }
  std::uint32_t next() const { return next_; }
  // Returns the new page inside the buffer. The pointer lasts only until the next add() or flush,
  // so a page must be filled before flushIfFull() is called.
  unsigned char* add() {
    buf_.resize(buf_.size() + kNtxPage);
    next_ += kNtxPage;
    return reinterpret_cast<unsigned char*>(buf_.data()) + buf_.size() - kNtxPage;
  }
  // Writes once 256 pages are collected, which keeps the buffer within the space reserved for it.
  Status flushIfFull() { return buf_.size() >= kChunk * kNtxPage ? flush() : Status{}; }
  Status flush() {
    if (buf_.empty()) return {};
    Status s = f_.writeAt(start_, buf_);
    start_ += buf_.size();
    buf_.clear();
    return s;
  }

 private:
  static constexpr std::size_t kChunk = 256;
  File& f_;
  std::string buf_;
  std::uint64_t start_ = kNtxPage;
  std::uint32_t next_ = kNtxPage;
};

}  // namespace

// Sorts positions rather than the keys themselves, then writes the leaves, each level above them,
// and last the header with the final root. h must already have its sizes set.
Status NtxIndex::build(const std::string& path, NtxHeader h, NtxBuildInput&& in) {
  const std::size_t ks = h.keySize;
  const std::size_t total = in.recnos.size();
  if (in.keys.size() != total * ks)
    return Failure::make(FailKind::BadArg, "index build: key bytes do not match the entries", path);
  const unsigned char* keys = reinterpret_cast<const unsigned char*>(in.keys.data());
  std::vector<std::uint32_t> order(total);
  for (std::size_t i = 0; i < total; ++i) order[i] = static_cast<std::uint32_t>(i);
  // A descending tree holds its keys from the highest down (its pages compare the
  // other way round); equal keys stay in record order either way.
  const bool down = h.descending;
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    int c = std::memcmp(keys + a * ks, keys + b * ks, ks);
    if (down) c = -c;
    return c != 0 ? c < 0 : in.recnos[a] < in.recnos[b];
  });
  if (h.unique) {
    std::size_t w = 0;
    // Keeps the first of each run of equal keys; given the sort above, that is the one with the
    // lowest record number.
    for (std::size_t i = 0; i < order.size(); ++i)
      if (w == 0 || std::memcmp(keys + order[i] * ks, keys + order[w - 1] * ks, ks) != 0)
        order[w++] = order[i];
    order.resize(w);
  }
  const std::size_t n = order.size();
  const std::size_t m = h.maxItems;

  // Written beside the index and renamed over it when whole: a build cut short
  // leaves the old index as it was.
  Result<FileReplacement> repl = FileReplacement::begin(path);
  if (!repl) return repl.takeFailure();
  File* f = &repl->file();
  PageWriter out(*f);

  // Leaves: as few as hold every key, the keys spread evenly; one entry between
  // two neighbouring leaves goes up as their separator.
  std::size_t leaves = n == 0 ? 1 : (n + 1 + m) / (m + 1);
  // L leaves of m keys with L - 1 separators between them hold L * (m + 1) - 1 entries, so the
  // count above is (n + 1) / (m + 1) rounded up. With m = 50 and n = 120 there are 3 leaves for
  // 118 keys: 40, 39 and 39, with positions 40 and 80 as separators.
  std::size_t inLeaves = n - (leaves - 1);
  std::size_t q = inLeaves / leaves, r = inLeaves % leaves;
  std::vector<std::uint32_t> children, seps;  // seps: positions in order
  children.reserve(leaves);
  seps.reserve(leaves);
  std::size_t pos = 0;
  for (std::size_t li = 0; li < leaves; ++li) {
    std::size_t cnt = q + (li < r ? 1 : 0);
    children.push_back(out.next());
    unsigned char* pg = out.add();
    initPage(pg, h, static_cast<int>(cnt));
    for (std::size_t k = 0; k < cnt; ++k, ++pos)
      putItem(pg, h, static_cast<int>(k), 0, in.recnos[order[pos]], keys + order[pos] * ks);
    // pos steps over the separator too, so that its entry is stored once, in the level above, and
    // not in a leaf as well.
    if (li + 1 < leaves) seps.push_back(static_cast<std::uint32_t>(pos++));
    if (Status s = out.flushIfFull(); !s) return s;
  }
  // Upper levels: group the children evenly, the separators between groups go up.
  while (children.size() > 1) {
    std::size_t c = children.size();
    // A page with m keys has m + 1 children, so the children are divided by m + 1, rounded up. 3
    // children with m = 50 need one page, which gets 2 keys.
    std::size_t pages = (c + m) / (m + 1);
    std::size_t cq = c / pages, cr = c % pages;
    std::vector<std::uint32_t> upChildren, upSeps;
    std::size_t ci = 0, si = 0;
    for (std::size_t pi = 0; pi < pages; ++pi) {
      std::size_t cnt = cq + (pi < cr ? 1 : 0);
      upChildren.push_back(out.next());
      unsigned char* pg = out.add();
      initPage(pg, h, static_cast<int>(cnt - 1));
      for (std::size_t k = 0; k < cnt; ++k) {
        if (k + 1 < cnt) {
          std::uint32_t e = order[seps[si + k]];
          putItem(pg, h, static_cast<int>(k), children[ci + k], in.recnos[e], keys + e * ks);
        } else {
          putItem(pg, h, static_cast<int>(k), children[ci + k], 0, nullptr);
        }
      }
      ci += cnt;
      si += cnt - 1;
      // The separator between this group and the next is not stored on either page; it moves up to
      // part the two in the next level.
      if (pi + 1 < pages) upSeps.push_back(seps[si++]);
      if (Status s = out.flushIfFull(); !s) return s;
    }
    children.swap(upChildren);
    seps.swap(upSeps);
  }
  // One page is left, and it is the root. For an empty input this is the single empty leaf.
  h.root = children[0];
  h.freeList = 0;
  h.changes = 0;
  if (Status s = out.flush(); !s) return s;
  unsigned char hp[kNtxPage];
  encodeNtxHeader(h, hp);
  if (Status s = f->writeAt(0, hp, kNtxPage); !s) return s;
  if (Status s = repl->commit(); !s) return s;
  // A journal of the file just replaced speaks of pages that are no more.
  std::error_code ec;
  std::filesystem::remove(journalPath(path), ec);
  return {};
}

Result<std::unique_ptr<NtxIndex>> NtxIndex::open(const std::string& path, bool shared, bool readOnly) {
  Result<File> f = File::open(path, readOnly ? Access::Read : Access::ReadWrite,
                              shared ? Share::Shared : Share::Exclusive);
  if (!f) return f.takeFailure();
  std::unique_ptr<NtxIndex> x(new NtxIndex());
  x->file_ = std::move(*f);
  x->shared_ = shared;
  x->readOnly_ = readOnly;
  if (Status s = x->readHeader(); !s) return s.takeFailure();
  // Pushes are refused at kMaxDepth, so the stack never grows past this reserve and a reference to
  // its top entry stays good.
  x->stack_.reserve(kMaxDepth);
  if (shared && !x->file_.onNetwork()) {
    // The header page through a shared mapping: it shows another station's writes as
    // a read of the file would, so that a move can compare the change counter, root
    // and free list without a system call. Without the mapping the header is read
    // (always on a network file system, whose mappings need not show other machines'
    // writes).
    void* p = ::mmap(nullptr, kNtxPage, PROT_READ, MAP_SHARED, x->file_.fd(), 0);
    // A failed mapping is no error: headMap_ stays null and syncShared() reads the header from the
    // file.
    if (p != MAP_FAILED) x->headMap_ = static_cast<const unsigned char*>(p);
  }
  return x;
}

NtxIndex::~NtxIndex() { (void)close(); }

namespace {

// A journal that holds nothing goes with the last station that had its index open:
// the index opened exclusively proves no station has it (none can open it meanwhile,
// so none is writing the journal), and an empty journal has no change to replay.
void removeEmptyJournal(const std::string& indexPath) {
  const std::string jp = NtxIndex::journalPath(indexPath);
  std::error_code ec;
  if (!std::filesystem::exists(jp, ec) || std::filesystem::file_size(jp, ec) != 0 || ec) return;
  Result<File> alone = File::open(indexPath, Access::Read, Share::Exclusive);
  if (!alone) return;  // another station has the index: its journal stays
  // The size is read again now that the index is held, as another station may have written to the
  // journal after the first look.
  if (std::filesystem::file_size(jp, ec) == 0 && !ec) std::filesystem::remove(jp, ec);
}

}  // namespace

// May be called more than once; the destructor calls it too. An open update is ended first, while
// the file can still be written. Our own handle must be closed before removeEmptyJournal(), which
// needs the index exclusively.
Status NtxIndex::close() {
  if (!file_.isOpen()) return {};
  if (updating_) (void)endUpdate();
  if (headMap_) ::munmap(const_cast<unsigned char*>(headMap_), kNtxPage);
  headMap_ = nullptr;
  const std::string path = file_.path();
  file_.close();
  journal_.close();
  cache_.clear();
  removeEmptyJournal(path);
  return {};
}

// The size is taken first, because decodeNtxHeader() checks the root and free list against it. h_
// is replaced only when the new header passes.
Status NtxIndex::readHeader() {
  Result<std::uint64_t> size = file_.size();
  if (!size) return size.takeFailure();
  fileSize_ = *size;
  unsigned char hp[kNtxPage] = {};
  Result<std::size_t> n = file_.readAt(0, hp, kNtxPage);
  if (!n) return n.takeFailure();
  if (*n < 24) return corrupt("header cut short", file_.path());
  Result<NtxHeader> h = decodeNtxHeader(hp, fileSize_, file_.path());
  if (!h) return h.takeFailure();
  h_ = std::move(*h);
  return {};
}

// Writes only the first 12 bytes, the fields that an update changes and that syncShared()
// compares. Sizes, expressions and flags stay as they are in the file.
Status NtxIndex::writeHeader() {
  headAtLockValid_ = false;
  unsigned char hp[12];
  std::uint16_t sig = h_.signature;
  if (!h_.forExpr.empty()) sig |= 0x01;
  putU16(hp, sig);
  putU16(hp + 2, h_.changes);
  putU32(hp + 4, h_.root);
  putU32(hp + 8, h_.freeList);
  return file_.writeAt(0, hp, sizeof hp);
}

Status NtxIndex::syncShared() {
  // The cache is trimmed here, at the start of a move, and not in page(), where it would free
  // pages whose pointers are still in use. The cursor does not suffer, as it holds offsets and
  // copies.
  if (cache_.size() > kCacheCap) cache_.clear();
  // During our own update h_ may be ahead of the file, so comparing them would throw away changes
  // not yet written to the header.
  if (!shared_ || updating_) return {};
  unsigned char hp[12];
  if (headMap_) {
    std::memcpy(hp, headMap_, sizeof hp);
  } else if (Status s = file_.readExact(0, hp, sizeof hp); !s) {
    return s;
  }
  if (getU16(hp + 2) == h_.changes && getU32(hp + 4) == h_.root && getU32(hp + 8) == h_.freeList)
    return {};
  // Another station changed the tree: our pages and our path through it are old.
  cache_.clear();
  // Only a cursor that stands on an entry has a place to find again.
  stale_ = onEntry_;
  return readHeader();
}

// The pointer goes into the cache entry: it lasts until the cache is cleared, and writePage() to
// the same offset changes the bytes behind it.
Result<const unsigned char*> NtxIndex::page(std::uint32_t off) {
  auto it = cache_.find(off);
  if (it != cache_.end()) return static_cast<const unsigned char*>(it->second.get());
  if (off % kNtxPage != 0 || off < kNtxPage)
    return corrupt("page offset " + std::to_string(off) + " is not a page", file_.path());
  if (off + kNtxPage > fileSize_) {
    // Another station may have added pages since fileSize_ was taken, so the size is asked again
    // before the offset is refused.
    Result<std::uint64_t> size = file_.size();
    if (!size) return size.takeFailure();
    fileSize_ = *size;
    if (off + kNtxPage > fileSize_)
      return corrupt("page offset " + std::to_string(off) + " outside the file", file_.path());
  }
  std::unique_ptr<unsigned char[]> buf(new unsigned char[kNtxPage]);
  if (Status s = file_.readExact(off, buf.get(), kNtxPage); !s) return s.takeFailure();
  NtxPageView v{buf.get(), &h_};
  // Checked before it enters the cache, so that a hit above can be returned without another check.
  if (!v.valid()) return corrupt("page at " + std::to_string(off) + " is garbled", file_.path());
  const unsigned char* p = buf.get();
  cache_.emplace(off, std::move(buf));
  return p;
}

// While journaling, savePage() must succeed before the page is overwritten. The cache changes only
// after the file write worked, so a failed write leaves the cached page as it was.
Status NtxIndex::writePage(std::uint32_t off, const unsigned char* bytes) {
  if (journaling_)
    if (Status s = savePage(off); !s) return s;
  if (Status s = file_.writeAt(off, bytes, kNtxPage); !s) return s;
  if (off + kNtxPage > fileSize_) fileSize_ = off + kNtxPage;
  auto it = cache_.find(off);
  if (it == cache_.end()) {
    std::unique_ptr<unsigned char[]> buf(new unsigned char[kNtxPage]);
    it = cache_.emplace(off, std::move(buf)).first;
  }
  std::memcpy(it->second.get(), bytes, kNtxPage);
  return {};
}

// Takes the head of the free list, or else a page at the end of the file. The page is not written
// here: the caller must store it, and the new list head is in h_ only.
Result<std::uint32_t> NtxIndex::allocPage() {
  if (h_.freeList != 0) {
    std::uint32_t off = h_.freeList;
    Result<const unsigned char*> pg = page(off);
    if (!pg) return pg.takeFailure();
    std::uint32_t next = NtxPageView{*pg, &h_}.child(0);
    if (next != 0 && (next % kNtxPage != 0 || next + kNtxPage > fileSize_))
      return corrupt("free list leads outside the file", file_.path());
    h_.freeList = next;
    return off;
  }
  // Rounds up to a whole page: a length of 5000 gives 5120. The limit below keeps page offsets
  // within 32 bits.
  std::uint64_t end = (fileSize_ + kNtxPage - 1) / kNtxPage * kNtxPage;
  if (end + kNtxPage > 0xFFFFFFFFull)
    return Failure::make(FailKind::Io, "index file too large", file_.path());
  // Counted at once, so that a second call before any write gets a different page.
  fileSize_ = end + kNtxPage;
  return static_cast<std::uint32_t>(end);
}

// A free page has no keys, and its item 0 child links to the next free page, where allocPage()
// looks for it.
Status NtxIndex::freePage(std::uint32_t off) {
  unsigned char pg[kNtxPage];
  initPage(pg, h_, 0);
  putItem(pg, h_, 0, h_.freeList, 0, nullptr);
  if (Status s = writePage(off, pg); !s) return s;
  h_.freeList = off;
  return {};
}

// Turns the order round for a descending index, so the searches and walk() need no case of their
// own for it.
int NtxIndex::cmp(const unsigned char* a, const unsigned char* b, std::size_t n) const {
  int r = std::memcmp(a, b, n);
  return h_.descending ? -r : r;
}

// Copies key and record, so the current entry outlives the cached page and can be looked up again
// by relocate().
void NtxIndex::setEntry(const unsigned char* pg, int i) {
  NtxPageView v{pg, &h_};
  curRec_ = v.recno(i);
  curKey_.assign(reinterpret_cast<const char*>(v.key(i)), h_.keySize);
  onEntry_ = true;
  stale_ = false;
}

// Turns a position into an entry. A position equal to the count lies past the page's last key; the
// entry that follows is then in the parent, at the position through which the path came down, so
// the level is popped and tried again.
Result<bool> NtxIndex::settle() {
  while (!stack_.empty()) {
    Level& top = stack_.back();
    Result<const unsigned char*> pg = page(top.page);
    if (!pg) return pg.takeFailure();
    if (top.i < NtxPageView{*pg, &h_}.count()) {
      setEntry(*pg, top.i);
      return true;
    }
    stack_.pop_back();
  }
  onEntry_ = false;
  return false;
}

// Goes down the first children to a leaf and stands on its first entry. settle() deals with a leaf
// that has no keys.
Result<bool> NtxIndex::descendLeft(std::uint32_t off) {
  for (;;) {
    if (stack_.size() >= kMaxDepth) return corrupt("tree too deep (a loop?)", file_.path());
    Result<const unsigned char*> pg = page(off);
    if (!pg) return pg.takeFailure();
    stack_.push_back(Level{off, 0});
    std::uint32_t c = NtxPageView{*pg, &h_}.child(0);
    if (c == 0) break;
    off = c;
  }
  return settle();
}

// Pushes the count as position, one past the last key, which is also the index of the right-most
// child. stepBackUp() then steps back onto the last key.
Result<bool> NtxIndex::descendRight(std::uint32_t off) {
  for (;;) {
    if (stack_.size() >= kMaxDepth) return corrupt("tree too deep (a loop?)", file_.path());
    Result<const unsigned char*> pg = page(off);
    if (!pg) return pg.takeFailure();
    NtxPageView v{*pg, &h_};
    stack_.push_back(Level{off, v.count()});
    std::uint32_t c = v.child(v.count());
    if (c == 0) break;
    off = c;
  }
  return stepBackUp();
}

Result<bool> NtxIndex::first() {
  if (Status s = syncShared(); !s) return s.takeFailure();
  stack_.clear();
  return descendLeft(h_.root);
}

Result<bool> NtxIndex::last() {
  if (Status s = syncShared(); !s) return s.takeFailure();
  stack_.clear();
  return descendRight(h_.root);
}

// Walks from the root to a leaf, taking at each page the first item that `before`
// does not place ahead of the wanted position (binary search), and leaves the path
// on the stack for settle().
template <class Before>
Status NtxIndex::descendTo(Before before) {
  stack_.clear();
  std::uint32_t off = h_.root;
  for (;;) {
    if (stack_.size() >= kMaxDepth) return corrupt("tree too deep (a loop?)", file_.path());
    Result<const unsigned char*> pg = page(off);
    if (!pg) return pg.takeFailure();
    NtxPageView v{*pg, &h_};
    // Position lo serves twice: as the candidate item on this page and as the child to enter,
    // since child lo holds the keys that sort before item lo.
    int lo = 0, hi = v.count();
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      if (before(v, mid)) lo = mid + 1;
      else hi = mid;
    }
    stack_.push_back(Level{off, lo});
    std::uint32_t c = v.child(lo);
    if (c == 0) return {};
    off = c;
  }
}

// Compares only the bytes given, so a short key finds by prefix: "AB" finds "ABC". The cursor
// stands on the first entry not before the key even when found is false; the result is false only
// when there is no such entry.
Result<bool> NtxIndex::seek(std::string_view key, bool& found) {
  found = false;
  if (Status s = syncShared(); !s) return s.takeFailure();
  std::size_t kn = key.size() < h_.keySize ? key.size() : h_.keySize;
  auto* k = reinterpret_cast<const unsigned char*>(key.data());
  if (Status d = descendTo([&](const NtxPageView& v, int i) { return cmp(v.key(i), k, kn) < 0; }); !d)
    return d.takeFailure();
  Result<bool> r = settle();
  if (r && *r) found = std::memcmp(curKey_.data(), k, kn) == 0;
  return r;
}

// Looks for one exact key and record pair, the key padded to full width. A false result may leave
// the cursor on another entry or on none.
Result<bool> NtxIndex::locate(std::string_view key, std::uint32_t recno) {
  if (Status s = syncShared(); !s) return s.takeFailure();
  std::string full(key.substr(0, h_.keySize));
  full.resize(h_.keySize, ' ');
  auto* k = reinterpret_cast<const unsigned char*>(full.data());
  // Our own writers keep equal keys in record order: try that straight away.
  if (Status d = descendTo([&](const NtxPageView& v, int i) {
        int c = cmp(v.key(i), k, h_.keySize);
        return c < 0 || (c == 0 && v.recno(i) < recno);
      });
      !d)
    return d.takeFailure();
  Result<bool> r = settle();
  if (!r) return r;
  if (*r && curRec_ == recno && curKey_ == full) return true;
  // Another writer's order: scan the run of equal keys from its start.
  bool found;
  // seek() lands on the first entry of the run, and next() goes through it until the record
  // matches or the key changes.
  r = seek(full, found);
  while (r && *r && found) {
    if (curRec_ == recno) return true;
    r = next();
    if (r && *r) found = curKey_ == full;
  }
  if (!r) return r;
  return false;
}

Status NtxIndex::relocate() {
  // Copied first, because locate() and seek() overwrite curKey_ and curRec_ as they move.
  std::string key = curKey_;
  std::uint32_t rec = curRec_;
  Result<bool> r = locate(key, rec);
  if (!r) return r.takeFailure();
  staleExact_ = *r;
  if (!*r && onEntry_) {
    // Gone: the cursor stands on the first entry after it in (key, record) order.
    bool found;
    Result<bool> s = seek(key, found);
    if (!s) return s.takeFailure();
    // Skips equal keys with lower record numbers: if record 5 is gone from a run of 3, 5 and 8,
    // the cursor stops on 8.
    while (*s && curKey_ == key && curRec_ < rec) {
      s = next();
      if (!s) return s.takeFailure();
    }
  }
  return {};
}

Result<bool> NtxIndex::next() {
  if (Status s = syncShared(); !s) return s.takeFailure();
  if (stale_) {
    if (Status s = relocate(); !s) return s.takeFailure();
    // The old entry is gone and relocate() already stands on the one after it; a further step
    // would skip that one.
    if (!staleExact_) return onEntry_;
  }
  if (!onEntry_ || stack_.empty()) return false;
  Level& top = stack_.back();
  Result<const unsigned char*> pg = page(top.page);
  if (!pg) return pg.takeFailure();
  std::uint32_t c = NtxPageView{*pg, &h_}.child(top.i + 1);
  // Moved on before going down, so that when the right subtree is used up, settle() climbs back to
  // the next entry and not to the one just left.
  ++top.i;
  if (c != 0) return descendLeft(c);
  return settle();
}

Result<bool> NtxIndex::prev() {
  if (Status s = syncShared(); !s) return s.takeFailure();
  if (stale_) {
    if (Status s = relocate(); !s) return s.takeFailure();
    // Nothing follows the lost entry, so the one before it is the last of the tree. Otherwise the
    // cursor stands on an entry after the lost one, and the step back below is right in both
    // cases.
    if (!onEntry_) return last();
  }
  if (!onEntry_ || stack_.empty()) return false;
  Level& top = stack_.back();
  Result<const unsigned char*> pg = page(top.page);
  if (!pg) return pg.takeFailure();
  // The position stays as it is: stepBackUp() lowers it by one when it returns to this level.
  std::uint32_t c = NtxPageView{*pg, &h_}.child(top.i);
  if (c != 0) return descendRight(c);
  return stepBackUp();
}

// Climbs the stack to the nearest level that has an entry before its position and
// stands on that entry; false (and off every entry) when there is none.
Result<bool> NtxIndex::stepBackUp() {
  while (!stack_.empty()) {
    Level& top = stack_.back();
    if (top.i > 0) {
      --top.i;
      Result<const unsigned char*> pg = page(top.page);
      if (!pg) return pg.takeFailure();
      setEntry(*pg, top.i);
      return true;
    }
    stack_.pop_back();
  }
  onEntry_ = false;
  return false;
}

Status NtxIndex::loadItems(std::uint32_t off, std::vector<NtxItem>& items) {
  Result<const unsigned char*> pg = page(off);
  if (!pg) return pg.takeFailure();
  decodeNtxPage(NtxPageView{*pg, &h_}, items);
  return {};
}

Status NtxIndex::storeItems(std::uint32_t off, const std::vector<NtxItem>& items) {
  unsigned char pg[kNtxPage];
  encodeNtxPage(h_, items, pg);
  return writePage(off, pg);
}

// Finds the leaf position with a path of its own, inserts there and carries splits upward. A new
// root or free-list head is set in h_ only.
Status NtxIndex::insert(std::string_view key, std::uint32_t recno) {
  std::string full(key.substr(0, h_.keySize));
  full.resize(h_.keySize, ' ');
  CursorKeep keep(*this);
  if (h_.unique) {
    bool found = false;
    Result<bool> r = seek(full, found);
    if (!r) return r.takeFailure();
    if (found && curKey_ == full) return {};  // a unique index keeps a key's first record
  }
  auto* k = reinterpret_cast<const unsigned char*>(full.data());
  std::vector<Level> path;
  std::uint32_t off = h_.root;
  for (;;) {
    if (path.size() >= kMaxDepth) return corrupt("tree too deep (a loop?)", file_.path());
    Result<const unsigned char*> pg = page(off);
    if (!pg) return pg.takeFailure();
    NtxPageView v{*pg, &h_};
    int lo = 0, hi = v.count();
    while (lo < hi) {  // first item after (key, recno)
      int mid = (lo + hi) / 2;
      int c = cmp(v.key(mid), k, h_.keySize);
      // With <= an entry goes behind equal keys of lower or equal record number, which keeps the
      // record order that locate() tries first.
      if (c < 0 || (c == 0 && v.recno(mid) <= recno)) lo = mid + 1;
      else hi = mid;
    }
    path.push_back(Level{off, lo});
    std::uint32_t c = v.child(lo);
    if (c == 0) break;
    off = c;
  }
  std::vector<NtxItem> items;
  NtxItem ins{0, recno, full};
  std::uint32_t splitRight = 0;  // set when the level below split
  std::uint32_t lastPage = h_.root;
  for (std::size_t lvl = path.size(); lvl-- > 0;) {
    Level at = path[lvl];
    lastPage = at.page;
    if (Status s = loadItems(at.page, items); !s) return s;
    // Below us our child split: its right half hangs right of the new separator.
    if (splitRight) items[static_cast<std::size_t>(at.i)].child = splitRight;
    // ins carries the left half as its child and goes in front of the item that now points to the
    // right half, so the new key parts the two.
    items.insert(items.begin() + at.i, ins);
    int n = static_cast<int>(items.size()) - 1;
    if (n <= h_.maxItems) return storeItems(at.page, items);
    // Split: the middle key goes up, the right half moves to a new page.
    int mid = n / 2;
    // With maxItems 50 a full page reaches n = 51 and mid = 25: 25 keys stay, one goes up and 25
    // go right, along with the closing child-only item.
    std::vector<NtxItem> right(items.begin() + mid + 1, items.end());
    NtxItem sep = items[static_cast<std::size_t>(mid)];
    items.resize(static_cast<std::size_t>(mid) + 1);
    // The child left of the separator becomes the right-most child of the left half.
    items.back() = NtxItem{sep.child, 0, {}};
    Result<std::uint32_t> ro = allocPage();
    if (!ro) return ro.takeFailure();
    if (Status s = storeItems(at.page, items); !s) return s;
    if (Status s = storeItems(*ro, right); !s) return s;
    ins = NtxItem{at.page, sep.recno, sep.key};
    splitRight = *ro;
  }
  // The root split: a new root above the two halves.
  Result<std::uint32_t> ro = allocPage();
  if (!ro) return ro.takeFailure();
  ins.child = lastPage;
  // One key with a child on either side, the smallest root a split can make.
  std::vector<NtxItem> root{ins, NtxItem{splitRight, 0, {}}};
  if (Status s = storeItems(*ro, root); !s) return s;
  h_.root = *ro;
  return {};
}

// Returns false, with nothing changed, when the pair is not in the index.
Result<bool> NtxIndex::remove(std::string_view key, std::uint32_t recno) {
  CursorKeep keep(*this);
  Result<bool> at = locate(key, recno);
  if (!at || !*at) return at;
  // locate() leaves the way to the entry on the stack. The copy is lengthened down to a leaf when
  // needed and then guides fixUnderflow() upward.
  std::vector<Level> path = stack_;
  std::vector<NtxItem> items;
  Level hit = path.back();
  if (Status s = loadItems(hit.page, items); !s) return s.takeFailure();
  std::uint32_t c = items[static_cast<std::size_t>(hit.i)].child;
  if (c != 0) {
    // An interior entry: its predecessor (the last key of the left subtree) takes
    // its place, and the predecessor leaves its leaf.
    for (;;) {
      if (path.size() >= kMaxDepth) return corrupt("tree too deep (a loop?)", file_.path());
      Result<const unsigned char*> pg = page(c);
      if (!pg) return pg.takeFailure();
      NtxPageView v{*pg, &h_};
      // Records the child index taken, the count being that of the right-most child;
      // fixUnderflow() finds siblings by these positions.
      path.push_back(Level{c, v.count()});
      std::uint32_t cc = v.child(v.count());
      if (cc == 0) break;
      c = cc;
    }
    std::vector<NtxItem> leaf;
    if (Status s = loadItems(path.back().page, leaf); !s) return s.takeFailure();
    // Two items are one key and the closing child-only item; with fewer there is no predecessor to
    // take.
    if (leaf.size() < 2) return corrupt("empty leaf inside the tree", file_.path());
    NtxItem pred = leaf[leaf.size() - 2];
    items[static_cast<std::size_t>(hit.i)].recno = pred.recno;
    items[static_cast<std::size_t>(hit.i)].key = pred.key;
    // Stored before the leaf gives the entry up, so the predecessor is at no time missing from the
    // file.
    if (Status s = storeItems(hit.page, items); !s) return s.takeFailure();
    leaf.erase(leaf.end() - 2);
    if (Status s = storeItems(path.back().page, leaf); !s) return s.takeFailure();
  } else {
    items.erase(items.begin() + hit.i);
    if (Status s = storeItems(hit.page, items); !s) return s.takeFailure();
  }
  if (Status s = fixUnderflow(path); !s) return s.takeFailure();
  return true;
}

// Works from the leaf towards the root, merging or evening out pages with fewer than halfPage
// keys. It goes on only after a merge, as that takes a key from the parent.
Status NtxIndex::fixUnderflow(std::vector<Level>& path) {
  std::vector<NtxItem> items, parent, left, right;
  while (!path.empty()) {
    std::uint32_t off = path.back().page;
    if (Status s = loadItems(off, items); !s) return s;
    int n = static_cast<int>(items.size()) - 1;
    if (path.size() == 1) {
      // An empty root with one child hands the root down.
      if (n == 0 && items[0].child != 0) {
        h_.root = items[0].child;
        return freePage(off);
      }
      return {};
    }
    if (n >= h_.halfPage) return {};
    Level up = path[path.size() - 2];
    if (Status s = loadItems(up.page, parent); !s) return s;
    int np = static_cast<int>(parent.size()) - 1;
    if (np == 0) return {};  // a parent without keys has no sibling to lean on
    // Pairs the page with its left sibling, or with the right one when it is the first child.
    // Position 3 gives separator 2 between children 2 and 3; position 0 gives separator 0 between
    // children 0 and 1.
    int sepIdx = up.i > 0 ? up.i - 1 : up.i;
    std::uint32_t leftOff = parent[static_cast<std::size_t>(sepIdx)].child;
    std::uint32_t rightOff = parent[static_cast<std::size_t>(sepIdx) + 1].child;
    if (Status s = loadItems(leftOff, left); !s) return s;
    if (Status s = loadItems(rightOff, right); !s) return s;
    // All keys of both pages with the separator between them.
    std::vector<NtxItem> all(left.begin(), left.end() - 1);
    const NtxItem& sep = parent[static_cast<std::size_t>(sepIdx)];
    all.push_back(NtxItem{left.back().child, sep.recno, sep.key});
    all.insert(all.end(), right.begin(), right.end());
    int total = static_cast<int>(all.size()) - 1;
    // With maxItems 50, pages of 25 and 24 keys and the separator make 50 and fit one page.
    if (total <= h_.maxItems) {
      if (Status s = storeItems(leftOff, all); !s) return s;
      if (Status s = freePage(rightOff); !s) return s;
      parent.erase(parent.begin() + sepIdx);
      // After the erase this item is the one that pointed to the freed right page, so it is turned
      // to the merged page.
      parent[static_cast<std::size_t>(sepIdx)].child = leftOff;
      if (Status s = storeItems(up.page, parent); !s) return s;
      path.pop_back();
      continue;
    }
    // Too many for one page, so they are shared: 30 and 24 keys with the separator make 55, and
    // mid = 27 leaves 27 on each side. The parent keeps its key count, so the work ends here.
    int mid = total / 2;
    std::vector<NtxItem> l2(all.begin(), all.begin() + mid + 1);
    NtxItem nsep = all[static_cast<std::size_t>(mid)];
    l2.back() = NtxItem{nsep.child, 0, {}};
    std::vector<NtxItem> r2(all.begin() + mid + 1, all.end());
    if (Status s = storeItems(leftOff, l2); !s) return s;
    if (Status s = storeItems(rightOff, r2); !s) return s;
    parent[static_cast<std::size_t>(sepIdx)].recno = nsep.recno;
    parent[static_cast<std::size_t>(sepIdx)].key = nsep.key;
    return storeItems(up.page, parent);
  }
  return {};
}

Status NtxIndex::clear() {
  // An empty index has no change in flight to repair.
  if (journal_.isOpen())
    if (Status s = journal_.truncate(0); !s) return s;
  // Switched off before writePage() below, which would otherwise save the old page to the journal.
  hot_ = journaling_ = false;
  unsigned char pg[kNtxPage];
  initPage(pg, h_, 0);
  // The old pages are cut off and their offsets will be used again, so no cached copy may remain.
  cache_.clear();
  if (Status s = file_.truncate(kNtxPage); !s) return s;
  fileSize_ = kNtxPage;
  if (Status s = writePage(kNtxPage, pg); !s) return s;
  h_.root = kNtxPage;
  h_.freeList = 0;
  stack_.clear();
  onEntry_ = false;
  stale_ = false;
  return {};
}

// Visits the entries in index order and checks the tree on the way. fn runs as the walk goes, so
// it may have seen entries before damage is reported, and its key view is good only during the
// call.
Status NtxIndex::walk(const std::function<void(std::string_view, std::uint32_t)>& fn) {
  if (Status s = syncShared(); !s) return s;
  // A page reached a second time means a loop or a shared branch; either would repeat entries.
  std::set<std::uint32_t> seen;
  std::string prev;
  bool havePrev = false;
  std::vector<NtxItem> items;
  // Explicit stack: (page, next item to visit).
  struct Frame {
    std::uint32_t page;
    std::vector<NtxItem> items;
    std::size_t i;
  };
  std::vector<Frame> st;
  auto push = [&](std::uint32_t off) -> Status {
    if (!seen.insert(off).second)
      return corrupt("page " + std::to_string(off) + " reached twice", file_.path());
    if (st.size() >= kMaxDepth) return corrupt("tree too deep", file_.path());
    Frame f{off, {}, 0};
    if (Status s = loadItems(off, f.items); !s) return s;
    st.push_back(std::move(f));
    return {};
  };
  if (Status s = push(h_.root); !s) return s;
  std::size_t leafDepth = 0;
  bool leafSeen = false;
  // Each frame visits child(i), then key i, for i = 0..n.
  std::vector<bool> childDone;
  // Runs level with st: each flag tells whether the child at that frame's position was already
  // walked, so its key comes next.
  childDone.push_back(false);
  while (!st.empty()) {
    Frame& f = st.back();
    std::size_t n = f.items.size() - 1;
    if (f.i > n) {
      st.pop_back();
      childDone.pop_back();
      continue;
    }
    const NtxItem& it = f.items[f.i];
    if (!childDone.back()) {
      childDone.back() = true;
      if (it.child != 0) {
        // push() may move the frames in memory, so f and it are not used after it; the loop starts
        // over with the new top.
        if (Status s = push(it.child); !s) return s;
        childDone.push_back(false);
        continue;
      }
      // A leaf: every leaf must lie at the same depth.
      if (f.i == 0) {
        if (!leafSeen) {
          leafSeen = true;
          leafDepth = st.size();
        } else if (leafDepth != st.size()) {
          return corrupt("leaves at different depths", file_.path());
        }
      }
    }
    if (f.i < n) {
      // Equal neighbours are allowed, and the record order among them is not checked.
      if (havePrev && cmp(reinterpret_cast<const unsigned char*>(prev.data()),
                          reinterpret_cast<const unsigned char*>(it.key.data()), h_.keySize) > 0)
        return corrupt("keys out of order", file_.path());
      prev = it.key;
      havePrev = true;
      fn(it.key, it.recno);
    }
    ++f.i;
    // The next position has a child of its own still to be walked.
    childDone.back() = false;
  }
  return {};
}

// Replaces the text in the header alone; the keys in the tree are not built anew.
Status NtxIndex::storeKeyExpr(const std::string& expr) {
  if (expr.empty() || expr.size() > 255)
    return Failure::make(FailKind::BadArg, "key expression too long", file_.path());
  // The whole 256-byte field is written, bytes 22 to 277, so no tail of a longer old expression
  // stays behind. The 255-byte limit leaves a closing NUL, and the unique flag at 278 is not
  // touched.
  unsigned char buf[256] = {};
  std::memcpy(buf, expr.data(), expr.size());
  if (Status s = file_.writeAt(22, buf, sizeof buf); !s) return s;
  h_.keyExpr = expr;
  return {};
}

}  // namespace virivu::runtime
