#include "fulltext/engine/lexi_verify.h"

#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string>

namespace virivu::fulltext {

namespace {

// Prepared copy of s up to its first zero byte; short texts stay in the object.
// kPad bytes of room follow the text, so that the substring search may load 16
// bytes at any position of it.
constexpr std::size_t kPad = 16;

class Prepared {
 public:
  Prepared(const CharPrep& prep, std::string_view s) {
    const void* nul = std::memchr(s.data(), 0, s.size());
    const std::size_t n = nul ? std::size_t(static_cast<const char*>(nul) - s.data()) : s.size();
    char* p = local_;
    if (n + kPad > sizeof local_) {
      heap_.resize(n + kPad);
      p = heap_.data();
    }
    prep.apply(reinterpret_cast<const std::uint8_t*>(s.data()), n, reinterpret_cast<std::uint8_t*>(p));
    std::memset(p + n, 0, kPad);
    view_ = std::string_view(p, n);
  }
  std::string_view view() const { return view_; }

 private:
  char local_[256];
  std::string heap_;
  std::string_view view_;
};

#if defined(__SSE2__)
// Both have kPad readable bytes after their end (a Prepared text, the pattern's
// padded copy). Sixteen start
// positions at a time: a position is a candidate when the pattern's first and last
// bytes are both there; only candidates are compared in full.
bool occurs(std::string_view text, std::string_view pat) {
  const std::size_t n = text.size(), m = pat.size();
  if (m == 0 || n == 0 || m > n) return false;
  const char* t = text.data();
  const char* p = pat.data();
  const __m128i first = _mm_set1_epi8(p[0]);
  const __m128i last = _mm_set1_epi8(p[m - 1]);
  const std::size_t starts = n - m + 1;
  for (std::size_t i = 0; i < starts; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + m - 1));
    unsigned mask =
        unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
    if (starts - i < 16) mask &= (1u << (starts - i)) - 1;
    while (mask) {
      const std::size_t at = i + std::size_t(std::countr_zero(mask));
      if (m <= 2) return true;
      if (m <= 16) {
        // Both may be read 16 bytes on: compare the first m bytes at once.
        const __m128i same = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + at)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        const unsigned want = (1u << m) - 1;
        if ((unsigned(_mm_movemask_epi8(same)) & want) == want) return true;
      } else if (std::memcmp(t + at + 1, p + 1, m - 2) == 0) {
        return true;
      }
      mask &= mask - 1;
    }
  }
  return false;
}
#else
bool occurs(std::string_view text, std::string_view pat) {
  const std::size_t n = text.size(), m = pat.size();
  if (m == 0 || n == 0 || m > n) return false;
  for (std::size_t i = 0; i + m <= n; ++i)
    if (text[i] == pat[0] && text.compare(i, m, pat) == 0) return true;
  return false;
}
#endif

bool isSeparator(char c) { return c == ' ' || c == '\t'; }

// Room for the fields of testFields' quick way.
constexpr std::size_t kFieldRoom = 512;

}  // namespace

VerifyPattern::VerifyPattern(const CharPrep& prep, std::string_view pattern, int type)
    : raw_(pattern), type_(type) {
  if (type < 1 || type > 4) return;
  const Prepared p(prep, pattern);
  prepared_ = std::string(p.view());
  padded_ = prepared_ + std::string(kPad, '\0');
  if (type != 3) return;
  for (char c : prepared_) {
    std::array<char, 16> splat;
    splat.fill(c);
    splats_.push_back(splat);
  }
  std::size_t i = 0;
  while (i < prepared_.size()) {
    while (i < prepared_.size() && isSeparator(prepared_[i])) ++i;
    std::size_t j = i;
    while (j < prepared_.size() && !isSeparator(prepared_[j])) ++j;
    if (j > i) words_.emplace_back(i, j - i);
    i = j;
  }
  // Under the filter no word holds a control character or 7Fh (they became
  // blanks), so bytes that the filter turns into blanks match no word whether or
  // not they are turned: clearing bit 7 is all that counts. Folding turns a-z into
  // A-Z only, so it counts only for a word with a letter (either case: a pattern
  // byte E1h, not folded, becomes 'a' under the filter).
  wordsMask_ = prep.filters();
  for (char c : prepared_)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) wordsFold_ = prep.folds();
}

int VerifyPattern::test(const CharPrep& prep, std::string_view text) const {
  if (type_ < 1 || type_ > 4) return 0;
  const Prepared t(prep, text);
  const std::string_view tv = t.view(), pv(padded_.data(), prepared_.size());
  if (tv.empty() || pv.empty()) return 0;
  switch (type_) {
    case 1: return tv.size() >= pv.size() && tv.substr(0, pv.size()) == pv;
    case 2: return tv.size() >= pv.size() && tv.substr(tv.size() - pv.size()) == pv;
    case 3:
      // A pattern with no word fails.
      for (auto [at, len] : words_)
        if (!occurs(tv, pv.substr(at, len))) return 0;
      return words_.empty() ? 0 : 1;
    default: return occurs(tv, pv);
  }
}

#if defined(__SSE2__)
namespace {

// Bytes j.. of lo followed by the first j bytes of hi (0 < j < 16).
template <int J>
__m128i shifted(__m128i lo, __m128i hi) {
  return _mm_or_si128(_mm_srli_si128(lo, J), _mm_slli_si128(hi, 16 - J));
}
__m128i shiftedBy(__m128i lo, __m128i hi, std::size_t j) {
  switch (j) {
    case 1: return shifted<1>(lo, hi);
    case 2: return shifted<2>(lo, hi);
    case 3: return shifted<3>(lo, hi);
    case 4: return shifted<4>(lo, hi);
    case 5: return shifted<5>(lo, hi);
    case 6: return shifted<6>(lo, hi);
    case 7: return shifted<7>(lo, hi);
    case 8: return shifted<8>(lo, hi);
    case 9: return shifted<9>(lo, hi);
    case 10: return shifted<10>(lo, hi);
    case 11: return shifted<11>(lo, hi);
    case 12: return shifted<12>(lo, hi);
    case 13: return shifted<13>(lo, hi);
    case 14: return shifted<14>(lo, hi);
    default: return shifted<15>(lo, hi);
  }
}

}  // namespace
#endif

int VerifyPattern::testRoom(const CharPrep& prep, const std::uint8_t* room) const {
  constexpr std::size_t kRoom = 58;
#if defined(__SSE2__)
  if (type_ == 3 && !words_.empty()) {
    // The room in four loads that stay inside it (the last overlaps the third),
    // prepared as testRecord's quick way does (words hold no blank, tab or control,
    // so only what the words can tell is prepared, see the constructor); the text
    // ends at its first zero byte, and the zeros after it match no word. The text
    // stays in registers: a word is looked for by comparing the blocks, shifted by
    // each of its places, with its bytes.
    const bool fold = wordsFold_, mask7 = wordsMask_;
    auto prepare = [fold, mask7](__m128i c) {
      if (fold) {
        const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('a' - 1)),
                                            _mm_cmpgt_epi8(_mm_set1_epi8('z' + 1), c));
        c = _mm_sub_epi8(c, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
      }
      return mask7 ? _mm_and_si128(c, _mm_set1_epi8(0x7F)) : c;
    };
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(room));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(room + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(room + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(room + kRoom - 16));
    const std::uint64_t zeros =
        std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(a, zero)))) |
        std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(b, zero)))) << 16 |
        std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(c, zero)))) << 32 |
        std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(d, zero)))) << (kRoom - 16) |
        std::uint64_t(1) << kRoom;
    const std::size_t n = std::size_t(std::countr_zero(zeros));
    if (n == 0) return 0;
    // Bytes 0..63 as four blocks (48..57 moved down from d, zeros after), a fifth of
    // zeros for the shifts past the end.
    const __m128i blocks[5] = {prepare(a), prepare(b), prepare(c), prepare(_mm_srli_si128(d, 6)), zero};
    const std::string_view pv(padded_.data(), prepared_.size());
    for (auto [at, len] : words_) {
      if (len > n) return 0;
      if (len > 16) {
        alignas(16) char ready[80];
        for (int k = 0; k < 5; ++k)
          _mm_store_si128(reinterpret_cast<__m128i*>(ready + 16 * k), blocks[k]);
        if (!occurs(std::string_view(ready, n), pv.substr(at, len))) return 0;
        continue;
      }
      const std::array<char, 16>* w = splats_.data() + at;
      auto splat = [w](std::size_t j) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(w[j].data()));
      };
      const std::size_t starts = n - len + 1;
      bool found = false;
      for (std::size_t k = 0; k < 4 && 16 * k < starts && !found; ++k) {
        __m128i m = _mm_cmpeq_epi8(blocks[k], splat(0));
        for (std::size_t j = 1; j < len; ++j)
          m = _mm_and_si128(m, _mm_cmpeq_epi8(shiftedBy(blocks[k], blocks[k + 1], j), splat(j)));
        unsigned bits = unsigned(_mm_movemask_epi8(m));
        if (starts - 16 * k < 16) bits &= (1u << (starts - 16 * k)) - 1;
        found = bits != 0;
      }
      if (!found) return 0;
    }
    return 1;
  }
#endif
  const std::size_t n = ::strnlen(reinterpret_cast<const char*>(room), kRoom);
  return test(prep, std::string_view(reinterpret_cast<const char*>(room), n));
}

RecordFields::RecordFields(std::span<const FieldPlace> places) : places_(places.begin(), places.end()) {
  quick_ = true;
  for (const FieldPlace& f : places_) {
    room_ += f.len + 1;
    if (f.len > 32) quick_ = false;
  }
  if (room_ > kFieldRoom) quick_ = false;
}

std::string RecordFields::text(const char* record) const {
  std::string joined;
  joined.reserve(room_);
  for (std::size_t i = 0; i < places_.size(); ++i) {
    if (i) joined += ' ';
    const char* f = record + places_[i].offset;
    std::size_t k = places_[i].len;
    while (k > 0 && f[k - 1] == ' ') --k;
    joined.append(f, k);
  }
  while (!joined.empty() && joined.back() == ' ') joined.pop_back();
  return joined;
}

int VerifyPattern::testRecord(const CharPrep& prep, const RecordFields& fields,
                              const char* record) const {
#if defined(__SSE2__)
  if (type_ == 3 && fields.quick() && !words_.empty()) {
    // A word holds no blank or tab, so it occurs in the joined text exactly when it
    // occurs in the fields as they stand, each followed by one blank: the blank runs
    // between them differ only in length. So each field is loaded, checked for a
    // zero byte (which would end the text: such a record takes the exact way
    // below), prepared as far as the words can tell (see the constructor) and
    // stored in one go, without trimming.
    alignas(16) char ready[kFieldRoom + 16 + kPad];
    const bool fold = wordsFold_, mask7 = wordsMask_;
    auto prepare = [fold, mask7](__m128i c) {
      if (fold) {
        const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('a' - 1)),
                                            _mm_cmpgt_epi8(_mm_set1_epi8('z' + 1), c));
        c = _mm_sub_epi8(c, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
      }
      return mask7 ? _mm_and_si128(c, _mm_set1_epi8(0x7F)) : c;
    };
    const __m128i zero = _mm_setzero_si128();
    __m128i zeros = zero;
    bool quick = true;
    std::size_t n = 0;
    for (const FieldPlace& f : fields.places()) {
      const std::size_t k = f.len;
      const char* src = record + f.offset;
      char* dst = ready + n;
      if (k >= 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k - 16));
        zeros = _mm_or_si128(zeros, _mm_or_si128(_mm_cmpeq_epi8(a, zero), _mm_cmpeq_epi8(b, zero)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), prepare(a));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k - 16), prepare(b));
      } else if (k >= 8) {
        // Both halves in one register: the bytes of [0, 8) and of [k - 8, k).
        const __m128i v =
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src)),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + k - 8)));
        zeros = _mm_or_si128(zeros, _mm_cmpeq_epi8(v, zero));
        const __m128i p = prepare(v);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), p);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + k - 8), _mm_unpackhi_epi64(p, p));
      } else {
        for (std::size_t j = 0; j < k; ++j) {
          quick &= src[j] != 0;
          dst[j] = char(prep(std::uint8_t(src[j])));
        }
      }
      n += k;
      ready[n++] = ' ';
    }
    if (quick && _mm_movemask_epi8(zeros) == 0) {
      // Blanks up to a whole block, then the zero bytes the search may read.
      const std::size_t whole = (n + 15) / 16 * 16;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(ready + n), _mm_set1_epi8(' '));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(ready + whole), zero);
      const std::string_view tv(ready, whole), pv(padded_.data(), prepared_.size());
      for (auto [at, len] : words_)
        if (!occurs(tv, pv.substr(at, len))) return 0;
      return 1;
    }
  }
#endif
  return test(prep, fields.text(record));
}

int verifyText(const CharPrep& prep, std::string_view text, std::string_view pattern, int type) {
  return VerifyPattern(prep, pattern, type).test(prep, text);
}

}  // namespace virivu::fulltext
