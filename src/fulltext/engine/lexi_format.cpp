#include "fulltext/engine/lexi_format.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace virivu::fulltext {

static_assert(std::endian::native == std::endian::little,
              "signature words are compared as little-endian machine words");

namespace {

// Bit numbers of the letter pairs, row = first letter, column = second. Fixed by the
// file format: a file signed with other values would not be searchable. No entry is
// 7, so the table never sets the deleted mark.
constexpr std::uint8_t kPairTable[26][26] = {
    {0,   97, 217, 190, 20,  55,  160, 3,  170, 3,  72, 252, 197,
     253, 0,  188, 0,   252, 214, 254, 46, 98,  32, 26, 64,  47},                                  // A
    {155, 4, 0, 0, 146, 0, 0, 0, 171, 0, 0, 99, 0, 0, 147, 0, 0, 108, 33, 0, 121, 0, 0, 0, 0, 0},  // B
    {237, 0,   33, 0, 226, 0,  0,   215, 150, 0, 115, 109, 0,
     0,   250, 0,  0, 161, 47, 234, 134, 0,   0, 0,   56,  3},                                       // C
    {122, 3, 3, 26, 250, 0, 27, 0, 229, 0, 0, 4, 4, 3, 135, 0, 0, 123, 43, 3, 116, 0, 3, 0, 34, 0},  // D
    {198, 34, 235, 193, 117, 89,  110, 4,  43, 0,  3,   242, 152,
     252, 90, 144, 35,  255, 250, 251, 35, 65, 27, 148, 20,  3},                                    // E
    {91, 0, 0, 0, 124, 73, 0, 0, 179, 0, 0, 145, 0, 0, 125, 0, 0, 111, 3, 36, 48, 0, 0, 0, 0, 0},   // F
    {126, 0, 0, 0, 196, 0, 5, 81, 74, 0, 0, 82, 5, 75, 48, 0, 0, 180, 28, 3, 49, 0, 0, 0, 56, 0},   // G
    {194, 0, 0, 0, 227, 0, 0, 0, 163, 0, 0, 21, 3, 6, 219, 0, 0, 100, 0, 57, 36, 0, 0, 0, 174, 0},  // H
    {199, 101, 253, 200, 156, 136, 153, 6,   0,   0, 6, 211, 164,
     255, 253, 102, 0,   181, 230, 251, 137, 127, 0, 3, 0,   83},                        // I
    {3, 0, 0, 0, 37, 0, 0, 1, 1, 1, 1, 1, 1, 1, 8, 1, 1, 1, 1, 1, 37, 1, 1, 1, 1, 1},    // J
    {8, 1, 1, 1, 128, 1, 1, 1, 66, 1, 1, 3, 1, 9, 9, 1, 1, 1, 9, 1, 1, 1, 1, 1, 28, 1},  // K
    {250, 3,   10, 57, 252, 21, 3,   1,   248, 1, 29, 210, 22,
     1,   233, 10, 1,  1,   84, 165, 157, 11,  1, 1,  129, 1},                                      // L
    {223, 49, 1, 1, 249, 1, 1, 1, 224, 1, 1, 1, 67, 11, 216, 139, 1, 1, 3, 1, 149, 1, 1, 1, 3, 1},  // M
    {225, 1,   203, 205, 251, 50,  241, 1,  228, 3,  50, 3,  3,
     44,  202, 3,   1,   12,  206, 252, 76, 51,  12, 1,  38, 3},  // N
    {77,  103, 166, 172, 38,  78,  175, 22,  130, 3,   13, 244, 243,
     255, 85,  220, 1,   253, 213, 208, 184, 51,  112, 52, 39,  3},  // O
    {189, 1,   1,  1, 239, 1,  1,  231, 167, 1, 1, 185, 1,
     1,   222, 29, 1, 186, 39, 93, 68,  1,   1, 1, 52,  1},                            // P
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 104, 1, 1, 1, 1, 1, 1},  // Q
    {254, 94,  114, 118, 253, 40,  105, 40,  251, 1,  41, 30,  192,
     119, 254, 106, 1,   140, 176, 151, 141, 53,  13, 1,  158, 1},  // R
    {86, 1,   168, 2, 221, 14,  2,   173, 240, 2,  44, 69, 53,
     23, 201, 182, 3, 2,   183, 251, 177, 2,   14, 2,  58, 2},  // S
    {245, 2,   23, 3, 254, 2,  2,   218, 255, 2, 2, 30,  15,
     2,   246, 2,  2, 253, 54, 131, 159, 2,   3, 2, 178, 3},  // T
    {87,  88, 95,  58, 59,  15,  41,  2, 59, 2, 2, 209, 195,
     191, 42, 132, 2,  204, 187, 169, 2, 2,  2, 3, 2,   2},                                        // U
    {142, 2, 2, 2, 207, 2, 2, 2, 133, 2, 2, 2, 2, 2, 54, 2, 2, 2, 2, 2, 3, 2, 2, 2, 2, 2},         // V
    {143, 2, 2, 2, 70, 2, 2, 24, 60, 2, 3, 3, 2, 16, 61, 2, 2, 3, 3, 2, 2, 2, 2, 2, 2, 2},         // W
    {3, 2, 16, 2, 24, 2, 2, 2, 31, 2, 2, 2, 2, 2, 17, 17, 2, 2, 2, 42, 2, 2, 2, 2, 25, 2},         // X
    {25, 18, 45, 79, 18, 2, 3, 2, 3, 3, 3, 120, 19, 96, 19, 80, 3, 71, 107, 3, 3, 3, 3, 3, 3, 3},  // Y
    {45, 3, 3, 3, 63, 3, 3, 3, 31, 3, 3, 3, 3, 3, 46, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 3},            // Z
};

std::uint32_t getU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

void putU32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
  p[2] = std::uint8_t(v >> 16);
  p[3] = std::uint8_t(v >> 24);
}

bool isUpper(std::uint8_t c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

LexiHeader LexiHeader::make(int level, bool caseInsensitive, int filterMode) {
  if (level < 1) level = 1;
  if (level > 3) level = 3;
  if (filterMode < 1) filterMode = 1;
  LexiHeader h;
  const std::int32_t log2 = 3 + level;
  const std::int32_t size = 1 << log2;
  putU32(&h.bytes[4], std::uint32_t(size));
  putU32(&h.bytes[8], std::uint32_t(log2));
  h.bytes[12] = caseInsensitive ? 1 : 0;
  h.bytes[14] = std::uint8_t(filterMode & 0xFF);
  h.bytes[15] = std::uint8_t((filterMode >> 8) & 0xFF);
  h.bytes[16] = (size == 32 && caseInsensitive) ? 1 : 0;
  return h;
}

std::uint32_t LexiHeader::count() const { return getU32(&bytes[0]); }
void LexiHeader::setCount(std::uint32_t n) { putU32(&bytes[0], n); }
std::int32_t LexiHeader::sigSize() const { return std::int32_t(getU32(&bytes[4])); }
std::int16_t LexiHeader::filterMode() const {
  return std::int16_t(std::uint16_t(bytes[14] | bytes[15] << 8));
}

bool LexiHeader::usable() const {
  const std::int32_t s = sigSize();
  if (s != 16 && s != 32 && s != 64) return false;
  if (bytes[12] > 1 || bytes[16] > 1) return false;
  return !pairTable() || s == 32;
}

CharPrep::CharPrep(bool fold, int filterMode) : fold_(fold), filter_(filterMode == 1) {
  for (int i = 0; i < 256; ++i) {
    std::uint8_t c = std::uint8_t(i);
    if (fold && c >= 'a' && c <= 'z') c = std::uint8_t(c - 0x20);
    if (filterMode == 1) {
      c &= 0x7F;
      if (c < 0x20 || c == 0x7F) c = ' ';
    }
    map_[std::size_t(i)] = c;
  }
}

void CharPrep::apply(const std::uint8_t* in, std::size_t n, std::uint8_t* out) const {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     applyBlock(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i))));
#endif
  for (; i < n; ++i) out[i] = map_[in[i]];
}

SignParams SignParams::of(const LexiHeader& h) {
  SignParams p;
  p.sigSize = std::size_t(h.sigSize());
  p.pairTable = h.pairTable() && p.sigSize == 32;
  p.prep = CharPrep(h.fold(), h.filterMode());
  return p;
}

std::uint8_t letterPairBit(char first, char second) { return kPairTable[first - 'A'][second - 'A']; }

void signText(const SignParams& p, std::string_view text, std::uint8_t* sig) {
  std::memset(sig, 0, p.sigSize);
  const std::size_t end = text.find('\0');
  if (end != std::string_view::npos) text = text.substr(0, end);
  if (text.size() < 2) return;
  const unsigned modulus = unsigned(8 * p.sigSize - 1);
  std::uint8_t prev = p.prep(std::uint8_t(text[0]));
  for (std::size_t i = 1; i < text.size(); ++i) {
    const std::uint8_t cur = p.prep(std::uint8_t(text[i]));
    if (prev != ' ' && cur != ' ') {
      if (p.pairTable && isUpper(prev) && isUpper(cur)) {
        const unsigned k = kPairTable[prev - 'A'][cur - 'A'];
        sig[k / 8] |= std::uint8_t(1u << (k % 8));
      } else {
        unsigned k = (78u * cur + prev) % modulus;
        if (k == 0) k = 1;
        sig[k / 8] |= std::uint8_t(0x80u >> (k % 8));
      }
    }
    prev = cur;
  }
}

QueryMask QueryMask::of(const std::uint8_t* sig, std::size_t sigSize) {
  QueryMask q;
  q.sigSize = sigSize;
  std::memcpy(q.words.data(), sig, sigSize);
  return q;
}

namespace {

constexpr std::uint64_t kDeletedBit = 0x80;  // first byte's 0x80, in word 0

// One signature of W words: zero when it matches. The deleted mark joins word 0's
// mask: a query never has it set, so a signature carrying it cannot equal the query.
template <std::size_t W>
inline std::uint64_t mismatch(const std::uint64_t* mask, const std::uint64_t* q, const std::uint8_t* s) {
  std::uint64_t diff = 0;
  for (std::size_t w = 0; w < W; ++w) {
    std::uint64_t v;
    std::memcpy(&v, s + w * 8, 8);
    diff |= (v & mask[w]) ^ q[w];
  }
  return diff;
}

// Scans in blocks of 64 signatures: first a bit per signature (a loop without
// branches or stores that the compiler can keep in registers), then the set bits
// become record numbers in ascending order.
template <std::size_t W>
std::size_t scanFixed(const QueryMask& q, const std::uint8_t* sigs, std::size_t n, std::uint32_t first,
                      std::uint32_t* out) {
  std::uint64_t mask[W], want[W];
  for (std::size_t w = 0; w < W; ++w) mask[w] = want[w] = q.words[w];
  mask[0] |= kDeletedBit;
  constexpr std::size_t kSig = W * 8;
  std::size_t found = 0;
  for (std::size_t base = 0; base < n; base += 64) {
    const std::size_t m = std::min<std::size_t>(64, n - base);
    const std::uint8_t* block = sigs + base * kSig;
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < m; ++i)
      bits |= std::uint64_t(mismatch<W>(mask, want, block + i * kSig) == 0) << i;
    while (bits) {
      out[found++] = first + std::uint32_t(base) + std::uint32_t(std::countr_zero(bits));
      bits &= bits - 1;
    }
  }
  return found;
}

#if defined(__SSE2__)
// S = 16, the desk's own size: one signature is one 16-byte vector, matched when
// all 16 bytes of (signature AND mask) equal the query's, that is when the byte
// mask of the comparison is 0xFFFF. Four at a time: adding 1 to each mask carries
// into bit 16 only for a match, so one test passes over the four when none does.
template <>
std::size_t scanFixed<2>(const QueryMask& q, const std::uint8_t* sigs, std::size_t n,
                         std::uint32_t first, std::uint32_t* out) {
  std::uint64_t m[2] = {q.words[0] | kDeletedBit, q.words[1]};
  const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m));
  const __m128i want = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q.words.data()));
  auto equal = [&](std::size_t i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sigs + i * 16));
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(v, mask), want)));
  };
  std::size_t found = 0, i = 0;
  for (; i + 4 <= n; i += 4) {
    const unsigned e0 = equal(i), e1 = equal(i + 1), e2 = equal(i + 2), e3 = equal(i + 3);
    if (((e0 + 1) | (e1 + 1) | (e2 + 1) | (e3 + 1)) & 0x10000u) {
      // Written without branches (a dense query matches some of the four at random):
      // each is stored at the next place, which only a match moves on; the places
      // stay below i + 4 <= n.
      const std::uint32_t at = first + std::uint32_t(i);
      out[found] = at;
      found += e0 == 0xFFFF;
      out[found] = at + 1;
      found += e1 == 0xFFFF;
      out[found] = at + 2;
      found += e2 == 0xFFFF;
      out[found] = at + 3;
      found += e3 == 0xFFFF;
    }
  }
  for (; i < n; ++i)
    if (equal(i) == 0xFFFF) out[found++] = first + std::uint32_t(i);
  return found;
}
#endif

}  // namespace

bool signatureMatches(const QueryMask& q, const std::uint8_t* sig) {
  std::uint32_t dummy;
  switch (q.sigSize) {
    case 16: return scanFixed<2>(q, sig, 1, 0, &dummy) == 1;
    case 32: return scanFixed<4>(q, sig, 1, 0, &dummy) == 1;
    default: return scanFixed<8>(q, sig, 1, 0, &dummy) == 1;
  }
}

std::size_t scanSignatures(const QueryMask& q, const std::uint8_t* sigs, std::size_t n,
                           std::uint32_t first, std::uint32_t* out) {
  switch (q.sigSize) {
    case 16: return scanFixed<2>(q, sigs, n, first, out);
    case 32: return scanFixed<4>(q, sigs, n, first, out);
    default: return scanFixed<8>(q, sigs, n, first, out);
  }
}

}  // namespace virivu::fulltext
