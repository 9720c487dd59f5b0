// Fuzz target for the trigram lists: the input is a few damaged bytes, a query and
// the texts of the records (lines). The lists are built from the texts, damaged at
// the given places, and read back as a search reads them. Whatever the damage, the
// reader must refuse or hand back records in ascending order, each once, none past
// the records the header names; undamaged, it must name every record whose text
// holds every word of the query.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fulltext/engine/lexi_grams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace virivu::fulltext;
  if (size == 0) return 0;
  const std::size_t damages = data[0] % 4;
  std::size_t at = 1;
  std::vector<std::pair<std::uint32_t, std::uint8_t>> hits;
  for (std::size_t i = 0; i < damages && at + 5 <= size; ++i, at += 5) {
    const std::uint32_t where = std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8 |
                                std::uint32_t(data[at + 2]) << 16 | std::uint32_t(data[at + 3]) << 24;
    hits.emplace_back(where, std::uint8_t(data[at + 4] | 1));
  }
  std::vector<std::string> lines{std::string()};
  for (; at < size; ++at) {
    if (data[at] == '\n') lines.emplace_back();
    else lines.back() += char(data[at]);
  }
  const std::string query = lines.front();
  lines.erase(lines.begin());
  if (lines.size() > 2000) lines.resize(2000);
  auto built =
      buildGrams(std::uint32_t(lines.size()), 1, [&](std::uint32_t r, std::vector<std::uint8_t>& out) {
        const std::string& t = lines[r - 1];
        out.assign(t.begin(), t.end());
        return !t.empty() && t[0] != '#';  // '#': a record the lists cannot speak for
      });
  if (!built) return 0;
  std::vector<std::uint8_t>& file = *built;
  for (auto [where, mask] : hits) file[where % file.size()] ^= mask;

  std::vector<std::string_view> words;
  for (std::size_t i = 0; i < query.size();) {
    std::size_t j = query.find_first_of(" \t", i);
    if (j == std::string::npos) j = query.size();
    if (j > i) words.emplace_back(query.data() + i, j - i);
    i = j + 1;
  }
  const std::optional<GramHeader> h = GramHeader::decode(file.data(), file.size());
  if (!h) {
    if (hits.empty()) std::abort();  // an undamaged header must be read
    return 0;
  }
  std::vector<GramCursor> cursors;
  for (std::uint32_t g : queryGroups(words)) {
    const std::optional<GramList> l = gramList(file.data(), file.size(), *h, g);
    if (!l) {
      if (hits.empty()) std::abort();
      return 0;
    }
    cursors.emplace_back();
    if (!cursors.back().start(*l, g, h->records)) {
      if (hits.empty()) std::abort();
      return 0;
    }
  }
  if (cursors.empty()) return 0;
  GramMeet meet(std::move(cursors));
  std::set<std::uint32_t> named;
  std::uint32_t last = 0;
  for (std::uint32_t r; (r = meet.next()) != 0; last = r) {
    if (r <= last || r > h->records) std::abort();
    named.insert(r);
  }
  if (!hits.empty()) return 0;
  for (std::uint32_t r = 1; r <= lines.size(); ++r) {
    const std::string& t = lines[r - 1];
    if (t.empty() || t[0] == '#') continue;
    bool all = true;
    for (std::string_view w : words) all = all && t.find(w) != std::string::npos;
    // A word of fewer than three characters, or with a blank, says nothing to the lists.
    if (all && !named.count(r)) std::abort();
  }
  return 0;
}
