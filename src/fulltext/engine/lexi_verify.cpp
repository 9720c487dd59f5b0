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
    prep.apply(reinterpret_cast<const std::uint8_t*>(s.data()), n,
               reinterpret_cast<std::uint8_t*>(p));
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
// Both texts are Prepared (kPad readable bytes after their end). Sixteen start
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
    unsigned mask = unsigned(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
    if (starts - i < 16) mask &= (1u << (starts - i)) - 1;
    while (mask) {
      const std::size_t at = i + std::size_t(std::countr_zero(mask));
      if (m <= 2 || std::memcmp(t + at + 1, p + 1, m - 2) == 0) return true;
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

}  // namespace

VerifyPattern::VerifyPattern(const CharPrep& prep, std::string_view pattern, int type)
    : raw_(pattern), type_(type) {
  if (type < 1 || type > 4) return;
  const Prepared p(prep, pattern);
  prepared_ = std::string(p.view());
  if (type != 3) return;
  std::size_t i = 0;
  while (i < prepared_.size()) {
    while (i < prepared_.size() && isSeparator(prepared_[i])) ++i;
    std::size_t j = i;
    while (j < prepared_.size() && !isSeparator(prepared_[j])) ++j;
    if (j > i) words_.emplace_back(i, j - i);
    i = j;
  }
}

int VerifyPattern::test(const CharPrep& prep, std::string_view text) const {
  if (type_ < 1 || type_ > 4) return 0;
  const Prepared t(prep, text);
  const std::string_view tv = t.view(), pv = prepared_;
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

int verifyText(const CharPrep& prep, std::string_view text, std::string_view pattern,
               int type) {
  return VerifyPattern(prep, pattern, type).test(prep, text);
}

}  // namespace virivu::fulltext
