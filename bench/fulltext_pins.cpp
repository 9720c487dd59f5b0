// Fast find on a million PIN holders: builds PIN.VEZ and an SQLite FTS5 trigram
// table over the same texts, then times the same queries on both, in fast find's
// two forms (up to the first 200 hits, and all hits), and one plain pass over the
// signature area as the floor. Our search path is fast find's: LEXISET, LEXINEXT,
// and for each candidate the record's indexed text built and checked with LEXIVERI
// (the records of the next candidates prefetched through the engine's look-ahead).
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "pin_holders.h"
#include "fulltext/engine/lexi_engine.h"
#include "runtime/files/file.h"

using namespace virivu;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

constexpr std::size_t kPrefetch = 16;

struct Timed {
  double ms;
  long hits;
};

// Fast find's search for one query, stopping after `limit` hits (0: all).
Timed lexiSearch(fulltext::LexiEngine& e, int h, const bench::PinRecords& pins,
                 const std::string& query, long limit) {
  auto t0 = Clock::now();
  std::string text;
  long hits = 0;
  e.set(h, query);
  for (std::int32_t r; (limit == 0 || hits < limit) && (r = e.next(h)) > 0;) {
    // Records of candidates a few places ahead are fetched while this one is checked:
    // false hits are many, and each costs a record read that misses the cache.
    std::span<const std::uint32_t> ahead = e.lookahead(h);
    if (ahead.size() > kPrefetch) {
      const char* rec = pins.record(ahead[kPrefetch]);
      __builtin_prefetch(rec);
      __builtin_prefetch(rec + bench::PinRecords::kWidth - 1);
    }
    bench::indexedText(pins.record(std::size_t(r)), text);
    hits += e.verify(h, text, query, 3) == 1;
  }
  return {msSince(t0), hits};
}

void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

Timed ftsSearch(sqlite3* db, const std::string& query, long limit) {
  auto t0 = Clock::now();
  std::string sql = "SELECT rowid, txt FROM pins WHERE pins MATCH ?1 ORDER BY rowid";
  if (limit) sql += " LIMIT " + std::to_string(limit);
  sqlite3_stmt* st;
  check(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), db, "prepare");
  // Each word as a quoted string: a substring that must occur, as LEXIVERI type 3.
  std::string match, word;
  for (char c : query + " ") {
    if (c != ' ') { word += c; continue; }
    if (word.empty()) continue;
    if (!match.empty()) match += " AND ";
    match += "\"" + word + "\"";
    word.clear();
  }
  sqlite3_bind_text(st, 1, match.c_str(), -1, SQLITE_TRANSIENT);
  long hits = 0;
  std::size_t bytes = 0;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    bytes += std::size_t(sqlite3_column_int64(st, 0));
    bytes += std::size_t(sqlite3_column_bytes(st, 1));
    (void)sqlite3_column_text(st, 1);
    ++hits;
  }
  check(rc, db, "step");
  sqlite3_finalize(st);
  if (bytes == 0 && hits) std::abort();
  return {msSince(t0), hits};
}

// One pass over the signature area: read it in 1 MB pieces and fold every word.
double floorPass(const std::string& path, std::size_t area) {
  runtime::Result<runtime::File> f = runtime::File::open(path, runtime::Access::Read, runtime::Share::None);
  if (!f) std::exit(1);
  std::vector<std::uint64_t> buf((1 << 20) / 8);
  auto t0 = Clock::now();
  std::uint64_t acc = 0;
  for (std::size_t off = 0; off < area; off += 1 << 20) {
    runtime::Result<std::size_t> got = f->readAt(512 + off, buf.data(), std::min<std::size_t>(1 << 20, area - off));
    if (!got) std::exit(1);
    for (std::size_t i = 0; i < *got / 8; ++i) acc |= buf[i] & 0x80;
  }
  const double ms = msSince(t0);
  if (acc == 0x1234) std::puts("");  // keep the loop
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t n = argc > 1 ? std::size_t(std::atol(argv[1])) : 1000000;
  char tmpl[] = "/tmp/bench-fulltext-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  const std::string vez = dir + "/PIN.VEZ";

  auto t0 = Clock::now();
  const bench::PinRecords pins = bench::asRecords(bench::makePinHolders(n, 4400));
  std::printf("%zu PIN holders generated in memory as 72-byte PIN records (%.0f ms); each text "
              "is built from its record as IASTRING builds it\n", n, msSince(t0));
  std::string text;
  bench::indexedText(pins.record(1), text);
  std::printf("record 1: %s\n\n", text.c_str());

  // Build PIN.VEZ as the rebuild does: exclusive, 32 KB buffer, level 1, folded, mode 1.
  fulltext::LexiEngine e;
  t0 = Clock::now();
  int h = e.create(vez, 32, 1, true, 1);
  for (std::size_t r = 1; r <= n; ++r) {
    bench::indexedText(pins.record(r), text);
    if (e.add(h, text) < 1) return 1;
  }
  if (e.close(h) != 1) return 1;
  const double lexiBuild = msSince(t0);

  sqlite3* db;
  check(sqlite3_open((dir + "/fts.db").c_str(), &db), db, "open");
  check(sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; "
                         "PRAGMA cache_size=-262144;", nullptr, nullptr, nullptr), db, "pragma");
  t0 = Clock::now();
  check(sqlite3_exec(db, "CREATE VIRTUAL TABLE pins USING fts5(txt, tokenize='trigram'); BEGIN;",
                     nullptr, nullptr, nullptr), db, "create");
  sqlite3_stmt* ins;
  check(sqlite3_prepare_v2(db, "INSERT INTO pins(rowid, txt) VALUES(?1, ?2)", -1, &ins, nullptr),
        db, "prepare insert");
  for (std::size_t i = 0; i < n; ++i) {
    bench::indexedText(pins.record(i + 1), text);
    sqlite3_bind_int64(ins, 1, std::int64_t(i + 1));
    sqlite3_bind_text(ins, 2, text.data(), int(text.size()), SQLITE_STATIC);
    check(sqlite3_step(ins), db, "insert");
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db, "commit");
  const double ftsBuild = msSince(t0);
  std::printf("build   PIN.VEZ %8.1f ms (%.1f MB)   FTS5 trigram %8.1f ms   ratio %.3f\n\n",
              lexiBuild, double(std::filesystem::file_size(vez)) / 1e6, ftsBuild,
              lexiBuild / ftsBuild);

  const std::size_t area = n * 16;
  double floorMs = 1e9;
  for (int i = 0; i < 5; ++i) floorMs = std::min(floorMs, floorPass(vez, area));
  std::printf("floor: one pass over the %.1f MB signature area %.2f ms (best of 5)\n\n",
              double(area) / 1e6, floorMs);

  h = e.open(vez, 32, false);  // as fast find opens it: shared
  if (h < 0) return 1;
  const char* queries[] = {"SMITH", "SMITH JOHN", "555", "JOHN 3011"};
  std::printf("%-12s %-6s %4s %9s %8s %9s %8s %8s %8s\n", "query", "form", "run", "lexi ms",
              "hits", "fts5 ms", "hits", "vs fts5", "vs floor");
  bool allFaster = true, allNearFloor = true, sameHits = true;
  for (const char* q : queries)
    for (long limit : {200L, 0L})
      for (int run = 1; run <= 2; ++run) {
        Timed a = lexiSearch(e, h, pins, q, limit);
        Timed b = ftsSearch(db, q, limit);
        std::printf("%-12s %-6s %4d %9.2f %8ld %9.2f %8ld %8.3f %8.2f\n", q,
                    limit ? "200" : "all", run, a.ms, a.hits, b.ms, b.hits, a.ms / b.ms,
                    a.ms / floorMs);
        allFaster &= a.ms < b.ms;
        if (!limit) allNearFloor &= a.ms <= 3 * floorMs;
        sameHits &= a.hits == b.hits;
      }
  e.close(h);
  sqlite3_close(db);
  std::filesystem::remove_all(dir);
  std::printf("\nfaster than FTS5 on every query and form: %s\n", allFaster ? "yes" : "NO");
  std::printf("all-hits form within 3x the floor on every query: %s\n", allNearFloor ? "yes" : "NO");
  std::printf("same hits as FTS5 everywhere: %s\n", sameHits ? "yes" : "NO");
  return 0;
}
