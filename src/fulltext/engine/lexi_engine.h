// LexiEngine: one station's full-text engine, the only reader and writer of index
// files (lexi_format.h).
//
// It serves up to 64 open index files at once through handles 0..63 (the slot
// numbers) and keeps the station's table of 64 append locks. A handle is exclusive
// (an exclusive open, file.h: other stations are kept out; additions are collected
// in a buffer of B KB and written C = B*1024/S at a time, the count reaches the
// header at close) or shared (a shared open; every addition is written at once under
// the header lock, bytes 0..511, and an append lock on its S bytes, both exclusive
// open-file-description locks, so two handles lock against each other like two
// stations). Locks are never retried: a refused lock is LOCKFAILED.
//
// The functions mirror LEXICREA ... LEXICLOSE with typed arguments and return the
// same numbers: a handle, a record number, 1 or 0, or a negative code (lexi_codes.h).
// A search (set, then next until 0) hands back every matching record once, in
// ascending order; each signature is scanned once per search. Signatures read by a
// search stay in the handle's memory so that later searches read only what was
// appended since; since a signature can be rewritten in place (put), a shared handle
// keeps them only while the file's size and change time stay what they were, and
// not at all past a change so recent that the file system's clock could not tell a
// later one from it. Single-threaded, as the desk is.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "fulltext/engine/lexi_copy.h"

namespace virivu::fulltext {

class CharPrep;
class RecordFields;
class VerifyPattern;

constexpr int kLexiHandles = 64;
constexpr int kLexiLocks = 64;
constexpr std::size_t kLexiLookahead = 1024;

class LexiEngine {
 public:
  LexiEngine();
  ~LexiEngine();  // closes every handle still open (writing pending signatures)
  LexiEngine(const LexiEngine&) = delete;
  LexiEngine& operator=(const LexiEngine&) = delete;

  // LEXICREA: creates (truncating) `path` with level 1..3 (clamped: S = 16, 32, 64),
  // the case flag and filter mode (below 1 stored as 1); an exclusive handle.
  int create(const std::string& path, int bufKb, int level, bool caseInsensitive, int filterMode);
  // LEXIOPEN: opens an existing index; shared unless `exclusive`.
  int open(const std::string& path, int bufKb, bool exclusive);
  // LEXIADD: signs `text` and appends it; the record number it gets, or a code.
  // With a kept copy of the texts (lexi_copy.h), `copy` is what the copy keeps for
  // the record (its text with its parts); without one the copy's slot says "not kept".
  std::int32_t add(int handle, std::string_view text, const CopyText* copy = nullptr);
  // The signature of `record` (1-based) from `text`, for a caller that keeps the
  // index in step with its table: a record the file already holds has its signature
  // rewritten in place (left as it is when `onlyIfMissing`), the record after the
  // last is appended, one further on is RECBOUND (the records between come first).
  // On a shared handle it happens under the header lock, with the S bytes written
  // under an append lock, and the count is read from the file under the header
  // lock, so that stations keeping one index take turns and every station's next
  // search sees the signature. Pending signatures are written first. Returns the
  // record number or a code.
  // A kept copy in step with the index gets the record's slot under the same locks:
  // marked changing before the signature is written, the slot and the index's new
  // state after it, so that a station that dies in between leaves a copy that is
  // not believed. A copy out of step is left as it is (the next rebuild makes it).
  std::int32_t put(int handle, std::uint32_t record, std::string_view text, bool onlyIfMissing = false,
                   const CopyText* copy = nullptr);
  // The number of signatures the index holds: for a shared handle as the file says
  // now, for an exclusive one its own count with what is pending. Or a code.
  std::int32_t count(int handle);
  // LEXISET: writes pending signatures and starts a search for `query`: 1 or a code.
  int set(int handle, std::string_view query);
  // LEXINEXT: the next candidate record number, 0 when there is none, or a code.
  std::int32_t next(int handle);
  // LEXIVERI: 1 when `text` satisfies `pattern` under `type` (lexi_verify.h), else 0.
  int verify(int handle, std::string_view text, std::string_view pattern, int type);
  // verify() of the indexed text of `record`'s character fields (lexi_verify.h).
  int verifyRecord(int handle, const RecordFields& fields, const char* record, std::string_view pattern,
                   int type);
  // For a caller that verifies many records against one pattern: the handle's
  // preparation and the pattern prepared under it, for VerifyPattern::testRecord
  // (the answers of verifyRecord). Null for a bad handle. Both stay valid until
  // the handle verifies another pattern or is closed.
  const CharPrep* preparation(int handle) const;
  const VerifyPattern* preparedPattern(int handle, std::string_view pattern, int type);
  // LEXICLOSE: writes what is pending and the header, closes: 1 or a code.
  int close(int handle);

  // The candidates that next() will hand back soonest, as far as the search has
  // found them. With fewer than `atLeast` (at most kLexiLookahead) of them at hand
  // and signatures left, it first scans one more small piece of the search, so
  // that a caller that reads a record per candidate can ask for those records
  // ahead while the scan goes on. The candidates, their order and next()'s answers
  // stay what they would be without it (a read error found by that scan comes
  // from next() after the candidates before it). The span stays valid, its front
  // being what next() hands back, until next() has handed back all of it, or
  // until lookahead(), set() or close() is called again.
  std::span<const std::uint32_t> lookahead(int handle, std::size_t atLeast = 0);

  // The kept copy of the texts. createCopy: for a handle from create(), makes the
  // copy at `path` (truncating it), marked changing until close() ties it to the
  // finished index; 1 or a code. A handle from open() opens the copy beside the index
  // (copyPathFor) when there is one. copyChangedNs: the copy file's change time, a
  // time of the file system's own clock (0 without a copy).
  int createCopy(int handle, const std::string& path);
  // For a handle with a build's copy: makes the copy's trigram lists at `path`
  // (lexi_grams.h), written and tied to the copy at close(); 1 or a code. A handle
  // from open() opens the lists beside its copy (gramPathFor) when they are there.
  int createGrams(int handle, const std::string& path);
  std::int64_t copyChangedNs(int handle);
  // For a build: the table as it stood while every text was read, written into the
  // copy's header at close (size 0: not known).
  void setCopyTable(int handle, std::uint64_t size, std::int64_t changedNs);
  // For the search set() started: the copy's header when the copy is in step with
  // the index (not changing, tied to the index file as it is now), else nothing.
  std::optional<CopyHeader> copyInStep(int handle);
  // The slot of `record` (a candidate of the current search) when the copy is in step
  // and the slot holds the text of the record's signature; the views stay valid
  // until the next set() or close().
  std::optional<SlotText> copySlot(int handle, std::uint32_t record);
  // The same test without taking the slot apart: the slot, or null.
  const std::uint8_t* copySlotBelieved(int handle, std::uint32_t record);
  // next() for a search checked on the kept copy: the next candidate whose slot is
  // believed and holds a text `pattern` (prepared under `prep`) satisfies (`slot`
  // then points to it), or whose slot is not believed (`slot` null: the caller
  // checks the record); candidates whose believed slots fail the pattern are passed
  // over. `looked` is the last candidate taken (0 when none was). Answers as next().
  // With trigram lists tied to the copy and a query word of three characters or
  // more, the candidates come from the lists (lexi_grams.h), each still checked on
  // its signature, and the signatures are read only for them: the same hits, in
  // the same order, without reading the rest of the index.
  std::int32_t nextOnCopy(int handle, const VerifyPattern& pattern, const CharPrep& prep,
                          const std::uint8_t*& slot, std::uint32_t& looked);

  // For tests and diagnostics.
  bool inUse(int handle) const;
  bool isShared(int handle) const;
  int locksHeld() const;                 // lock-table entries in use
  bool searchOnLists(int handle) const;  // the search takes its candidates from the trigram lists

  struct Slot;  // defined in lexi_engine.cpp

 private:
  class LockHold;  // a lock held for the scope (lexi_engine.cpp)
  Slot* slot(int handle) const;
  int allocate(bool shared);
  void release(int handle);
  int flush(Slot& s);
  int headerLock(Slot& s);
  int headerUnlock(Slot& s);
  int appendLock(Slot& s, std::uint64_t at, std::uint64_t len);
  int appendUnlock(Slot& s);
  int scanMore(Slot& s, std::uint32_t n);
  std::uint32_t diskCount(Slot& s, int& rc);
  bool copyBegin(Slot& s);
  void adviseCopy(Slot& s, std::uint32_t first, std::uint32_t last);
  void copyEnd(Slot& s, std::uint32_t first, const std::uint8_t* slots, std::uint32_t n,
               std::uint32_t count);
  bool gramsNote(Slot& s, std::uint32_t first, std::uint32_t n, CopyHeader& h);
  void gramsBuild(Slot& s, CopyHeader& h);
  bool termsPrepare(Slot& s, const VerifyPattern& pattern);
  void termsFill(Slot& s, std::size_t upto);
  void termsAdvise(Slot& s);

  struct LockEntry {
    int fd = -1;
    std::uint64_t start = 0;
    std::uint64_t len = 0;
  };
  std::array<std::unique_ptr<Slot>, kLexiHandles> slots_;
  std::array<LockEntry, kLexiLocks> locks_;
};

// A handle closed on every way out of a scope that an exception may leave (an error
// box's Break), unless handed back first (release(), for the caller's own close that
// reports its result). A close on such a way out has no one to tell.
class LexiHandleScope {
 public:
  LexiHandleScope(LexiEngine& e, int handle) : e_(e), h_(handle) {}
  LexiHandleScope(const LexiHandleScope&) = delete;
  LexiHandleScope& operator=(const LexiHandleScope&) = delete;
  ~LexiHandleScope() {
    if (h_ >= 0 && e_.close(h_) < 0) {
      // Unwinding: the index whose header was not written is rebuilt at the next start.
    }
  }
  int handle() const { return h_; }
  int release() { return std::exchange(h_, -1); }

 private:
  LexiEngine& e_;
  int h_;
};

}  // namespace virivu::fulltext
