// The .NTX index file format: 1024-byte pages, page 0 the header.
//
// Header (formats.md): signature, change counter, root offset, free-list head, item
// size (= key size + 8), key size, key decimals, maximum items per page, half page,
// the key expression (byte 22, NUL-terminated), unique and descending flags, the FOR
// expression and a tag name. Other pages: u16 key count n, then (maximum + 1) u16
// item offsets from the page start; an item is u32 left child (byte offset, 0 in a
// leaf), u32 record number, the key bytes. Items 0..n-1 hold keys, item n only the
// right-most child. Items are always reached through the offset table.
//
// Keys are the key expression's value as bytes: C padded with blanks to the key
// size; N the STR() text with leading blanks made "0" and negatives folded so that
// they sort first; D "YYYYMMDD"; L "T"/"F". Keys compare bytewise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/error/result.h"
#include "runtime/value/value.h"

namespace virivu::runtime {

constexpr std::size_t kNtxPage = 1024;
constexpr int kNtxMaxKey = 256;
constexpr std::uint16_t kNtxSignature = 0x0006;

struct NtxHeader {
  std::uint16_t signature = kNtxSignature;
  std::uint16_t changes = 0;
  std::uint32_t root = 0;
  std::uint32_t freeList = 0;
  std::uint16_t itemSize = 0;
  std::uint16_t keySize = 0;
  std::uint16_t keyDec = 0;
  std::uint16_t maxItems = 0;
  std::uint16_t halfPage = 0;
  std::string keyExpr;
  bool unique = false;
  bool descending = false;
  std::string forExpr;
};

// Maximum keys per page for a key size: floor(1022 / (size + 10)) - 1, less one if
// odd and above 2.
std::uint16_t ntxMaxItems(int keySize);
// A header for a new index with the given key (sizes computed).
NtxHeader makeNtxHeader(int keySize, int keyDec, std::string keyExpr, bool unique);

void encodeNtxHeader(const NtxHeader& h, unsigned char page[kNtxPage]);
// Validates sizes (item size = key size + 8, maximum that fits a page, root and
// free list page-aligned). fileSize bounds the root and free-list offsets.
Result<NtxHeader> decodeNtxHeader(const unsigned char page[kNtxPage], std::uint64_t fileSize,
                                  const std::string& file = {});

// Read access to one page's bytes. valid() checks the count and every offset used.
struct NtxPageView {
  const unsigned char* p;
  const NtxHeader* h;
  std::uint16_t count() const { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
  const unsigned char* item(int i) const {
    int off = p[2 + 2 * i] | (p[3 + 2 * i] << 8);
    return p + off;
  }
  std::uint32_t child(int i) const;
  std::uint32_t recno(int i) const;
  const unsigned char* key(int i) const { return item(i) + 8; }
  bool valid() const;
};

// One page's contents in editable form, and back to bytes (offsets in order).
struct NtxItem {
  std::uint32_t child = 0;
  std::uint32_t recno = 0;
  std::string key;
};
void decodeNtxPage(const NtxPageView& v, std::vector<NtxItem>& items);  // n+1 items
void encodeNtxPage(const NtxHeader& h, const std::vector<NtxItem>& items, unsigned char page[kNtxPage]);

// The key bytes of a value for an index with this key size and decimals; false when
// the value's type cannot be a key (NIL, array, block).
bool encodeKey(const Value& v, int keySize, int keyDec, std::string& out);
// The numeric key text (fixed width) of a number.
void encodeNumericKey(double v, int keySize, int keyDec, std::string& out);
// The value that DESCEND() returns for v.
Value descendValue(const Value& v);

}  // namespace virivu::runtime
