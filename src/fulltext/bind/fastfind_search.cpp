#include "fulltext/bind/fastfind_search.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "fulltext/bind/lexi_bind.h"
#include "fulltext/engine/lexi_engine.h"
#include "fulltext/engine/lexi_station.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/work_area.h"
#include "shell/screen_text.h"

namespace virivu::fulltext {

using runtime::Session;
using runtime::Value;

namespace {

constexpr std::array<const char*, 5> kTextFields = {"PIN", "LNAME", "FNAME", "PHONE1", "ZIP"};
constexpr std::array<std::size_t, 5> kLineWidths = {11, 15, 15, 20, 10};
// Candidates are mostly false hits scattered over the table: the record of the
// candidates of a group are read together, so that their memory waits overlap
// instead of coming one after the other between the checks.
constexpr std::size_t kFetchGroup = 64;

std::string rtrim(std::string v) {
  while (!v.empty() && v.back() == ' ') v.pop_back();
  return v;
}

std::string paddedField(Session& s, const char* name, int width) {
  Value v = runtime::fieldGet(s, name);
  return shell::PAD(v.isStr() ? v.asStr() : std::string(), width);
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

  std::array<std::size_t, 5> byOffset{};  // the fields in record order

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
    for (std::size_t i = 0; i < l.byOffset.size(); ++i) l.byOffset[i] = i;
    std::sort(l.byOffset.begin(), l.byOffset.end(),
              [&](std::size_t a, std::size_t b) { return l.offset[a] < l.offset[b]; });
    l.usable = true;
    return l;
  }

  // IASTRING of the record, trailing blanks removed, written into `buf` (room for
  // the five fields and their four blanks); its length.
  std::size_t text(const char* rec, char* buf) const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < offset.size(); ++i) {
      if (i) buf[n++] = ' ';
      std::size_t k = len[i];
      const char* p = rec + offset[i];
      while (k > 0 && p[k - 1] == ' ') --k;
      std::memcpy(buf + n, p, k);
      n += k;
    }
    while (n > 0 && buf[n - 1] == ' ') --n;
    return n;
  }
  std::size_t textRoom() const {
    std::size_t room = offset.size();
    for (std::size_t l : len) room += l;
    return room;
  }

  // Reads a byte of every cache line the five fields of a record lie in.
  unsigned touch(const char* rec) const {
    unsigned sum = 0;
    for (std::size_t i : byOffset)
      for (std::size_t at = offset[i]; at < offset[i] + len[i]; at += 64) sum += std::uint8_t(rec[at]);
    return sum;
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
  std::string text(layout.usable ? layout.textRoom() : 0, ' '), line;
  line.reserve(80);
  int hits = 0;
  std::size_t toFetch = 0;  // candidates left before the next group is fetched
  unsigned sink = 0;
  bool moved = false;            // DBGOTO has run once: the current record is written
  std::uint32_t readInPlace = 0;  // the last candidate, when it was read in place

  e.set(handle, query);  // a failed open or an empty index simply finds nothing
  for (std::int32_t cand; (limit == 0 || hits < limit) && (cand = e.next(handle)) > 0;) {
    const char* rec = nullptr;
    if (moved && layout.usable && area.used()) {
      runtime::DbfFile& table = *area.table();
      // Once per group, the records of the next group are loaded in one tight run
      // so that their cache and page-table misses overlap.
      if (toFetch == 0) {
        const std::span<const std::uint32_t> ahead = e.lookahead(handle);
        const std::size_t n = std::min(ahead.size(), kFetchGroup);
        for (std::size_t i = 0; i < n; ++i)
          if (const char* r = table.recordInPlace(ahead[i])) sink += layout.touch(r);
        toFetch = n ? n : 1;
      }
      --toFetch;
      rec = table.recordInPlace(std::uint32_t(cand));
    }
    bool hit;
    if (rec) {
      readInPlace = std::uint32_t(cand);
      const std::size_t n = layout.text(rec, text.data());
      hit = e.verify(handle, std::string_view(text.data(), n), query, 3) == 1;
      if (hit) layout.line(rec, line);
    } else {
      runtime::DBGOTO(s, std::uint32_t(cand));
      moved = true;
      readInPlace = 0;
      hit = e.verify(handle, rtrim(IASTRING(s)), query, 3) == 1;
      if (hit) line = currentLine(s);
    }
    if (!hit) continue;
    ++hits;
    if (!onHit(line)) break;
  }
  asm volatile("" : : "r"(sink));
  if (readInPlace) runtime::DBGOTO(s, readInPlace);
  return hits;
}

}  // namespace virivu::fulltext
