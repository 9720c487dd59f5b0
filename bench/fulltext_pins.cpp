// Fast find on a million PIN holders: makes PIN.DBF with the installation's field
// widths through the table layer, rebuilds PIN.VEZ from it as start of work does
// (LEXI_INDEX with IASTRING, the table open shared in area 2), builds an SQLite FTS5
// trigram table over the same texts, then times the same queries on both in fast
// find's two forms (up to the first 200 hits, and all hits), and one plain pass over
// the signature area as the floor (every word folded into a sum that is printed,
// and set beside the engine's own pass: a search no signature can match). Our search path is fast find's own
// (fastFindSearch, as CHOOSEPIN runs it): LEXISET, then the candidates from the
// trigram lists beside the kept copy of the texts (PIN.VZG, PIN.VZT), each checked
// on its signature and its kept text as LEXIVERI type 3 does, and each hit's list
// line built. The rebuild is timed three ways: PIN.VEZ alone, with the copy, and
// with the copy's lists.
//
// The queries run twice over: first on the files as this run has just written
// them, then after closing them, flushing them to disk and dropping them from the
// page cache, so that they are read back as a station meets its tables at the
// start of the day (the kernel then holds the table in large pieces where it held
// it in the 4 KB pieces of the writes; scattered record reads cost less). Before
// those, each query in each form runs once cold on both sides: the files dropped
// from the page cache just before, the open timed with the search.
//   bench-fulltext-pins [holders] [--no-fts5]   (--no-fts5: our side alone)
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "data/catalogue.h"
#include "fulltext/bind/fastfind_search.h"
#include "fulltext/bind/lexi_bind.h"
#include "fulltext/engine/lexi_engine.h"
#include "fulltext/engine/lexi_station.h"
#include "pin_holders.h"
#include "runtime/error/error.h"
#include "runtime/files/file.h"
#include "runtime/files/files.h"
#include "runtime/memvar/memvar.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/dbf_file.h"
#include "runtime/value/date.h"

using namespace virivu;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

struct Timed {
  double ms;
  long hits;
  long faults = 0;  // minor page faults taken during the search
};

long minorFaults() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// Fast find's search for one query, stopping after `limit` hits (0: all).
Timed lexiSearch(runtime::Session& s, int h, const std::string& query, int limit) {
  const long f0 = minorFaults();
  auto t0 = Clock::now();
  std::size_t bytes = 0;
  const long hits = fulltext::fastFindSearch(s, h, query, limit, [&](const std::string& line) {
    bytes += line.size();
    return true;
  });
  const double ms = msSince(t0);
  if (hits && bytes == 0) std::abort();
  return {ms, hits, minorFaults() - f0};
}

// PIN.DBF of the installation (its catalogue widths) with the holders, written
// through the table layer.
void makePinTable(const std::string& path, const std::vector<bench::PinHolder>& holders) {
  const std::int32_t today = runtime::julianFromYmd(2026, 12, 22);
  const data::TableSpec* pinTable = data::findTable("PIN");
  if (!pinTable || !runtime::DbfFile::create(path, pinTable->fieldDefs(), today).ok()) std::exit(2);
  auto f = runtime::DbfFile::open(path, runtime::OpenMode{false, false});
  if (!f.ok()) std::exit(2);
  runtime::DbfFile& t = **f;
  std::string rec(std::size_t(t.recLen()), ' ');
  auto put = [&](const char* name, const runtime::Value& v) {
    const int i = t.fieldIndex(name);
    if (i < 0 || !runtime::encodeField(t.fields()[std::size_t(i)], v, rec.data()).ok()) std::exit(2);
  };
  std::size_t n = 0;
  t.beginBulk();
  for (const bench::PinHolder& h : holders) {
    rec.assign(rec.size(), ' ');
    put("PIN", runtime::Value::str(std::string(h.pin, 11)));
    put("CUSTOMER", runtime::Value::num(double(1 + n % 5000)));
    put("LNAME", runtime::Value::str(h.lname));
    put("FNAME", runtime::Value::str(h.fname));
    put("COMPANY", runtime::Value::str("ACME SUPPORT CORP"));
    put("CITY", runtime::Value::str("SPRINGFIELD"));
    put("STATE", runtime::Value::str("IL"));
    put("ZIP", runtime::Value::str(h.zip));
    put("PHONE1", runtime::Value::str(h.phone1));
    put("STARTDATE", runtime::Value::date(today - 365 - std::int32_t(n % 1000)));
    put("ENDDATE", runtime::Value::date(today + std::int32_t(n % 1000)));
    ++n;
    if (!t.append(rec.data(), false).ok()) std::exit(2);
  }
  if (!t.close(today).ok()) std::exit(2);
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
    if (c != ' ') {
      word += c;
      continue;
    }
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

// One pass over the signature area: read it in 1 MB pieces and fold every word into
// a sum that is printed, so that the compiler cannot leave the pass out.
std::uint64_t gFloorSum = 0;
double floorPass(const std::string& path, std::size_t area) {
  runtime::Result<runtime::File> f =
      runtime::File::open(path, runtime::Access::Read, runtime::Share::None);
  if (!f) std::exit(1);
  std::vector<std::uint64_t> buf((1 << 20) / 8);
  auto t0 = Clock::now();
  std::uint64_t acc = 0;
  for (std::size_t off = 0; off < area; off += 1 << 20) {
    runtime::Result<std::size_t> got =
        f->readAt(512 + off, buf.data(), std::min<std::size_t>(1 << 20, area - off));
    if (!got) std::exit(1);
    for (std::size_t i = 0; i < *got / 8; ++i) acc += buf[i] ^ (buf[i] >> 7);
  }
  const double ms = msSince(t0);
  gFloorSum = acc;
  return ms;
}

// The same fold over the signature area already in memory (read once before the
// timed passes), as the engine holds it from its open: the floor of a scan that
// reads nothing. Best of five.
double memoryFloor(const std::string& path, std::size_t area) {
  runtime::Result<runtime::File> f =
      runtime::File::open(path, runtime::Access::Read, runtime::Share::None);
  if (!f) std::exit(1);
  std::vector<std::uint64_t> sig(area / 8);
  if (!f->readExact(512, sig.data(), area)) std::exit(1);
  double best = 1e9;
  std::uint64_t acc = 0;
  for (int round = 0; round < 5; ++round) {
    auto t0 = Clock::now();
    for (std::uint64_t w : sig) acc += w ^ (w >> 7);
    best = std::min(best, msSince(t0));
  }
  gFloorSum ^= acc;
  return best;
}

// The engine's own pass over the signatures: a search whose pattern no signature
// holds, so that it scans everything and checks nothing. Best of five.
double engineScan(fulltext::LexiEngine& e, int h) {
  double best = 1e9;
  long cands = 0;
  for (int i = 0; i < 5; ++i) {
    auto t0 = Clock::now();
    e.set(h, "QXZJQX");
    cands = 0;
    while (e.next(h) > 0) ++cands;
    best = std::min(best, msSince(t0));
  }
  std::printf("engine scan (QXZJQX, %ld candidates): %.2f ms (best of 5)\n", cands, best);
  return best;
}

// Writes a file's changes to disk and drops its pages from the page cache.
void dropFromCache(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) std::exit(1);
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

sqlite3* openFts(const std::string& path) {
  sqlite3* db;
  check(sqlite3_open(path.c_str(), &db), db, "open");
  check(sqlite3_exec(db,
                     "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; "
                     "PRAGMA cache_size=-262144;",
                     nullptr, nullptr, nullptr),
        db, "pragma");
  return db;
}

struct Verdict {
  bool allFaster = true, allNearFloor = true, sameHits = true;
  bool cold200Faster = true, coldFaster = true;
  bool near555 = true;  // 555's all hits within 3x the floor
};

// What reading the candidates' records costs by itself: the candidates of `query`
// collected first, then the first and last byte of PIN, LNAME, FNAME, PHONE1 and
// ZIP read from each record in place, in one tight loop that asks for the record
// 16 candidates ahead. Best of three.
void recordFloor(runtime::Session& s, int h, const char* query) {
  fulltext::LexiEngine& e = fulltext::lexiEngine(s);
  runtime::DbfFile& t = *s.areas().current().table();
  std::vector<std::size_t> bytes;
  for (const char* name : {"PIN", "LNAME", "FNAME", "PHONE1", "ZIP"}) {
    const runtime::FieldDef& f = t.fields()[std::size_t(t.fieldIndex(name))];
    bytes.push_back(std::size_t(f.offset));
    bytes.push_back(std::size_t(f.offset + f.len - 1));
  }
  std::vector<std::uint32_t> cands;
  e.set(h, query);
  for (std::int32_t r; (r = e.next(h)) > 0;) cands.push_back(std::uint32_t(r));
  double best = 1e9;
  unsigned sum = 0;
  for (int round = 0; round < 3; ++round) {
    auto t0 = Clock::now();
    for (std::size_t i = 0; i < cands.size(); ++i) {
      if (i + 16 < cands.size()) {
        const char* ahead = t.recordInPlace(cands[i + 16]);
        for (std::size_t at : bytes) __builtin_prefetch(ahead + at);
      }
      const char* rec = t.recordInPlace(cands[i]);
      for (std::size_t at : bytes) sum += std::uint8_t(rec[at]);
    }
    best = std::min(best, msSince(t0));
  }
  if (sum == 1) std::puts("");  // keep the loads
  std::printf("%-12s %zu candidates; their records read alone: %.2f ms (%.0f ns each)\n", query,
              cands.size(), best, cands.empty() ? 0.0 : best * 1e6 / double(cands.size()));
}

// Every query in both forms, twice each, on both sides; the second runs count.
Verdict runQueries(runtime::Session& s, int h, sqlite3* db, bool withFts, double floorMs) {
  const char* queries[] = {"SMITH", "SMITH JOHN", "555", "JOHN 3011"};
  std::printf("%-12s %-6s %4s %9s %8s %9s %8s %8s %8s %7s\n", "query", "form", "run", "lexi ms", "hits",
              "fts5 ms", "hits", "vs fts5", "vs floor", "faults");
  Verdict v;
  for (const char* q : queries)
    for (int limit : {200, 0})
      for (int run = 1; run <= 2; ++run) {
        Timed a = lexiSearch(s, h, q, limit);
        Timed b = withFts ? ftsSearch(db, q, limit) : Timed{1e9, a.hits};
        std::printf("%-12s %-6s %4d %9.2f %8ld %9.2f %8ld %8.3f %8.2f %7ld\n", q, limit ? "200" : "all",
                    run, a.ms, a.hits, b.ms, b.hits, a.ms / b.ms, a.ms / floorMs, a.faults);
        v.sameHits &= a.hits == b.hits;
        if (run == 1) continue;  // the first run reads the files in
        v.allFaster &= a.ms < b.ms;
        if (!limit) v.allNearFloor &= a.ms <= 3 * floorMs;
        if (!limit && std::string(q) == "555") v.near555 = a.ms <= 3 * floorMs;
      }
  if (!withFts) v.allFaster = v.sameHits = false;  // nothing to compare with
  std::printf("\n");
  for (const char* q : queries) recordFloor(s, h, q);
  std::printf("\nsecond runs: faster than FTS5 on every query and form: %s\n", !withFts
                                                                                   ? "(not measured)"
                                                                               : v.allFaster ? "yes"
                                                                                             : "NO");
  std::printf("second runs: all-hits form within 3x the floor on every query: %s\n",
              v.allNearFloor ? "yes" : "NO");
  std::printf("same hits as FTS5 everywhere: %s\n\n", !withFts     ? "(not measured)"
                                                      : v.sameHits ? "yes"
                                                                   : "NO");
  return v;
}

// Each query's first run with the files just dropped from the page cache, on both
// sides: ours opens PIN.DBF (area 2, shared) and PIN.VEZ as fast find does and
// searches; FTS5 opens its database and searches. The open is timed with the
// search on both sides (the engine keeps the signatures in memory from its open).
void coldRuns(runtime::Session& s, const std::string& dir, bool withFts, Verdict& v) {
  fulltext::LexiEngine& e = fulltext::lexiEngine(s);
  const char* queries[] = {"SMITH", "SMITH JOHN", "555", "JOHN 3011"};
  std::printf("== cold: each first run after the files are dropped from the page cache ==\n");
  std::printf("%-12s %-6s %9s %8s %9s %8s %8s\n", "query", "form", "lexi ms", "hits", "fts5 ms", "hits",
              "vs fts5");
  auto drop = [&] {
    for (const char* f : {"/PIN.DBF", "/PIN.VEZ", "/PIN.VZT", "/PIN.VZG", "/fts.db"})
      dropFromCache(dir + f);
  };
  for (const char* q : queries)
    for (int limit : {200, 0}) {
      drop();
      auto t0 = Clock::now();
      if (!runtime::DBSELECTAR(s, 2) || !runtime::DBUSEAREA(s, false, "", "C:\\PIN", "", true))
        std::exit(2);
      const int h = e.open(dir + "/PIN.VEZ", 32, false);
      if (h < 0) std::exit(1);
      Timed a = lexiSearch(s, h, q, limit);
      a.ms = msSince(t0);
      e.close(h);
      runtime::DBCLOSEALL(s);
      Timed b{0, a.hits};
      if (withFts) {
        drop();
        t0 = Clock::now();
        sqlite3* db = openFts(dir + "/fts.db");
        b = ftsSearch(db, q, limit);
        b.ms = msSince(t0);
        sqlite3_close(db);
      }
      std::printf("%-12s %-6s %9.2f %8ld %9.2f %8ld %8.3f\n", q, limit ? "200" : "all", a.ms, a.hits,
                  b.ms, b.hits, withFts ? a.ms / b.ms : 0.0);
      v.sameHits &= !withFts || a.hits == b.hits;
      if (limit) v.cold200Faster &= withFts && a.ms <= b.ms;
      v.coldFaster &= withFts && a.ms < b.ms;
    }
  std::printf("cold: the first 200 hits no slower than FTS5 on every query: %s\n",
              !withFts          ? "(not measured)"
              : v.cold200Faster ? "yes"
                                : "NO");
  std::printf("cold: faster than FTS5 on every query and form: %s\n\n", !withFts       ? "(not measured)"
                                                                        : v.coldFaster ? "yes"
                                                                                       : "NO");
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t n = argc > 1 ? std::size_t(std::atol(argv[1])) : 1000000;
  const bool withFts = !(argc > 2 && std::string(argv[2]) == "--no-fts5");
  char tmpl[] = "/tmp/bench-fulltext-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  const std::string vez = dir + "/PIN.VEZ";

  runtime::Session s;
  s.setErrorHandler([](runtime::Session&, const runtime::ErrorDescription& err) {
    std::fprintf(stderr, "error: %s %s\n", err.operation.c_str(), err.description.c_str());
    return runtime::ErrorAction::Break;
  });
  if (!s.files().mapDrive('C', dir).ok()) return 2;
  s.memvars().declarePublic("D_DBLOC") = runtime::Value::str("C:\\");
  fulltext::registerFulltext();

  auto t0 = Clock::now();
  const std::vector<bench::PinHolder> holders = bench::makePinHolders(n, 4400);
  makePinTable(dir + "/PIN.DBF", holders);
  std::printf("%zu PIN holders written to PIN.DBF (%.0f MB, installation widths) in %.0f ms\n", n,
              double(std::filesystem::file_size(dir + "/PIN.DBF")) / 1e6, msSince(t0));
  std::printf("holder 1: %s\n\n", bench::indexedText(holders[0]).c_str());

  // The rebuild of start of work: PIN open shared in area 2, LEXI_INDEX with IASTRING.
  if (!runtime::DBSELECTAR(s, 2) || !runtime::DBUSEAREA(s, false, "", "C:\\PIN", "", true)) return 2;
  // Once without the kept copy of the texts (its file held, as by a station
  // searching with it: the rebuild makes the index alone), then as start of work
  // does, with it.
  double aloneBuild;
  {
    runtime::Result<runtime::File> held =
        runtime::File::create(dir + "/PIN.VZT", runtime::Share::Exclusive);
    if (!held) return 2;
    t0 = Clock::now();
    int h = fulltext::LEXI_INDEX(s, "C:\\PIN.VEZ", 32, "iastring", true);
    if (h < 0) return 1;
    fulltext::LEXI_CLOSE(s, h);
    aloneBuild = msSince(t0);
  }
  std::filesystem::remove(dir + "/PIN.VZT");
  // Then with the copy but without its trigram lists (their file held the same way).
  double copyBuild;
  {
    runtime::Result<runtime::File> held =
        runtime::File::create(dir + "/PIN.VZG", runtime::Share::Exclusive);
    if (!held) return 2;
    t0 = Clock::now();
    int h = fulltext::LEXI_INDEX(s, "C:\\PIN.VEZ", 32, "iastring", true);
    if (h < 0) return 1;
    fulltext::LEXI_CLOSE(s, h);
    copyBuild = msSince(t0);
  }
  std::filesystem::remove(dir + "/PIN.VZG");
  t0 = Clock::now();
  int h = fulltext::LEXI_INDEX(s, "C:\\PIN.VEZ", 32, "iastring", true);
  if (h < 0) return 1;
  fulltext::LEXI_CLOSE(s, h);
  const double lexiBuild = msSince(t0);
  std::printf(
      "build   PIN.VEZ alone %8.1f ms; with its kept copy of the texts (PIN.VZT, %.1f MB) "
      "%8.1f ms: the copy %.1f ms\n",
      aloneBuild, double(std::filesystem::file_size(dir + "/PIN.VZT")) / 1e6, copyBuild,
      copyBuild - aloneBuild);
  std::printf(
      "build   with the copy's trigram lists too (PIN.VZG, %.1f MB) %8.1f ms: the lists %.1f ms\n",
      double(std::filesystem::file_size(dir + "/PIN.VZG")) / 1e6, lexiBuild, lexiBuild - copyBuild);

  sqlite3* db = openFts(dir + "/fts.db");
  t0 = Clock::now();
  if (withFts) {
    check(sqlite3_exec(db, "CREATE VIRTUAL TABLE pins USING fts5(txt, tokenize='trigram'); BEGIN;",
                       nullptr, nullptr, nullptr),
          db, "create");
    sqlite3_stmt* ins;
    check(sqlite3_prepare_v2(db, "INSERT INTO pins(rowid, txt) VALUES(?1, ?2)", -1, &ins, nullptr), db,
          "prepare insert");
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
      text = bench::indexedText(holders[i]);
      sqlite3_bind_int64(ins, 1, std::int64_t(i + 1));
      sqlite3_bind_text(ins, 2, text.data(), int(text.size()), SQLITE_STATIC);
      check(sqlite3_step(ins), db, "insert");
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db, "commit");
  }
  const double ftsBuild = msSince(t0);
  std::printf(
      "build   PIN.VEZ, PIN.VZT and PIN.VZG %8.1f ms (%.1f MB)   FTS5 trigram %8.1f ms   ratio %.3f\n\n",
      lexiBuild, double(std::filesystem::file_size(vez)) / 1e6, ftsBuild, lexiBuild / ftsBuild);

  const std::size_t area = n * 16;
  double floorMs = 1e9;
  for (int i = 0; i < 5; ++i) floorMs = std::min(floorMs, floorPass(vez, area));
  std::printf("floor: one pass over the %.1f MB signature area %.2f ms (best of 5; sum %llx)\n",
              double(area) / 1e6, floorMs, static_cast<unsigned long long>(gFloorSum));

  fulltext::LexiEngine& e = fulltext::lexiEngine(s);
  h = e.open(vez, 32, false);  // as fast find opens it
  if (h < 0) return 1;
  const double memFloorMs = memoryFloor(vez, area);
  std::printf("floor in memory: the same fold over the signatures already read %.2f ms (best of 5)\n",
              memFloorMs);
  const double scanMs = engineScan(e, h);
  std::printf("engine scan / floor: %.2f; engine scan / floor in memory: %.2f (sum %llx)\n\n",
              scanMs / floorMs, scanMs / memFloorMs, static_cast<unsigned long long>(gFloorSum));
  std::printf("== the files as just written ==\n");
  const Verdict written = runQueries(s, h, db, withFts, floorMs);

  // As after a restart: everything closed, on disk, out of the page cache; each
  // query's cold run first, then the warm runs on the files read back.
  e.close(h);
  runtime::DBCLOSEALL(s);
  sqlite3_close(db);
  Verdict cold;
  coldRuns(s, dir, withFts, cold);
  for (const char* f : {"/PIN.DBF", "/PIN.VEZ", "/PIN.VZT", "/PIN.VZG", "/fts.db"})
    dropFromCache(dir + f);
  if (!runtime::DBSELECTAR(s, 2) || !runtime::DBUSEAREA(s, false, "", "C:\\PIN", "", true)) return 2;
  h = e.open(vez, 32, false);
  if (h < 0) return 1;
  db = openFts(dir + "/fts.db");
  std::printf("== the files read back from disk ==\n");
  const Verdict reread = runQueries(s, h, db, withFts, floorMs);

  e.close(h);
  runtime::DBCLOSEALL(s);
  sqlite3_close(db);
  std::filesystem::remove_all(dir);
  std::printf(
      "goal (faster than FTS5 everywhere, all hits within 3x the floor): "
      "as written %s, read back %s\n",
      written.allFaster && written.allNearFloor ? "met" : "NOT met",
      reread.allFaster && reread.allNearFloor ? "met" : "NOT met");
  std::printf("goal (cold, the first 200 hits no slower than FTS5 on every query): %s\n",
              !withFts             ? "(not measured)"
              : cold.cold200Faster ? "met"
                                   : "NOT met");
  std::printf(
      "goal (faster than FTS5 on all 16 figures: the 8 read back warm and the 8 cold; "
      "555's all hits within 3x the floor; the same hits everywhere): %s\n",
      !withFts ? "(not measured)"
      : reread.allFaster && cold.coldFaster && reread.near555 && written.sameHits && reread.sameHits &&
              cold.sameHits
          ? "met"
          : "NOT met");
  return 0;
}
