/*
 * Encodes and checks the trigram lists file, and reads its lists back one record at a time. A
 * search decodes the header, turns its words into groups with queryGroups, locates each group's
 * bytes with gramList, starts a GramCursor on each and lets GramMeet intersect them. Cursors point
 * into the file image rather than copying it, so that memory must stay in place while they are
 * used. Each list's check is seeded with its group number, so writer and reader must pass the same
 * one.
 */
#include "fulltext/engine/lexi_grams.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "fulltext/engine/lexi_copy.h"
#include "fulltext/engine/little_endian.h"

namespace virivu::fulltext {

namespace {

constexpr char kMark[8] = {'V', 'I', 'R', 'I', 'V', 'U', 'T', 'G'};

using le::get32;
using le::get64;
using le::put32;
using le::put64;

// Bytes 40..43 hold the check itself, so they are zeroed in a copy first; encode and decode then
// hash the same 64 bytes.
std::uint32_t headerCheck(const std::uint8_t* b) {
  std::uint8_t tmp[kGramHeaderSize];
  std::memcpy(tmp, b, sizeof tmp);
  std::memset(tmp + 40, 0, 4);
  return gramCheck(tmp, sizeof tmp, 0x47524D48u);
}

}  // namespace

// FNV-1a over the bytes, then mixed: cheap, and any changed byte changes it.
std::uint32_t gramCheck(const std::uint8_t* p, std::size_t n, std::uint32_t seed) {
  std::uint64_t h = 0xCBF29CE484222325ull ^ seed;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0x100000001B3ull;
    h ^= h >> 29;
  }
  for (; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  h ^= n;
  h *= 0xBF58476D1CE4E5B9ull;
  return std::uint32_t(h >> 32);
}

std::array<std::uint8_t, kGramHeaderSize> GramHeader::encode() const {
  std::array<std::uint8_t, kGramHeaderSize> b{};
  std::memcpy(b.data(), kMark, 8);
  put32(b.data() + 8, kGramGroups);
  put32(b.data() + 12, records);
  put64(b.data() + 16, mark);
  put32(b.data() + 24, checked);
  put32(b.data() + 28, checkedCheck);
  put64(b.data() + 32, listBytes);
  put32(b.data() + 40, headerCheck(b.data()));
  return b;
}

std::optional<GramHeader> GramHeader::decode(const std::uint8_t* b, std::size_t n) {
  if (n < kGramHeaderSize || std::memcmp(b, kMark, 8) != 0 || get32(b + 8) != kGramGroups ||
      get32(b + 40) != headerCheck(b))
    return std::nullopt;
  GramHeader h;
  h.records = get32(b + 12);
  h.mark = get64(b + 16);
  h.checked = get32(b + 24);
  h.checkedCheck = get32(b + 28);
  h.listBytes = get64(b + 32);
  // 4097 passes, being the "too many" marker that makes usable() false; anything higher is
  // refused.
  if (h.checked > kCheckedRoom + 1) return std::nullopt;
  return h;
}

std::vector<std::uint32_t> queryGroups(std::span<const std::string_view> words) {
  std::vector<std::uint32_t> groups;
  for (std::string_view w : words)
    forEachGram(reinterpret_cast<const std::uint8_t*>(w.data()), w.size(),
                [&](std::uint32_t g) { groups.push_back(g); });
  std::sort(groups.begin(), groups.end());
  // Different trigrams can share a group, so repeats are dropped after hashing; otherwise a list
  // would be intersected with itself.
  groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
  return groups;
}

namespace gram_detail {

void preferHugePages([[maybe_unused]] void* p, [[maybe_unused]] std::size_t n) {
#if defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
  // The start is rounded up and the end down, so only whole 2 MiB pages inside the block are
  // advised: 6 MiB starting at 3 MiB gives 4..8 MiB.
  const auto from = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(p) + n) & ~(kHuge - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
}

// Call this after the lists are written, since it hashes their bytes. offsets needs kGramGroups +
// 2 entries, because the unlisted list's end is read too.
void putHeaderAndDir(std::vector<std::uint8_t>& file, GramHeader h,
                     const std::vector<std::uint64_t>& offsets,
                     const std::vector<std::uint32_t>& counts) {
  h.checked = 0;
  h.checkedCheck = gramCheck(file.data() + kGramHeaderSize, 0, 0);
  const std::uint8_t* lists = file.data() + kGramListsAt;
  for (std::uint32_t g = 0; g <= kGramGroups; ++g) {
    std::uint8_t* e = file.data() + kGramDirAt + kGramDirEntry * g;
    put64(e, offsets[g]);
    put32(e + 8, counts[g]);
    put32(e + 12, gramCheck(lists + offsets[g], std::size_t(offsets[g + 1] - offsets[g]), g));
  }
  const auto hb = h.encode();
  std::memcpy(file.data(), hb.data(), hb.size());
}

}  // namespace gram_detail

std::optional<GramList> gramList(const std::uint8_t* file, std::size_t fileLen, const GramHeader& h,
                                 std::uint32_t g) {
  // The size is tested before the subtraction, which would otherwise wrap; adding to listBytes
  // instead could overflow on a damaged header.
  if (g > kGramGroups || fileLen < kGramListsAt || fileLen - kGramListsAt < h.listBytes)
    return std::nullopt;
  const std::uint8_t* e = file + kGramDirAt + kGramDirEntry * g;
  const std::uint64_t from = get64(e), to = g < kGramGroups ? get64(e + kGramDirEntry) : h.listBytes;
  if (from > to || to > h.listBytes) return std::nullopt;
  GramList l;
  l.bytes = file + kGramListsAt + from;
  l.len = std::size_t(to - from);
  l.count = get32(e + 8);
  l.check = get32(e + 12);
  return l;
}

bool decodeGramList(const GramList& l, std::uint32_t g, std::uint32_t records,
                    std::vector<std::uint32_t>& out) {
  out.clear();
  // A record takes at least one byte, so a count above the length is impossible; refusing it here
  // also bounds the reserve.
  if (l.count > l.len || gramCheck(l.bytes, l.len, g) != l.check) return false;
  out.reserve(l.count);
  std::uint64_t r = 0;
  std::size_t i = 0;
  // Bytes 05 AC 02 give the gaps 5 and 44 + (2 << 7) = 300, hence records 5 and 305. A failure
  // partway leaves the records decoded so far in out.
  while (i < l.len) {
    std::uint64_t v = 0;
    int shift = 0;
    for (;;) {
      if (i >= l.len || shift > 28) return false;
      const std::uint8_t b = l.bytes[i++];
      v |= std::uint64_t(b & 0x7F) << shift;
      shift += 7;
      if (!(b & 0x80)) break;
    }
    r += v;
    if (v == 0 || r > records) return false;
    out.push_back(std::uint32_t(r));
  }
  return out.size() == l.count;
}

bool GramCursor::start(const GramList& l, std::uint32_t g, std::uint32_t records) {
  if (gramCheck(l.bytes, l.len, g) != l.check) return false;
  p_ = l.bytes;
  end_ = l.bytes + l.len;
  at_ = 0;
  records_ = records;
  return true;
}

bool GramCursor::step() {
  std::uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    // Bytes that do not decode to a further record within the table end the list.
    if (p_ >= end_ || shift > 28) {
      p_ = end_;
      at_ = 0;
      return false;
    }
    const std::uint8_t b = *p_++;
    v |= std::uint64_t(b & 0x7F) << shift;
    if (!(b & 0x80)) break;
  }
  // A zero gap would repeat a record. The sum is taken in 64 bits, so a large gap cannot wrap
  // below records_.
  if (v == 0 || at_ + v > records_) {
    p_ = end_;
    at_ = 0;
    return false;
  }
  at_ += std::uint32_t(v);
  return true;
}

// It steps even when already at or past r, so callers wanting to stay put must compare at() first.
bool GramCursor::reach(std::uint32_t r) {
  do {
    if (!step()) return false;
  } while (at_ < r);
  return true;
}

GramMeet::GramMeet(std::vector<GramCursor> lists) : lists_(std::move(lists)) { done_ = lists_.empty(); }

std::uint32_t GramMeet::next() {
  if (done_) return 0;
  // The leader steps on; every other list is brought up to it, and one that passes
  // it sets the record the leader must reach next.
  if (!lists_[0].reach(lists_[0].at() + 1)) {
    done_ = true;
    return 0;
  }
  std::uint32_t want = lists_[0].at();
  // With lists 2,7,9 and 5,9: the leader takes 2, the other reaches 5, the leader 7, the other 9,
  // the leader 9, and 9 is returned.
  for (std::size_t i = 1; i < lists_.size();) {
    GramCursor& c = lists_[i];
    if (c.at() < want && !c.reach(want)) {
      done_ = true;
      return 0;
    }
    if (c.at() == want) {
      ++i;
      continue;
    }
    want = c.at();
    if (!lists_[0].reach(want)) {
      done_ = true;
      return 0;
    }
    want = lists_[0].at();
    // The wanted record has moved on, so lists that matched the old one must be compared again.
    i = 1;
  }
  return want;
}

std::string gramPathFor(const std::string& indexPath) {
  std::string p = copyPathFor(indexPath);
  // Only the last letter differs from the copy's path, and its case is kept: PIN.VEZ gives
  // PIN.VZG.
  p.back() = p.back() == 't' ? 'g' : 'G';
  return p;
}

}  // namespace virivu::fulltext
