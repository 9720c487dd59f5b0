/*
 * Turns the header and slots of the kept text copy into bytes and back, and tests whether a copy
 * on disk still belongs to its index. A slot is accepted in two steps: its check must hold against
 * the record's signature, then its part lengths must fit its text. The disk test works from
 * outside the engine, opening the index, the copy and the trigram lists by path and comparing
 * their headers with the files' actual state.
 */
#include "fulltext/engine/lexi_copy.h"

#include <sys/stat.h>

#include <array>
#include <bit>
#include <cstring>

#include "fulltext/engine/lexi_grams.h"
#include "fulltext/engine/little_endian.h"
#include "runtime/files/file.h"

namespace virivu::fulltext {

namespace {

// Eight characters without a closing zero, so it is copied and compared by length, not as a C
// string.
constexpr char kMark[8] = {'V', 'I', 'R', 'I', 'V', 'U', 'T', 'X'};

using le::get32;
using le::get64;
using le::put32;
using le::put64;

}  // namespace

std::array<std::uint8_t, kCopyHeaderSize> CopyHeader::encode() const {
  // Zero-filled first, so the reserved bytes after the last field are written as zeros. The
  // offsets below must stay equal to those in decode.
  std::array<std::uint8_t, kCopyHeaderSize> b{};
  std::memcpy(b.data(), kMark, 8);
  put32(b.data() + 8, std::uint32_t(kCopySlotSize));
  put32(b.data() + 12, slots);
  put32(b.data() + 16, changing ? 1 : 0);
  put32(b.data() + 20, indexCount);
  put64(b.data() + 24, indexInode);
  put64(b.data() + 32, indexSize);
  put64(b.data() + 40, std::uint64_t(indexChangedNs));
  put64(b.data() + 48, tableSize);
  put64(b.data() + 56, std::uint64_t(tableChangedNs));
  put64(b.data() + 64, gramMark);
  return b;
}

std::optional<CopyHeader> CopyHeader::decode(const std::uint8_t* b, std::size_t n) {
  // The length is tested first, since the mark and slot size are read straight from the buffer.
  if (n < kCopyHeaderSize || std::memcmp(b, kMark, 8) != 0 || get32(b + 8) != kCopySlotSize)
    return std::nullopt;
  const std::uint32_t state = get32(b + 16);
  // An unknown state is refused; otherwise it would pass for a copy in step.
  if (state > 1) return std::nullopt;
  CopyHeader h;
  h.slots = get32(b + 12);
  h.changing = state == 1;
  h.indexCount = get32(b + 20);
  h.indexInode = get64(b + 24);
  h.indexSize = get64(b + 32);
  h.indexChangedNs = std::int64_t(get64(b + 40));
  h.tableSize = get64(b + 48);
  h.tableChangedNs = std::int64_t(get64(b + 56));
  h.gramMark = get64(b + 64);
  return h;
}

std::array<std::uint8_t, kCopySlotSize> encodeSlot(const CopyText& t, const std::uint8_t* sig,
                                                   std::size_t sigSize) {
  std::array<std::uint8_t, kCopySlotSize> s{};
  // The text as signing reads it: up to its first zero byte.
  const std::string_view text(t.text.data(), std::strlen(t.text.c_str()));
  // A text with a zero byte inside is not kept, because its part lengths would count characters
  // that signing does not read.
  bool kept = t.withParts && text.size() <= kCopyTextRoom && text.size() == t.text.size();
  std::size_t joined = 0;
  if (kept) {
    // Adds one blank before each part but the first: lengths 3, 0, 2, 4 and 5 give 14 + 4 = 18,
    // which must be the text's size. An empty part still has its blank.
    for (std::size_t i = 0; i < kCopyParts; ++i) joined += t.parts[i] + (i ? 1 : 0);
    kept = joined == text.size();
    // Each stored length must fit one byte, and the first must not equal the mark for a text not
    // kept.
    for (std::size_t i = 0; kept && i + 1 < kCopyParts; ++i) kept = t.parts[i] < kCopyNotKept;
  }
  if (kept) {
    for (std::size_t i = 0; i + 1 < kCopyParts; ++i) s[i] = std::uint8_t(t.parts[i]);
    std::memcpy(s.data() + 4, text.data(), text.size());
  } else {
    s[0] = kCopyNotKept;
  }
  // Taken last, since it covers the lengths and text filled in above.
  const std::uint16_t c = copy_detail::check(sig, sigSize, s.data());
  s[kCopySlotSize - 2] = std::uint8_t(c);
  s[kCopySlotSize - 1] = std::uint8_t(c >> 8);
  return s;
}

std::optional<SlotText> decodeSlot(const std::uint8_t* slot, const std::uint8_t* sig,
                                   std::size_t sigSize) {
  if (!slotBelieved(slot, sig, sigSize)) return std::nullopt;
  return slotParts(slot);
}

std::optional<SlotText> slotParts(const std::uint8_t* slot) {
  const char* text = reinterpret_cast<const char*>(slot + 4);
  // A text of the full 58 bytes has no zero after it, so the bound keeps the check bytes out of
  // it.
  const std::size_t len = ::strnlen(text, kCopyTextRoom);
  SlotText out;
  out.text = std::string_view(text, len);
  out.room = slot + 4;
  std::size_t at = 0;
  // Lengths 2, 0, 2, 1 over the nine characters "ab  cd e " move at through 3, 4, 7 and 9, which
  // leaves the fifth part empty. Testing for the blank as well keeps at within the text, as substr
  // requires.
  for (std::size_t i = 0; i + 1 < kCopyParts; ++i) {
    const std::size_t n = slot[i];
    if (at + n + 1 > len) return std::nullopt;  // parts that do not fit the text: damage
    out.parts[i] = out.text.substr(at, n);
    at += n + 1;
  }
  out.parts[kCopyParts - 1] = out.text.substr(at);
  return out;
}

// Stricter than a search, which can use a copy without trigram lists. A file that cannot be opened
// or read gives false, just like a mismatch.
bool copyInStepOnDisk(const std::string& indexPath) {
  using runtime::Access;
  using runtime::File;
  using runtime::Share;
  runtime::Result<File> index = File::open(indexPath, Access::Read, Share::None);
  runtime::Result<File> copy = File::open(copyPathFor(indexPath), Access::Read, Share::None);
  if (!index || !copy) return false;
  std::uint8_t b[kCopyHeaderSize];
  runtime::Result<std::size_t> got = copy->readAt(0, b, sizeof b);
  if (!got) return false;
  std::optional<CopyHeader> h = CopyHeader::decode(b, *got);
  struct stat st;
  runtime::Result<std::uint64_t> size = copy->size();
  if (!h || !size || ::fstat(index->fd(), &st) != 0) return false;
  // Must be computed as the engine does when it ties the copy, because the two numbers are
  // compared for equality.
  const std::int64_t changed = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  // Three slots need at least 128 + 3 * 64 = 320 bytes; a longer file is accepted.
  if (h->changing || h->slots != h->indexCount || h->indexInode != std::uint64_t(st.st_ino) ||
      h->indexSize != std::uint64_t(st.st_size) || h->indexChangedNs != changed ||
      *size < kCopyHeaderSize + std::uint64_t(h->slots) * kCopySlotSize)
    return false;
  // Its trigram lists: there, whole in their header, tied to it and still usable.
  runtime::Result<File> grams = File::open(gramPathFor(indexPath), Access::Read, Share::None);
  if (!grams || h->gramMark == 0) return false;
  std::uint8_t g[kGramHeaderSize];
  runtime::Result<std::size_t> gotG = grams->readAt(0, g, sizeof g);
  runtime::Result<std::uint64_t> gramSize = grams->size();
  if (!gotG || !gramSize) return false;
  std::optional<GramHeader> gh = GramHeader::decode(g, *gotG);
  return gh && gh->mark == h->gramMark && gh->usable() && *gramSize >= kGramListsAt + gh->listBytes;
}

std::string copyPathFor(const std::string& indexPath) {
  const std::size_t slash = indexPath.find_last_of('/');
  const std::size_t dot = indexPath.find_last_of('.');
  // A dot before the last slash belongs to a directory: "/data.d/PIN" becomes "/data.d/PIN.VZT".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return indexPath + ".VZT";
  // Only the first character after the dot decides the case: "pin.vez" gives "pin.vzt", while
  // "PIN." with nothing after it gives "PIN.VZT".
  const bool lower =
      dot + 1 < indexPath.size() && indexPath[dot + 1] >= 'a' && indexPath[dot + 1] <= 'z';
  return indexPath.substr(0, dot) + (lower ? ".vzt" : ".VZT");
}

}  // namespace virivu::fulltext
