/*
 * Converts between the raw 1024-byte pages of an .NTX file and editable structures, and turns
 * values into key bytes. decodeNtxHeader() checks the sizes first, and NtxPageView::valid() leans
 * on them to check a page's count and offsets; only after that may child(), recno(), key() and
 * decodeNtxPage() be used, as they check nothing themselves. Encoding rebuilds a page from zeros.
 * encodeKey() gives fixed-width bytes, and the functions keep no state between calls.
 */
#include "runtime/table/ntx_format.h"

#include <cstring>

#include "runtime/files/dos_error.h"
#include "runtime/table/coding.h"
#include "runtime/table/field_codec.h"

namespace virivu::runtime {

namespace {

Failure corrupt(const std::string& what, const std::string& file) {
  return Failure::make(FailKind::Corrupt, "index damaged: " + what, file, dos::kInvalidData);
}

// Stops at the first NUL or after max bytes, so a field that has no NUL is still read within its
// bounds.
std::string cText(const unsigned char* p, std::size_t max) {
  std::size_t n = 0;
  while (n < max && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

}  // namespace

// An item costs keySize + 8 bytes and 2 more for its offset, and a page holds one item more than
// it has keys, for the right-most child. After the 2-byte count, 1022 / (keySize + 10) items fit,
// and one less is the number of keys. Key size 10 gives 51 items and 50 keys; key size 8 gives 56
// items, 55 keys, made even as 54.
std::uint16_t ntxMaxItems(int keySize) {
  int m = 1022 / (keySize + 10) - 1;
  if (m > 2 && (m & 1)) --m;
  return static_cast<std::uint16_t>(m);
}

NtxHeader makeNtxHeader(int keySize, int keyDec, std::string keyExpr, bool unique) {
  NtxHeader h;
  h.keySize = static_cast<std::uint16_t>(keySize);
  h.keyDec = static_cast<std::uint16_t>(keyDec);
  h.itemSize = static_cast<std::uint16_t>(keySize + 8);
  h.maxItems = ntxMaxItems(keySize);
  h.halfPage = static_cast<std::uint16_t>(h.maxItems / 2);
  h.keyExpr = std::move(keyExpr);
  h.unique = unique;
  // The root starts as the first page after the header; NtxIndex::build() sets it again once it
  // knows where its top page went.
  h.root = kNtxPage;
  return h;
}

void encodeNtxHeader(const NtxHeader& h, unsigned char page[kNtxPage]) {
  std::memset(page, 0, kNtxPage);
  std::uint16_t sig = h.signature;
  // Bit 0x01 tells a reader to look for the FOR expression at byte 282. It is worked out from
  // forExpr here and is not kept in h.signature.
  if (!h.forExpr.empty()) sig |= 0x01;
  putU16(page + 0, sig);
  putU16(page + 2, h.changes);
  putU32(page + 4, h.root);
  putU32(page + 8, h.freeList);
  putU16(page + 12, h.itemSize);
  putU16(page + 14, h.keySize);
  putU16(page + 16, h.keyDec);
  putU16(page + 18, h.maxItems);
  putU16(page + 20, h.halfPage);
  // At most 255 bytes go into the 256-byte field, so the zeroed page leaves a closing NUL.
  std::memcpy(page + 22, h.keyExpr.data(), h.keyExpr.size() < 255 ? h.keyExpr.size() : 255);
  page[278] = h.unique ? 1 : 0;
  page[280] = h.descending ? 1 : 0;
  std::memcpy(page + 282, h.forExpr.data(), h.forExpr.size() < 255 ? h.forExpr.size() : 255);
}

Result<NtxHeader> decodeNtxHeader(const unsigned char page[kNtxPage], std::uint64_t fileSize,
                                  const std::string& file) {
  NtxHeader h;
  std::uint16_t sig = getU16(page);
  // The high byte must be zero and the low three bits must be 6, 7 or 3; bits 3 to 7 are not
  // looked at.
  if ((sig & 0xFF00) != 0 || ((sig & 0x06) != 0x06 && (sig & 0x07) != 0x03))
    return corrupt("not an index file (signature " + std::to_string(sig) + ")", file);
  h.signature = static_cast<std::uint16_t>(sig & ~0x01u);
  h.changes = getU16(page + 2);
  h.root = getU32(page + 4);
  h.freeList = getU32(page + 8);
  h.itemSize = getU16(page + 12);
  h.keySize = getU16(page + 14);
  h.keyDec = getU16(page + 16);
  h.maxItems = getU16(page + 18);
  h.halfPage = getU16(page + 20);
  h.keyExpr = cText(page + 22, 256);
  h.unique = page[278] != 0;
  h.descending = page[280] != 0;
  if (sig & 0x01) h.forExpr = cText(page + 282, 256);
  if (h.keySize < 1 || h.keySize > kNtxMaxKey) return corrupt("key size out of range", file);
  if (h.itemSize != h.keySize + 8) return corrupt("item size does not match the key size", file);
  // The count, maxItems + 1 offsets and maxItems + 1 items must fit one page, or the page readers
  // could index past its end. For 50 items of 18 bytes that is 104 + 918 = 1022.
  if (h.maxItems < 2 || 2u * (h.maxItems + 2) + (h.maxItems + 1u) * h.itemSize > kNtxPage)
    return corrupt("items per page do not fit a page", file);
  if (h.halfPage < 1 || h.halfPage > h.maxItems) return corrupt("half page out of range", file);
  if (h.keyExpr.empty()) return corrupt("no key expression", file);
  // Offset 0 is the header, so it cannot be the root; in freeList it means an empty list, which is
  // why that caller tests for it first.
  auto badOffset = [&](std::uint32_t off) {
    return off % kNtxPage != 0 || off == 0 || off + kNtxPage > fileSize;
  };
  if (badOffset(h.root)) return corrupt("root page offset outside the file", file);
  if (h.freeList != 0 && badOffset(h.freeList)) return corrupt("free list outside the file", file);
  return h;
}

std::uint32_t NtxPageView::child(int i) const { return getU32(item(i)); }
std::uint32_t NtxPageView::recno(int i) const { return getU32(item(i) + 4); }

// Offsets 0 to n are checked, as item n is read for its child. An item must start behind the
// offset table and end inside the page.
bool NtxPageView::valid() const {
  int n = count();
  if (n > h->maxItems) return false;
  int minOff = 2 + 2 * (h->maxItems + 1);
  for (int i = 0; i <= n; ++i) {
    int off = p[2 + 2 * i] | (p[3 + 2 * i] << 8);
    if (off < minOff || off + h->itemSize > static_cast<int>(kNtxPage)) return false;
  }
  return true;
}

void decodeNtxPage(const NtxPageView& v, std::vector<NtxItem>& items) {
  int n = v.count();
  items.resize(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    NtxItem& it = items[static_cast<std::size_t>(i)];
    it.child = v.child(i);
    it.recno = i < n ? v.recno(i) : 0;
    if (i < n) it.key.assign(reinterpret_cast<const char*>(v.key(i)), v.h->keySize);
    else it.key.clear();
  }
}

// items must end with its child-only entry and hold at most maxItems + 1 entries, or the writes
// leave the page.
void encodeNtxPage(const NtxHeader& h, const std::vector<NtxItem>& items, unsigned char page[kNtxPage]) {
  std::memset(page, 0, kNtxPage);
  int n = static_cast<int>(items.size()) - 1;
  putU16(page, static_cast<std::uint16_t>(n));
  int base = 2 * (h.maxItems + 2);
  for (int i = 0; i <= h.maxItems; ++i)
    putU16(page + 2 + 2 * i, static_cast<std::uint16_t>(base + i * h.itemSize));
  for (int i = 0; i <= n; ++i) {
    unsigned char* it = page + base + i * h.itemSize;
    const NtxItem& src = items[static_cast<std::size_t>(i)];
    putU32(it, src.child);
    putU32(it + 4, i < n ? src.recno : 0);
    if (i < n) {
      // A long key is cut and a short one padded with blanks, so the key on the page is keySize
      // bytes wide.
      std::size_t k = src.key.size() < h.keySize ? src.key.size() : h.keySize;
      std::memcpy(it + 8, src.key.data(), k);
      std::memset(it + 8 + k, ' ', h.keySize - k);
    }
  }
}

void encodeNumericKey(double v, int keySize, int keyDec, std::string& out) {
  formatNumber(v, keySize, keyDec, out);  // a number too wide reads as stars
  std::size_t i = 0;
  while (i < out.size() && out[i] == ' ') out[i++] = '0';
  if (i < out.size() && out[i] == '-') {
    out[i] = '0';
    // Digit d becomes character 44 - d, from 44 for 0 down to 35 for 9. These lie below '0' (48),
    // so negatives sort before positives, and a larger magnitude sorts lower. With width 5, -5
    // becomes "00005" and then ",,,,'".
    for (char& c : out)
      if (c >= '0' && c <= '9') c = static_cast<char>(44 - (c - '0'));
  }
}

bool encodeKey(const Value& v, int keySize, int keyDec, std::string& out) {
  switch (v.type()) {
    case Type::Character: {
      const std::string& s = v.asStr();
      std::size_t ks = static_cast<std::size_t>(keySize);
      out.assign(s.data(), s.size() < ks ? s.size() : ks);
      out.resize(ks, ' ');
      return true;
    }
    case Type::Numeric: encodeNumericKey(v.asNum(), keySize, keyDec, out); return true;
    case Type::Date: {
      // DTOS() into the key itself, as dtos() gives it (blanks for no date).
      const std::int32_t j = v.asDate();
      const Ymd d = ymdFromJulian(j > 0 ? j : 1);
      out.assign(8, ' ');
      if (j > 0 && d.year >= 0 && d.year <= 9999) {
        const int parts[3][2] = {{d.year, 4}, {d.month, 2}, {d.day, 2}};
        std::size_t at = 0;
        for (const auto& [n, w] : parts) {
          // Fills the part from its last digit backwards, which gives leading zeros: month 7 in
          // width 2 becomes "07".
          for (int i = w - 1, x = n; i >= 0; --i, x /= 10)
            out[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + x % 10);
          at += static_cast<std::size_t>(w);
        }
      }
      out.resize(static_cast<std::size_t>(keySize), ' ');
      return true;
    }
    case Type::Logical:
      out.assign(1, v.asLogical() ? 'T' : 'F');
      out.resize(static_cast<std::size_t>(keySize), ' ');
      return true;
    default: return false;
  }
}

Value descendValue(const Value& v) {
  switch (v.type()) {
    case Type::Character: {
      std::string s = v.asStr();
      // Reverses byte order: 'A' (65) becomes 191 and 'B' becomes 190. The mask keeps byte 0 at 0.
      for (char& c : s) c = static_cast<char>((256 - static_cast<unsigned char>(c)) & 0xFF);
      return Value::str(s);
    }
    case Type::Numeric: return Value::num(-v.asNum(), v.width(), v.decimals());
    case Type::Date: return Value::num(5231808.0 - v.asDate(), 10, 0);
    case Type::Logical: return Value::logical(!v.asLogical());
    default: return v;
  }
}

}  // namespace virivu::runtime
