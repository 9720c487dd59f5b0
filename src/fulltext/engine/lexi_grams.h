// The trigram lists of the kept copy (.VZG beside the .VZT): for every group of
// three-character sequences, the records whose kept text holds one of them, so that
// a search for words of three or more characters reads a few short lists instead
// of every signature. Made by the rebuild from the copy's slots, tied to that copy
// by a mark both headers carry; only this system reads or writes it.
//
// A trigram is three adjacent characters of a text after the index's preparation
// (folding, filter), none of them a blank or a tab (a word of a query never holds
// one); its group is a hash of the three bytes (kGramGroups groups). A record whose
// text holds a word holds each of the word's trigrams, so it is in each of their
// groups' lists: the lists can name records that do not hold the word, never miss
// one that does. Records the lists cannot speak for are looked at whatever the
// query: those whose slot was not kept at the rebuild (the "unlisted" list, after
// the groups' lists), and those rewritten since (the "checked" list: the writer
// names them, under the index's locks, before the copy is marked in step again).
// Records past the rebuild's count were appended since and are found by their
// signatures.
//
// Layout (numbers little-endian):
//   0   8 bytes "VIRIVUTG"            8  u32 groups (kGramGroups)
//   12  u32 records the lists cover (1..n, the rebuild's count)
//   16  u64 mark: equal to the copy's (CopyHeader::gramMark); 0 never ties
//   24  u32 checked records named (kCheckedRoom + 1: too many, the lists not used)
//   28  u32 check over the checked list's used part
//   32  u64 bytes of the lists          40  u32 check over bytes 0..39 and 44..63
//   44..63 reserved, zero.
//   64  the checked list: kCheckedRoom u32 record numbers, ascending as written
//   64 + 4 * kCheckedRoom: the directory, kGramGroups + 1 entries of 16 bytes:
//       u64 where the list begins (from the lists' start), u32 records in it, u32
//       check over its bytes; entry g for group g, entry kGramGroups for the
//       unlisted records. A list ends where the next begins, the last at the lists'
//       end (bytes 32..39).
//   then the lists: each the gaps between its ascending record numbers (the first
//   from 0) as base-128 numbers, low seven bits first, high bit set on all but the
//   last byte of each.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fulltext/engine/lexi_format.h"

namespace virivu::fulltext {

constexpr std::size_t kGramHeaderSize = 64;
constexpr std::uint32_t kGramGroups = 65536;
constexpr std::uint32_t kCheckedRoom = 4096;
constexpr std::size_t kGramDirAt = kGramHeaderSize + 4 * std::size_t(kCheckedRoom);
constexpr std::size_t kGramDirEntry = 16;
constexpr std::size_t kGramListsAt = kGramDirAt + kGramDirEntry * (std::size_t(kGramGroups) + 1);

struct GramHeader {
  std::uint32_t records = 0;
  std::uint64_t mark = 0;
  std::uint32_t checked = 0;       // kCheckedRoom + 1: too many
  std::uint32_t checkedCheck = 0;  // over the used part of the checked list
  std::uint64_t listBytes = 0;

  bool usable() const { return mark != 0 && checked <= kCheckedRoom; }
  std::array<std::uint8_t, kGramHeaderSize> encode() const;
  // Nothing when the bytes are not a lists file's header, or fail its check.
  static std::optional<GramHeader> decode(const std::uint8_t* bytes, std::size_t n);
  bool operator==(const GramHeader&) const = default;
};

// The check of a piece of the file (the checked list, a group's list).
std::uint32_t gramCheck(const std::uint8_t* p, std::size_t n, std::uint32_t seed);

// The group of a trigram of prepared bytes.
inline std::uint32_t gramGroup(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  const std::uint32_t t = (std::uint32_t(a) << 16) | (std::uint32_t(b) << 8) | c;
  return ((t + 1) * 0x9E3779B1u) >> 16;
}
inline bool gramChar(std::uint8_t c) { return c != ' ' && c != '\t' && c != 0; }

// Calls f(group) for each trigram of prepared[0..n) (groups may repeat).
template <class F>
void forEachGram(const std::uint8_t* prepared, std::size_t n, F f) {
  for (std::size_t i = 0; i + 2 < n; ++i)
    if (gramChar(prepared[i]) && gramChar(prepared[i + 1]) && gramChar(prepared[i + 2]))
      f(gramGroup(prepared[i], prepared[i + 1], prepared[i + 2]));
}

// The groups a query's prepared words ask for, each once; empty when no word has
// three characters (the lists then say nothing).
std::vector<std::uint32_t> queryGroups(std::span<const std::string_view> preparedWords);

// Builds the whole file's bytes from the texts of records 1..n. text(r, out) gives
// record r's prepared text in out (returns false when the record must be checked
// whatever the query: its slot was not kept).
template <class TextOf>
std::optional<std::vector<std::uint8_t>> buildGrams(std::uint32_t n, std::uint64_t mark, TextOf text);

// A group's list as stored: where its bytes are and how many records it names.
struct GramList {
  const std::uint8_t* bytes = nullptr;
  std::size_t len = 0;
  std::uint32_t count = 0;
  std::uint32_t check = 0;
};
// Directory entry g (a group, or kGramGroups: the unlisted records) of a whole file
// image (at least kGramListsAt bytes, the lists after), or nothing when it points
// outside the lists.
std::optional<GramList> gramList(const std::uint8_t* file, std::size_t fileLen, const GramHeader& h,
                                 std::uint32_t g);
// The records of a list, ascending, into out; false when its bytes fail the check,
// do not decode to `count` ascending numbers, or name a record past `records`.
bool decodeGramList(const GramList& l, std::uint32_t g, std::uint32_t records,
                    std::vector<std::uint32_t>& out);

// A list read record by record: its check made once over all of its bytes (so that
// what it hands out is what the rebuild wrote), then the gaps decoded as asked.
class GramCursor {
 public:
  // False when the list fails its check.
  bool start(const GramList& l, std::uint32_t g, std::uint32_t records);
  // The record it stands on; 0 before the first step, and once the list is used up.
  std::uint32_t at() const { return at_; }
  // Moves to the first record not below r (at least one step); false at the end.
  bool reach(std::uint32_t r);

 private:
  bool step();
  const std::uint8_t* p_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  std::uint32_t at_ = 0;
  std::uint32_t records_ = 0;
};

// The records every one of the lists names, in ascending order, found as asked.
class GramMeet {
 public:
  // The lists, their checks already made; the shortest leads.
  explicit GramMeet(std::vector<GramCursor> lists);
  // The next record all of them name, or 0 when there is none.
  std::uint32_t next();

 private:
  std::vector<GramCursor> lists_;
  bool done_ = false;
};

// The lists file's path beside an index's (as copyPathFor, with VZG).
std::string gramPathFor(const std::string& indexPath);

// ---- implementation of buildGrams ----
namespace gram_detail {
void putHeaderAndDir(std::vector<std::uint8_t>& file, GramHeader h,
                     const std::vector<std::uint64_t>& offsets,
                     const std::vector<std::uint32_t>& counts);
// The lists are written at 65536 places at once: large pages spare the page walks.
void preferHugePages(void* p, std::size_t n);
inline std::size_t varLen(std::uint32_t v) {
  std::size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}
}  // namespace gram_detail

template <class TextOf>
std::optional<std::vector<std::uint8_t>> buildGrams(std::uint32_t n, std::uint64_t mark, TextOf text) {
  using gram_detail::varLen;
  // What each pass keeps of a group, side by side: one cache line per trigram.
  struct Group {
    std::uint32_t last = 0;   // the last record put in its list
    std::uint32_t count = 0;  // records in its list
    std::uint64_t at = 0;     // first pass: its bytes; second: where it is written to
  };
  std::vector<Group> groups(kGramGroups);
  std::vector<std::uint32_t> unlisted;
  std::vector<std::uint8_t> buf;
  // First pass: each list's length in records and bytes.
  for (std::uint32_t r = 1; r <= n; ++r) {
    if (!text(r, buf)) {
      unlisted.push_back(r);
      continue;
    }
    forEachGram(buf.data(), buf.size(), [&](std::uint32_t g) {
      Group& e = groups[g];
      if (e.last == r) return;
      e.at += varLen(r - e.last);
      ++e.count;
      e.last = r;
    });
  }
  std::vector<std::uint64_t> offsets(kGramGroups + 2, 0);
  std::vector<std::uint32_t> counts(kGramGroups + 1);
  for (std::uint32_t g = 0; g < kGramGroups; ++g) {
    offsets[g + 1] = offsets[g] + groups[g].at;
    counts[g] = groups[g].count;
    groups[g] = Group{0, 0, offsets[g]};
  }
  std::uint64_t unlistedBytes = 0;
  for (std::uint32_t i = 0, last = 0; i < unlisted.size(); last = unlisted[i++])
    unlistedBytes += varLen(unlisted[i] - last);
  offsets[kGramGroups + 1] = offsets[kGramGroups] + unlistedBytes;
  counts[kGramGroups] = std::uint32_t(unlisted.size());
  std::vector<std::uint8_t> file;
  file.reserve(kGramListsAt + offsets[kGramGroups + 1]);
  gram_detail::preferHugePages(file.data(), file.capacity());
  file.resize(kGramListsAt + offsets[kGramGroups + 1], 0);
  // Second pass: the gaps written at each list's end.
  std::uint8_t* lists = file.data() + kGramListsAt;
  for (std::uint32_t r = 1; r <= n; ++r) {
    if (!text(r, buf)) continue;
    forEachGram(buf.data(), buf.size(), [&](std::uint32_t g) {
      Group& e = groups[g];
      if (e.last == r) return;
      std::uint32_t v = r - e.last;
      std::uint8_t* p = lists + e.at;
      while (v >= 0x80) {
        *p++ = std::uint8_t(v | 0x80);
        v >>= 7;
      }
      *p++ = std::uint8_t(v);
      e.at = std::uint64_t(p - lists);
      e.last = r;
    });
  }
  std::uint8_t* p = lists + offsets[kGramGroups];
  for (std::uint32_t i = 0, last = 0; i < unlisted.size(); last = unlisted[i++]) {
    std::uint32_t v = unlisted[i] - last;
    while (v >= 0x80) {
      *p++ = std::uint8_t(v | 0x80);
      v >>= 7;
    }
    *p++ = std::uint8_t(v);
  }
  GramHeader h;
  h.records = n;
  h.mark = mark;
  h.listBytes = offsets[kGramGroups + 1];
  gram_detail::putHeaderAndDir(file, h, offsets, counts);
  return file;
}

}  // namespace virivu::fulltext
