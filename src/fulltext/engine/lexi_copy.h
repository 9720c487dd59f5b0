// The kept copy of an index's texts (.VZT beside the .VEZ): what each signature was
// made from, so that a search can check its candidates without reading their records.
// Only this system reads or writes it; it is neither a table nor an index of any
// xBase tool. A copy that is missing, damaged or out of step is never used (the
// records are read instead) and the next rebuild of the index makes it anew.
//
// Layout (numbers little-endian): a 128-byte header, then one 64-byte slot per
// record, back to back in record order; record n's slot sits at 128 + (n - 1) * 64.
//   0   8 bytes "VIRIVUTX"           8  u32 slot size (64)
//   12  u32 slots written (records 1..n)
//   16  u32 state: 0 in step, 1 a writer is between the index's write and its own
//   20  u32 the index's record count when the copy was last written in step
//   24  u64 the index file's inode      32  u64 its size
//   40  i64 its change time (ns)        these four tie the copy to the index: the
//       copy is in step only while the index is still that file in that state
//   48  u64 the table's size            56  i64 the table's change time (ns)
//       the table as it stood when every slot held its record's text (size 0: not
//       known; any later write to the table changes the change time)
//   64  u64 the mark of the trigram lists made with this copy (lexi_grams.h); 0: none
//       tied (a writer that cannot keep the lists in step clears it)
//   72..127 reserved, zero.
// A slot: bytes 0..3 the lengths of the text's first four parts (the indexed fields,
// joined by single blanks; the fifth is the rest), 0xFF in byte 0 when the text is
// not kept (longer than the slot, or written without its parts); bytes 4..61 the
// text, zero-padded (a text ends at its first zero byte, as signing reads it); bytes
// 62..63 a check over the record's signature in the index and bytes 0..61 (a sum
// of 64-bit products taken to 16 bits, lexi_copy.cpp), so that a slot whose
// signature was rewritten without it, or whose bytes were damaged, is not believed.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace virivu::fulltext {

constexpr std::size_t kCopyHeaderSize = 128;
constexpr std::size_t kCopySlotSize = 64;
constexpr std::size_t kCopyParts = 5;
constexpr std::size_t kCopyTextRoom = 58;
constexpr std::uint8_t kCopyNotKept = 0xFF;

struct CopyHeader {
  std::uint32_t slots = 0;
  bool changing = false;
  std::uint32_t indexCount = 0;
  std::uint64_t indexInode = 0;
  std::uint64_t indexSize = 0;
  std::int64_t indexChangedNs = 0;
  std::uint64_t tableSize = 0;  // 0: the table's state is not known
  std::int64_t tableChangedNs = 0;
  std::uint64_t gramMark = 0;  // 0: no trigram lists tied to this copy

  std::array<std::uint8_t, kCopyHeaderSize> encode() const;
  // Nothing when the bytes are not a copy's header (wrong mark or slot size, short).
  static std::optional<CopyHeader> decode(const std::uint8_t* bytes, std::size_t n);
  bool operator==(const CopyHeader&) const = default;
};

// A text with its parts, as the builder of the index's texts gave them: the text
// is the parts joined by single blanks.
struct CopyText {
  std::string text;
  std::array<std::size_t, kCopyParts> parts{};  // the parts' lengths
  bool withParts = false;
};

// The slot of `t` for a record whose signature is sig[0..sigSize).
std::array<std::uint8_t, kCopySlotSize> encodeSlot(const CopyText& t, const std::uint8_t* sig,
                                                   std::size_t sigSize);
// The text of a slot, with its parts, when the slot is kept and its check holds
// against the record's signature; nothing otherwise. The views point into `slot`.
struct SlotText {
  std::string_view text;
  std::array<std::string_view, kCopyParts> parts;
  const std::uint8_t* room = nullptr;  // the slot's kCopyTextRoom text bytes, zero after the text
};
std::optional<SlotText> decodeSlot(const std::uint8_t* slot, const std::uint8_t* sig,
                                   std::size_t sigSize);
namespace copy_detail {

// n (8 or 6) bytes as a little-endian number.
template <std::size_t n>
inline std::uint64_t word(const std::uint8_t* p) {
  std::uint64_t w = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&w, p, n);
  } else {
    for (std::size_t i = 0; i < n; ++i) w |= std::uint64_t(p[i]) << (8 * i);
  }
  return w;
}

// The slot's check: the signature's 8-byte words (S is 16, 32 or 64) numbered 1 to
// S / 8, the slot's first 62 bytes as seven words and one of six bytes numbered 9
// to 16, all little-endian; word i plus i is multiplied by the odd constant
// 0x9E3779B97F4A7C15 + 2 * i * 0x632BE59BD9B4E019, the products summed (mod 2^64),
// the sum multiplied by 0xBF58476D1CE4E5B9 and its top 16 bits taken. The products
// are independent of each other, so a scan checks slots at little cost.
inline constexpr std::array<std::uint64_t, 17> kMultipliers = [] {
  std::array<std::uint64_t, 17> k{};
  for (std::uint64_t i = 1; i <= 16; ++i) k[i] = 0x9E3779B97F4A7C15ull + 2 * i * 0x632BE59BD9B4E019ull;
  return k;
}();

inline std::uint16_t check(const std::uint8_t* sig, std::size_t sigSize, const std::uint8_t* slot) {
  // Independent products, summed in two halves so that neither waits on the other.
  std::uint64_t a = 0, b = 0;
  const std::size_t words = sigSize / 8;
  for (std::size_t k = 0; k < words; ++k) a += (word<8>(sig + 8 * k) + k + 1) * kMultipliers[k + 1];
  for (std::size_t k = 0; k < 7; ++k) b += (word<8>(slot + 8 * k) + k + 9) * kMultipliers[k + 9];
  // Bytes 56..61: the slot's last eight bytes read whole (a read of six would wait on
  // the pieces it is stored from), its check left out.
  b += ((word<8>(slot + 56) & 0xFFFFFFFFFFFFull) + 16) * kMultipliers[16];
  return std::uint16_t(((a + b) * 0xBF58476D1CE4E5B9ull) >> 48);
}

}  // namespace copy_detail

// The first test of decodeSlot alone: the slot is kept and its check holds (inline:
// a search asks it of every candidate).
inline bool slotBelieved(const std::uint8_t* slot, const std::uint8_t* sig, std::size_t sigSize) {
  if (slot[0] == kCopyNotKept) return false;
  const std::uint16_t c = copy_detail::check(sig, sigSize, slot);
  return slot[kCopySlotSize - 2] == std::uint8_t(c) && slot[kCopySlotSize - 1] == std::uint8_t(c >> 8);
}
// The rest of decodeSlot, for a slot already believed: its text taken apart.
std::optional<SlotText> slotParts(const std::uint8_t* slot);

// True when the copy beside the index file at `indexPath` is there, whole, not
// changing and tied to the index file as it is now, with its trigram lists tied to
// it and usable: what a rebuild would leave.
bool copyInStepOnDisk(const std::string& indexPath);

// The copy's path beside an index's: its extension replaced by VZT (vzt when the
// index's is lower case), or .VZT added.
std::string copyPathFor(const std::string& indexPath);

}  // namespace virivu::fulltext
