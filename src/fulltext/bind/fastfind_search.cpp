#include "fulltext/bind/fastfind_search.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "desk/screen_text.h"
#include "fulltext/bind/lexi_bind.h"
#include "fulltext/engine/lexi_copy.h"
#include "fulltext/engine/lexi_engine.h"
#include "fulltext/engine/lexi_station.h"
#include "fulltext/engine/lexi_verify.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/work_area.h"
#include "runtime/value/text.h"

namespace virivu::fulltext {
using runtime::rtrimmed;
using runtime::trimmed;
using runtime::upper;
using namespace desk;

using runtime::Session;
using runtime::Value;

namespace {

constexpr std::array<const char*, 5> kTextFields = {"PIN", "LNAME", "FNAME", "PHONE1", "ZIP"};
constexpr std::array<std::size_t, 5> kLineWidths = {11, 15, 15, 20, 10};
constexpr std::size_t kLineLength = 11 + 15 + 15 + 20 + 10 + 4;
// Candidates are mostly false hits scattered over the table, so each one's record
// is a cache and page-table miss. The records of the candidates up to this many
// places ahead are asked for (prefetched) in bursts of half as many, in a tight
// loop so that the misses of a burst are waited for together, while the
// candidates before them are checked and the scan finds further ones.
constexpr std::size_t kPrefetchAhead = 32;

// Asks for the cache line of p. A loop of nothing but __builtin_prefetch is
// removed as empty by GCC 12, so on x86-64 the instruction is written out.
inline void prefetchLine(const char* p) {
#if defined(__x86_64__)
  asm volatile("prefetcht0 %0" : : "m"(*p));
#else
  __builtin_prefetch(p);
#endif
}

std::string paddedField(Session& s, const char* name, int width) {
  Value v = runtime::fieldGet(s, name);
  return desk::PAD(v.isStr() ? v.asStr() : std::string(), width);
}

// The hit line of the current record.
std::string currentLine(Session& s) {
  std::string line;
  for (std::size_t i = 0; i < kTextFields.size(); ++i) {
    if (i) line += ' ';
    line += paddedField(s, kTextFields[i], int(kLineWidths[i]));
  }
  return line;
}

// Where the five fields lie in a record; usable only when all are character fields,
// whose value is their bytes as they stand.
struct Layout {
  bool usable = false;
  std::array<std::size_t, 5> offset{}, len{};

  // The byte ranges [from, to) of the record holding the fields, neighbours merged.
  std::array<std::pair<std::size_t, std::size_t>, 5> spans{};
  std::size_t spanCount = 0;

  static Layout of(runtime::WorkArea& a) {
    Layout l;
    if (!a.used()) return l;
    const auto& fields = a.table()->fields();
    for (std::size_t i = 0; i < kTextFields.size(); ++i) {
      const int f = a.fieldIndex(kTextFields[i]);
      if (f < 0 || fields[std::size_t(f)].type != 'C') return l;
      l.offset[i] = std::size_t(fields[std::size_t(f)].offset);
      l.len[i] = std::size_t(fields[std::size_t(f)].len);
    }
    std::array<std::size_t, 5> byOffset{};
    for (std::size_t i = 0; i < byOffset.size(); ++i) byOffset[i] = i;
    std::sort(byOffset.begin(), byOffset.end(),
              [&](std::size_t a, std::size_t b) { return l.offset[a] < l.offset[b]; });
    for (std::size_t i : byOffset) {
      const std::size_t from = l.offset[i], to = from + l.len[i];
      if (l.spanCount && from <= l.spans[l.spanCount - 1].second + 64)
        l.spans[l.spanCount - 1].second = std::max(l.spans[l.spanCount - 1].second, to);
      else l.spans[l.spanCount++] = {from, to};
    }
    l.usable = true;
    return l;
  }

  // Asks for every cache line of the fields of a record, without waiting for them.
  void prefetch(const char* rec) const {
    for (std::size_t i = 0; i < spanCount; ++i) {
      const auto [from, to] = spans[i];
      for (std::size_t at = from; at < to; at += 64) prefetchLine(rec + at);
      prefetchLine(rec + to - 1);
    }
  }

  void line(const char* rec, std::string& out) const {
    out.clear();
    for (std::size_t i = 0; i < offset.size(); ++i) {
      if (i) out += ' ';
      const std::size_t n = std::min(len[i], kLineWidths[i]);
      out.append(rec + offset[i], n);
      out.append(kLineWidths[i] - n, ' ');
    }
  }
};

}  // namespace

int fastFindSearch(Session& s, int handle, const std::string& query, int limit,
                   const FastFindHitSink& onHit) {
  LexiEngine& e = lexiEngine(s);
  runtime::WorkArea& area = s.areas().current();
  const Layout layout = Layout::of(area);
  std::optional<RecordFields> indexed;  // the fields of the indexed text, when usable
  if (layout.usable) {
    std::array<FieldPlace, 5> places;
    for (std::size_t i = 0; i < places.size(); ++i) places[i] = {layout.offset[i], layout.len[i]};
    indexed.emplace(places);
  }
  // The handle's preparation and the query prepared under it, asked for once.
  const VerifyPattern* pattern = nullptr;
  const CharPrep* prep = nullptr;
  std::string line;
  line.reserve(80);
  int hits = 0;
  std::uint32_t prefetched = 0;          // the furthest candidate whose record was asked for
  std::span<const std::uint32_t> ahead;  // the candidates found after the current one
  bool moved = false;                    // DBGOTO has run once: the current record is written
  std::uint32_t readInPlace = 0;         // the last candidate, when it was read in place

  // A changed current record is written first: the search then sees the table
  // as it stands.
  if (area.used()) runtime::DBCOMMIT(s);
  e.set(handle, query);  // a failed open or an empty index simply finds nothing
  // The kept copy of the texts, when in step with the index: candidates are checked
  // on it. A hit is checked on its record too, unless the table is just as it was
  // when the copy was known to hold every record's text (then the record can only
  // say what the copy says, and the hit's line comes from the copy).
  const std::optional<CopyHeader> copy = layout.usable ? e.copyInStep(handle) : std::nullopt;
  bool exact = false;
  if (copy && copy->tableSize) {
    const std::optional<TableState> now = tableState(area);
    exact = now && now->size == copy->tableSize && now->changedNs == copy->tableChangedNs;
  }
  for (std::int32_t cand; limit == 0 || hits < limit;) {
    // On the copy, the candidates its slots rule out are passed over by the engine;
    // what comes back is a hit on the copy, or a candidate whose slot it cannot
    // believe.
    const std::uint8_t* slotBytes = nullptr;
    if (copy && !pattern) {
      pattern = e.preparedPattern(handle, query, 3);
      prep = e.preparation(handle);
    }
    if (copy && pattern) {
      std::uint32_t looked = 0;
      cand = e.nextOnCopy(handle, *pattern, *prep, slotBytes, looked);
      if (looked) readInPlace = looked;  // looked at: the area ends on it
    } else {
      cand = e.next(handle);
    }
    if (cand <= 0) break;
    // The engine's view of the candidates after this one stays put while next()
    // hands them back, so it is asked again only when it runs short.
    if (!copy && moved && layout.usable && area.used()) {
      if (!ahead.empty() && ahead.front() == std::uint32_t(cand)) ahead = ahead.subspan(1);
      else ahead = {};
      if (ahead.size() < kPrefetchAhead) ahead = e.lookahead(handle, kPrefetchAhead);
    }
    // A hit on the copy while the table is as the copy knows it: its line from the
    // copy, each part cut or padded to its column. (The engine asks for the slots
    // of the candidates ahead as it hands them out.)
    if (const std::optional<SlotText> t = slotBytes && exact ? slotParts(slotBytes) : std::nullopt) {
      line.assign(kLineLength, ' ');
      std::size_t at = 0;
      for (std::size_t i = 0; i < t->parts.size(); ++i) {
        std::memcpy(line.data() + at, t->parts[i].data(), std::min(t->parts[i].size(), kLineWidths[i]));
        at += kLineWidths[i] + 1;
      }
      ++hits;
      if (!onHit(line)) break;
      pattern = nullptr;  // the sink may have used the engine: ask again
      continue;
    }
    const char* rec = nullptr;
    if (moved && layout.usable && area.used()) {
      runtime::DbfFile& table = *area.table();
      // Candidates ascend, so those past `prefetched` in the window ahead are the
      // ones not asked for yet. Close together (sharing pages), one more is asked
      // for at each step; spread out, each needs its own page-table walk, and those
      // overlap only when asked for together, so a burst goes out once half the
      // window is used.
      const std::size_t window = std::min(ahead.size(), kPrefetchAhead);
      if (window && ahead[window - 1] > prefetched) {
        const bool spread =
            std::uint64_t(ahead[window - 1] - ahead[0]) * table.recLen() >= std::uint64_t(window) * 4096;
        const std::size_t due = spread ? std::min(window, kPrefetchAhead / 2) : window;
        if (ahead[due - 1] > prefetched) {
          std::size_t i = window;
          while (i > 0 && ahead[i - 1] > prefetched) --i;
          for (; i < window; ++i)
            if (const char* r = table.recordInPlace(ahead[i])) layout.prefetch(r);
          prefetched = ahead[window - 1];
        }
      }
      rec = table.recordInPlace(std::uint32_t(cand));
    }
    bool hit;
    if (rec) {
      readInPlace = std::uint32_t(cand);
      if (!pattern) {
        pattern = e.preparedPattern(handle, query, 3);
        prep = e.preparation(handle);
      }
      hit = pattern && pattern->testRecord(*prep, *indexed, rec) == 1;
      if (hit) layout.line(rec, line);
    } else {
      runtime::DBGOTO(s, std::uint32_t(cand));
      moved = true;
      readInPlace = 0;
      hit = e.verify(handle, rtrimmed(IASTRING(s)), query, 3) == 1;
      if (hit) line = currentLine(s);
    }
    if (!hit) continue;
    ++hits;
    if (!onHit(line)) break;
    pattern = nullptr;  // the sink may have used the engine: ask again
  }
  if (readInPlace) runtime::DBGOTO(s, readInPlace);
  return hits;
}

}  // namespace virivu::fulltext
