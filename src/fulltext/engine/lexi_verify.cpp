#include "fulltext/engine/lexi_verify.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace virivu::fulltext {

namespace {

// Prepared copy of s up to its first zero byte; short texts stay in the object.
class Prepared {
 public:
  Prepared(const CharPrep& prep, std::string_view s) {
    char* p = local_;
    if (s.size() > sizeof local_) {
      heap_.resize(s.size());
      p = heap_.data();
    }
    const void* nul = std::memchr(s.data(), 0, s.size());
    const std::size_t n = nul ? std::size_t(static_cast<const char*>(nul) - s.data()) : s.size();
    const auto* in = reinterpret_cast<const std::uint8_t*>(s.data());
    for (std::size_t i = 0; i < n; ++i) p[i] = char(prep(in[i]));
    view_ = std::string_view(p, n);
  }
  std::string_view view() const { return view_; }

 private:
  char local_[256];
  std::string heap_;
  std::string_view view_;
};

// Texts here are a record's few dozen bytes: a plain loop beats the set-up of a
// general substring search.
bool occurs(std::string_view text, std::string_view pat) {
  const std::size_t n = text.size(), m = pat.size();
  if (m == 0 || n == 0 || m > n) return false;
  const char* t = text.data();
  const char* p = pat.data();
  const char first = p[0];
  for (std::size_t i = 0; i + m <= n; ++i) {
    if (t[i] != first) continue;
    std::size_t k = 1;
    while (k < m && t[i + k] == p[k]) ++k;
    if (k == m) return true;
  }
  return false;
}

bool isSeparator(char c) { return c == ' ' || c == '\t'; }

bool everyWordOccurs(std::string_view text, std::string_view pat) {
  bool anyWord = false;
  std::size_t i = 0;
  while (i < pat.size()) {
    while (i < pat.size() && isSeparator(pat[i])) ++i;
    std::size_t j = i;
    while (j < pat.size() && !isSeparator(pat[j])) ++j;
    if (j > i) {
      if (!occurs(text, pat.substr(i, j - i))) return false;
      anyWord = true;
    }
    i = j;
  }
  return anyWord;
}

}  // namespace

int verifyText(const CharPrep& prep, std::string_view text, std::string_view pattern,
               int type) {
  if (type < 1 || type > 4) return 0;
  const Prepared t(prep, text), p(prep, pattern);
  const std::string_view tv = t.view(), pv = p.view();
  if (tv.empty() || pv.empty()) return 0;
  switch (type) {
    case 1: return tv.size() >= pv.size() && tv.substr(0, pv.size()) == pv;
    case 2: return tv.size() >= pv.size() && tv.substr(tv.size() - pv.size()) == pv;
    case 3: return everyWordOccurs(tv, pv);
    default: return occurs(tv, pv);
  }
}

}  // namespace virivu::fulltext
