// The full-text index file (.VEZ): a signature file of character pairs.
//
// Layout (all numbers little-endian): a 512-byte header, then one S-byte signature
// per record, back to back in record order; record n sits at 512 + (n - 1) * S.
//   0  u32  record count            8  i32  log2 S (written, never consulted)
//   4  i32  signature size S        12 u8   case flag (1 = fold a-z to A-Z)
//   14 i16  filter mode (1 = reduce to printable 7-bit, else bytes as they are)
//   16 u8   pair-table flag (1 exactly when S = 32 and the case flag is 1)
//   13, 17..511 reserved: written as zero, kept as read.
// Every pair of adjacent prepared characters without a space sets one bit: from the
// letter-pair table (low-order bit first) for two letters when the pair table is
// on, else from the hash (78 * cur + prev) mod (8S - 1), never 0 (high-order bit
// first). 0x80 in a signature's first byte marks the record deleted; signing never
// sets it. A record matches a query when it is not deleted and its signature holds
// every bit of the query's. Two implementations must agree on all of this byte for
// byte, so these functions are the only place that knows it.
#pragma once

#include <array>
#include <cstddef>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdint>
#include <string_view>

namespace virivu::fulltext {

constexpr std::size_t kLexiHeaderSize = 512;
constexpr std::size_t kLexiMaxSig = 64;

// The 512-byte header image with typed access to its fields.
struct LexiHeader {
  std::array<std::uint8_t, kLexiHeaderSize> bytes{};

  // A new file's header: count 0; level 1..3 (clamped) gives S 16, 32, 64.
  static LexiHeader make(int level, bool caseInsensitive, int filterMode);

  std::uint32_t count() const;
  void setCount(std::uint32_t n);
  std::int32_t sigSize() const;
  bool fold() const { return bytes[12] == 1; }
  std::int16_t filterMode() const;
  bool pairTable() const { return bytes[16] == 1; }

  // True when the header can be used safely: S is 16, 32 or 64, the flags are 0 or
  // 1, and the pair table is on only with S = 32 (its bit numbers reach 255).
  bool usable() const;
};

// Character preparation of a handle: folding (decided on the raw byte), then the
// filter. One 256-entry map, built once per handle.
class CharPrep {
 public:
  CharPrep() : CharPrep(false, 0) {}
  CharPrep(bool fold, int filterMode);
  std::uint8_t operator()(std::uint8_t c) const { return map_[c]; }
  bool folds() const { return fold_; }
  bool filters() const { return filter_; }
  // Prepares n bytes from `in` into `out` (which may not overlap it).
  void apply(const std::uint8_t* in, std::size_t n, std::uint8_t* out) const;
#if defined(__SSE2__)
  // Sixteen bytes at once, the same rules as the map: folding decided on the raw
  // byte (bytes from 0x80 compare as negative, so never as a-z), then the filter.
  __m128i applyBlock(__m128i c) const {
    if (fold_) {
      const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('a' - 1)),
                                          _mm_cmpgt_epi8(_mm_set1_epi8('z' + 1), c));
      c = _mm_sub_epi8(c, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
    }
    if (filter_) {
      const __m128i space = _mm_set1_epi8(' ');
      c = _mm_and_si128(c, _mm_set1_epi8(0x7F));
      const __m128i ctrl =
          _mm_or_si128(_mm_cmpgt_epi8(space, c), _mm_cmpeq_epi8(c, _mm_set1_epi8(0x7F)));
      c = _mm_or_si128(_mm_and_si128(ctrl, space), _mm_andnot_si128(ctrl, c));
    }
    return c;
  }
#endif

 private:
  std::array<std::uint8_t, 256> map_;
  bool fold_ = false;
  bool filter_ = false;
};

// Signing parameters of one file.
struct SignParams {
  std::size_t sigSize = 16;
  bool pairTable = false;
  CharPrep prep;

  static SignParams of(const LexiHeader& h);
};

// Signs `text` (up to its first zero byte) into sig[0..sigSize). Overwrites sig.
void signText(const SignParams& p, std::string_view text, std::uint8_t* sig);

// The letter-pair table's bit number for two upper-case letters.
std::uint8_t letterPairBit(char first, char second);

// A query signature prepared for scanning: its 64-bit words.
struct QueryMask {
  std::size_t sigSize = 16;
  std::array<std::uint64_t, kLexiMaxSig / 8> words{};

  static QueryMask of(const std::uint8_t* sig, std::size_t sigSize);
};

// True when the stored signature matches the query (deleted mark included).
bool signatureMatches(const QueryMask& q, const std::uint8_t* sig);

// Scans n signatures at `sigs` (n * q.sigSize bytes) and writes the record numbers
// first, first + 1, ... of the matching ones, in ascending order, to out (room for n).
// Returns how many matched. Each signature is looked at once.
std::size_t scanSignatures(const QueryMask& q, const std::uint8_t* sigs, std::size_t n,
                           std::uint32_t first, std::uint32_t* out);

}  // namespace virivu::fulltext
