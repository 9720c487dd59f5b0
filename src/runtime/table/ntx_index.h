// NtxIndex: one open .NTX index file, its page cache and one cursor.
//
// The tree is a true B-tree (every key once, interior items carry real records) of
// 1024-byte pages; ntx_format.h has the bytes. Equal keys are kept in record-number
// order by our own writes, but files from other writers may differ, so exact
// look-ups scan the run of equal keys.
//
// Owner: a work area opens its own NtxIndex per index file; the cursor is that
// area's position in key order. Pages are cached; in shared mode every operation
// first compares the header's change counter, root and free list (read through a
// mapping of the header page, no system call) with the cached ones and drops the
// cache when another station moved them. Changes are made between
// beginUpdate() and endUpdate(): in shared mode under the index update lock (byte
// 1,000,000,000 of the .NTX), re-reading the header after the lock is granted;
// endUpdate() advances the change counter. Pages are written through at once.
//
// Changes in flight: every index file X has a journal beside it, X + "-journal",
// written only under the index update lock. Before the table's record is written,
// the station that changes the record writes there the index header and file size as
// they stand and the record's entry it is about to move (the record number and its
// key before the change); before each page of the index is first overwritten, that
// page as it was. endUpdate() empties the journal. A journal that is not empty when
// the lock is granted was left by a station that died in the middle of a change: the
// pages it lists are put back and the index cut to its old size (the tree as it was
// before the change, whole), and the records it names are handed to the work area,
// which gives them the entries their records hold now. The journal is kept until
// that repair is done, so a station that dies while repairing leaves it for the next.
//
// Damage (a page offset outside the file, a page whose count or item offsets do
// not fit, a tree deeper than any real one) gives a Corrupt failure, never a crash.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/error/result.h"
#include "runtime/files/byte_lock.h"
#include "runtime/files/file.h"
#include "runtime/table/ntx_format.h"

namespace virivu::runtime {

// Keys for a bulk build, one fixed-size key per entry.
// A record whose entry a change moves: its number and, when the index held it, the
// key it held.
struct NtxMove {
  std::uint32_t recno = 0;
  bool wasIn = false;
  std::string oldKey;
};

struct NtxBuildInput {
  std::string keys;                   // entries x keySize bytes
  std::vector<std::uint32_t> recnos;  // the record of each entry
};

class NtxIndex {
 public:
  // Writes a complete index file for the entries (sorted here; not insert by
  // insert). Replaces the file whole (written under a temporary name and renamed over
  // it, so a build cut short leaves the old index); fails with Locked when another
  // station has it open.
  static Status build(const std::string& path, NtxHeader h, NtxBuildInput&& in);
  static Result<std::unique_ptr<NtxIndex>> open(const std::string& path, bool shared, bool readOnly);
  ~NtxIndex();

  const NtxHeader& header() const { return h_; }
  const std::string& path() const { return file_.path(); }
  int keySize() const { return h_.keySize; }
  bool shared() const { return shared_; }

  // Positioning. Each returns true when the cursor stands on an entry, false at the
  // end (eof) or before the start.
  Result<bool> first();
  Result<bool> last();
  // First entry whose first key.size() bytes are >= key (key may be shorter than the
  // key size). found tells whether those bytes are equal.
  Result<bool> seek(std::string_view key, bool& found);
  // The entry (key, recno) itself; false when it is not in the index (the cursor
  // then stands on the next entry, or at the end).
  Result<bool> locate(std::string_view key, std::uint32_t recno);
  Result<bool> next();
  Result<bool> prev();
  bool positioned() const { return onEntry_; }
  std::uint32_t recno() const { return curRec_; }
  const std::string& key() const { return curKey_; }

  // Changes (between beginUpdate and endUpdate).
  Status beginUpdate();
  // whole: the change was made in full and its journal is emptied; otherwise the
  // journal stays for the repair (an update cut short by an error).
  Status endUpdate(bool whole = true);
  Status insert(std::string_view key, std::uint32_t recno);
  // Removes the entry; false when it was not there.
  Result<bool> remove(std::string_view key, std::uint32_t recno);
  // Under the update lock: true when a dead station's change is to be repaired.
  bool journalHot() const { return hot_; }
  // Under the update lock, before the table is written: the records this change
  // moves; from then on every page overwritten is saved first.
  Status journal(const std::vector<NtxMove>& moves);
  // Under the update lock with journalHot(): puts the pages back as they were and
  // answers the records whose entries are to be made right. The journal stays until
  // endUpdate().
  Result<std::vector<NtxMove>> rollBack();
  // The journal's path for an index path.
  static std::string journalPath(const std::string& indexPath) { return indexPath + "-journal"; }

  // Empties the index (zap), keeping its header facts.
  Status clear();

  // Walks the whole tree in order: calls fn(key, recno) for every entry; Corrupt on
  // a page out of place or keys out of order. Used by the check tool and tests.
  Status walk(const std::function<void(std::string_view, std::uint32_t)>& fn);

  // Replaces the key expression stored in the header (the key without a progress
  // hook). Exclusive or under the update lock.
  Status storeKeyExpr(const std::string& expr);

  Status close();

 private:
  struct Level {
    std::uint32_t page;
    int i;
  };
  NtxIndex() = default;
  int cmp(const unsigned char* a, const unsigned char* b, std::size_t n) const;
  Result<const unsigned char*> page(std::uint32_t off);
  Status writePage(std::uint32_t off, const unsigned char* bytes);
  Result<std::uint32_t> allocPage();
  Status freePage(std::uint32_t off);
  Status syncShared();
  Status readHeader();
  Status writeHeader();
  Result<bool> settle();  // pops finished levels; sets the current entry
  Result<bool> descendLeft(std::uint32_t off);
  Result<bool> descendRight(std::uint32_t off);
  Result<bool> stepBackUp();
  template <class Before>
  Status descendTo(Before before);
  Status relocate();
  Status loadItems(std::uint32_t off, std::vector<NtxItem>& items);
  Status storeItems(std::uint32_t off, const std::vector<NtxItem>& items);
  Status fixUnderflow(std::vector<Level>& path);
  void setEntry(const unsigned char* pg, int i);
  // Keeps the cursor's entry across a change that walks the tree: the cursor finds
  // it again on its next move.
  struct CursorKeep {
    NtxIndex& x;
    bool on;
    std::uint32_t rec;
    std::string key;
    explicit CursorKeep(NtxIndex& i) : x(i), on(i.onEntry_), rec(i.curRec_), key(i.curKey_) {}
    ~CursorKeep() {
      x.onEntry_ = on;
      x.curRec_ = rec;
      x.curKey_ = std::move(key);
      x.stale_ = on;
      x.stack_.clear();
    }
  };

  Status openJournal(bool create);
  Status savePage(std::uint32_t off);

  static constexpr std::size_t kCacheCap = 32768;  // pages per open index (32 MB)

  File file_;
  File journal_;
  ByteLock updateLock_;      // shared: held from beginUpdate() to endUpdate()
  bool hot_ = false;         // the journal held a dead station's change when locked
  bool journaling_ = false;  // pages are saved before they are overwritten
  std::uint64_t journalEnd_ = 0;
  std::uint64_t journalBase_ = 0;  // the file size the journal restores
  std::set<std::uint32_t> saved_;  // pages saved in this change
  NtxHeader h_;
  bool shared_ = false;
  bool readOnly_ = false;
  bool updating_ = false;
  // The header's first 12 bytes as read under the update lock (shared use), which the
  // journal keeps; saves reading them again over a network file system.
  unsigned char headAtLock_[12] = {};
  bool headAtLockValid_ = false;
  std::uint64_t fileSize_ = 0;
  const unsigned char* headMap_ = nullptr;  // shared: the header page, mapped
  std::unordered_map<std::uint32_t, std::unique_ptr<unsigned char[]>> cache_;
  std::vector<Level> stack_;
  bool onEntry_ = false;
  bool stale_ = false;  // the tree changed under the cursor: find it again
  bool staleExact_ = true;
  std::uint32_t curRec_ = 0;
  std::string curKey_;
};

}  // namespace virivu::runtime
