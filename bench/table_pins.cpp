// The table layer on a PIN table of 1,000,000 records against SQLite on the same rows.
//
// Builds PINBENCH.DBF (PIN-like records), indexes on PIN, LNAME and
// DESCEND(PIN+DTOS(ENDDATE)), then times random seeks and ordered skips (exclusive
// and shared opens); loads the same rows into SQLite, times CREATE INDEX, indexed
// lookups and ordered scans; prints both sets and the ratios (ours / SQLite, so
// below 1 means we are faster).
//
// Beside the plain builds it times the build the desk runs: CINDEX, with its window
// and the progress hook in the key, on the four PIN indexes of the installation
// (PIN, CUSTOMER, FNAME, LNAME), each against the plain build of the same key on the
// table open shared as the desk opens it; and numeric and date keys against text
// keys of the same width and the same bytes (CUSTNO holds CUSTOMER as six digits,
// ENDTEXT holds DTOS(ENDDATE)).   bench-table-pins [records] [directory]
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "data/cindex.h"
#include "runtime/error/error.h"
#include "runtime/files/files.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/value/date.h"

using namespace virivu::runtime;
using Steady = std::chrono::steady_clock;

namespace {

double secondsSince(Steady::time_point t) {
  return std::chrono::duration<double>(Steady::now() - t).count();
}

struct Row {
  std::string pin, lname, fname;
  std::int32_t enddate;
  int customer;
};

const char* kLast[] = {"SMITH",    "JOHNSON", "WILLIAMS",  "BROWN",  "JONES",    "MILLER",
                       "DAVIS",    "GARCIA",  "RODRIGUEZ", "WILSON", "MARTINEZ", "ANDERSON",
                       "TAYLOR",   "THOMAS",  "HERNANDEZ", "MOORE",  "MARTIN",   "JACKSON",
                       "THOMPSON", "WHITE",   "LOPEZ",     "LEE",    "GONZALEZ"};

std::vector<Row> makeRows(std::size_t n) {
  std::mt19937 rng(2026);
  std::vector<Row> rows(n);
  char buf[32];
  for (std::size_t i = 0; i < n; ++i) {
    Row& r = rows[i];
    // type digit, month, year, six-digit running number: unique by construction
    std::snprintf(buf, sizeof buf, "%u%02u%02u%06zu", static_cast<unsigned>(1 + rng() % 3),
                  static_cast<unsigned>(1 + rng() % 12), static_cast<unsigned>(rng() % 100),
                  i % 1000000);
    r.pin = buf;
    if (i >= 1000000) r.pin[0] = '9';
    r.lname = std::string(kLast[rng() % 23]) + std::to_string(rng() % 1000);
    r.fname = "F" + std::to_string(rng() % 5000);
    r.enddate = julianFromYmd(2020, 1, 1) + static_cast<std::int32_t>(rng() % 3000);
    r.customer = static_cast<int>(rng() % 100000);
  }
  return rows;
}

struct Figures {
  double load = 0, index[3] = {}, seekPin = 0, seekPinShared = 0, seekName = 0, skipPin = 0,
         skipDesc = 0;
  double skipPinShared = 0;
  // PIN, CUSTOMER, FNAME, LNAME: plain (shared open), with CINDEX's progress display
  double desk[4] = {}, deskHooked[4] = {};
  // CUSTOMER (N 6), CUSTNO (C 6), ENDDATE (D 8), ENDTEXT (C 8), exclusive
  double widths[4] = {};
};

void report(const char* what, double ours, double theirs, const char* unit) {
  std::printf("  %-38s %12.3f %12.3f %s   ratio %.2f\n", what, ours, theirs, unit,
              theirs > 0 ? ours / theirs : 0.0);
}

// The three indexes timed against SQLite, the keys of four widths, the desk's four
// PIN indexes, and the table by its DOS name.
const char* const kKeys[3] = {"PIN", "LNAME", "DESCEND(PIN+DTOS(ENDDATE))"};
const char* const kFiles[3] = {"C:\\PINB", "C:\\PINBLNAM", "C:\\PINBHIST"};
const char* const kWidthKeys[4] = {"CUSTOMER", "CUSTNO", "ENDDATE", "ENDTEXT"};
const char* const kDeskKeys[4] = {"PIN", "CUSTOMER", "FNAME", "LNAME"};
const char* const kDosTable = "C:\\PINBENCH";

// PINBENCH.DBF written from the rows; secs is the time it took.
bool writeTable(const std::string& table, const std::vector<Row>& rows, double& secs) {
  std::vector<FieldDef> fields{{"PIN", 'C', 11},      {"CUSTOMER", 'N', 6}, {"FNAME", 'C', 15},
                               {"LNAME", 'C', 20},    {"COMPANY", 'C', 30}, {"PHONE1", 'C', 20},
                               {"STARTDATE", 'D', 8}, {"ENDDATE", 'D', 8},  {"CALLS", 'N', 6},
                               {"CUSTNO", 'C', 6},    {"ENDTEXT", 'C', 8}};
  auto t0 = Steady::now();
  if (!DbfFile::create(table, fields, julianFromYmd(2026, 12, 22)).ok()) return false;
  auto f = DbfFile::open(table, OpenMode{false, false});
  if (!f.ok()) return false;
  const auto& fd = (*f)->fields();
  std::string rec(static_cast<std::size_t>((*f)->recLen()), ' ');
  std::string text;
  (*f)->beginBulk();
  for (const Row& r : rows) {
    rec.assign(rec.size(), ' ');
    (void)encodeField(fd[0], Value::str(r.pin), rec.data());
    (void)encodeField(fd[1], Value::num(r.customer), rec.data());
    (void)encodeField(fd[2], Value::str(r.fname), rec.data());
    (void)encodeField(fd[3], Value::str(r.lname), rec.data());
    (void)encodeField(fd[4], Value::str("ACME SUPPORT CORP"), rec.data());
    (void)encodeField(fd[5], Value::str("555-123-4567"), rec.data());
    (void)encodeField(fd[6], Value::date(r.enddate - 365), rec.data());
    (void)encodeField(fd[7], Value::date(r.enddate), rec.data());
    (void)encodeField(fd[8], Value::num(3), rec.data());
    char custno[8];
    std::snprintf(custno, sizeof custno, "%06d", r.customer);
    (void)encodeField(fd[9], Value::str(custno), rec.data());
    dateToDtos(text, r.enddate);
    (void)encodeField(fd[10], Value::str(text), rec.data());
    if (!(*f)->append(rec.data(), false).ok()) return false;
  }
  (void)(*f)->close(julianFromYmd(2026, 12, 22));
  secs = secondsSince(t0);
  return true;
}

// Our index builds: the three keys, the four widths, the desk's four (plain and CINDEX).
bool buildIndexes(Session& s, const std::string& dir, Figures& ours) {
  // Tables and indexes by their DOS names on drive C, as the desk names them.
  if (!s.files().mapDrive('C', dir).ok()) return false;
  if (!DBUSEAREA(s, false, "", kDosTable, "", false)) return false;
  for (int i = 0; i < 3; ++i) {
    auto t0 = Steady::now();
    if (!DBCREATEIN(s, kFiles[i], kKeys[i])) return false;
    ours.index[i] = secondsSince(t0);
  }
  for (int i = 0; i < 4; ++i) {
    auto t0 = Steady::now();
    if (!DBCREATEIN(s, "C:\\PINBW" + std::to_string(i), kWidthKeys[i])) return false;
    ours.widths[i] = secondsSince(t0);
  }
  // The desk's four PIN indexes: plain on the table open shared (the rebuild without
  // the progress display), then through CINDEX with it, alternating key by key.
  virivu::data::registerIndexHooks();
  // Best of five each, alternating, so that the two are compared without the
  // machine's drift (other work on the machine moves single builds by 10-20%); the
  // two take turns to go first, so that neither always meets the disk cache and the
  // writeback the other left.
  for (int i = 0; i < 4; ++i) {
    ours.desk[i] = ours.deskHooked[i] = 1e9;
    auto plain = [&]() -> bool {
      DBCLOSEALL(s);
      if (!DBUSEAREA(s, false, "", kDosTable, "", true)) return false;
      auto t0 = Steady::now();
      if (!DBCREATEIN(s, "C:\\PINBD" + std::to_string(i), kDeskKeys[i])) return false;
      ours.desk[i] = std::min(ours.desk[i], secondsSince(t0));
      return true;
    };
    auto withProgress = [&]() -> bool {
      DBCLOSEALL(s);
      auto t0 = Steady::now();
      if (!virivu::data::CINDEX(s, kDosTable, "C:\\PINBC" + std::to_string(i), kDeskKeys[i]))
        return false;
      ours.deskHooked[i] = std::min(ours.deskHooked[i], secondsSince(t0));
      return true;
    };
    for (int round = 0; round < 5; ++round) {
      bool ok = round % 2 == 0 ? plain() && withProgress() : withProgress() && plain();
      if (!ok) return false;
    }
  }
  return true;
}

// Our seeks and ordered skips, on the table open shared and exclusive.
void timeSeeksAndSkips(Session& s, const std::vector<Row>& rows, const std::vector<std::size_t>& probes,
                       std::size_t n, Figures& ours) {
  auto timeSeeks = [&](bool shared, double& pinSecs, double* nameSecs) {
    DBCLOSEALL(s);
    if (!DBUSEAREA(s, false, "", kDosTable, "", shared)) std::exit(2);
    for (int i = 0; i < 3; ++i) DBSETINDEX(s, kFiles[i]);
    WorkArea& a = s.areas().current();
    std::size_t hits = 0;
    auto t0 = Steady::now();
    for (std::size_t p : probes) hits += DBSEEK(s, Value::str(rows[p].pin)) && a.recno() == p + 1;
    pinSecs = secondsSince(t0);
    if (hits != probes.size())
      std::fprintf(stderr, "PIN seeks: %zu of %zu found\n", hits, probes.size());
    if (nameSecs) {
      DBSETORDER(s, 2);
      hits = 0;
      t0 = Steady::now();
      for (std::size_t p : probes) hits += DBSEEK(s, Value::str(rows[p].lname));
      *nameSecs = secondsSince(t0);
      if (hits != probes.size())
        std::fprintf(stderr, "LNAME seeks: %zu of %zu found\n", hits, probes.size());
    }
  };
  timeSeeks(true, ours.seekPinShared, nullptr);
  auto timeSkip = [&](int order, double& secs) {
    DBSETORDER(s, order);
    WorkArea& a = s.areas().current();
    std::size_t count = 0;
    auto t0 = Steady::now();
    for (DBGOTOP(s); !a.eof(); DBSKIP(s)) ++count;
    secs = secondsSince(t0);
    if (count != n) std::fprintf(stderr, "skip order %d: %zu of %zu records\n", order, count, n);
  };
  timeSkip(1, ours.skipPinShared);
  timeSeeks(false, ours.seekPin, &ours.seekName);
  timeSkip(1, ours.skipPin);
  timeSkip(3, ours.skipDesc);
  DBCLOSEALL(s);
}

// SQLite on the same rows: the load, the same indexes, lookups and ordered scans; more
// holds its CUSTOMER, FNAME and ENDDATE index builds.
bool sqliteFigures(const std::string& dir, const std::vector<Row>& rows,
                   const std::vector<std::size_t>& probes, std::size_t n, Figures& lite,
                   double (&more)[3]) {
  std::string dbPath = dir + "/pinbench.sqlite";
  std::filesystem::remove(dbPath);
  sqlite3* db = nullptr;
  if (sqlite3_open(dbPath.c_str(), &db) != SQLITE_OK) return false;
  // A page cache as large as ours (32 MB per index), journal and syncs off: SQLite at its fastest.
  sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-131072;",
               nullptr, nullptr, nullptr);
  sqlite3_exec(db,
               "CREATE TABLE pin (pin TEXT, customer INTEGER, fname TEXT, lname TEXT, company TEXT,"
               " phone1 TEXT, startdate TEXT, enddate TEXT, calls INTEGER)",
               nullptr, nullptr, nullptr);
  {
    auto t0 = Steady::now();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO pin VALUES (?,?,?,?,?,?,?,?,?)", -1, &ins, nullptr);
    std::string d1, d2;
    for (const Row& r : rows) {
      dateToDtos(d1, r.enddate - 365);
      dateToDtos(d2, r.enddate);
      sqlite3_bind_text(ins, 1, r.pin.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_int(ins, 2, r.customer);
      sqlite3_bind_text(ins, 3, r.fname.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(ins, 4, r.lname.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(ins, 5, "ACME SUPPORT CORP", -1, SQLITE_STATIC);
      sqlite3_bind_text(ins, 6, "555-123-4567", -1, SQLITE_STATIC);
      sqlite3_bind_text(ins, 7, d1.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 8, d2.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(ins, 9, 3);
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    lite.load = secondsSince(t0);
  }
  const char* creates[3] = {"CREATE INDEX ipin ON pin(pin)", "CREATE INDEX ilname ON pin(lname)",
                            "CREATE INDEX ihist ON pin(pin DESC, enddate DESC)"};
  for (int i = 0; i < 3; ++i) {
    auto t0 = Steady::now();
    if (sqlite3_exec(db, creates[i], nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    lite.index[i] = secondsSince(t0);
  }
  // The rest of the desk's four (PIN and LNAME are above) and the date key.
  const char* moreCreates[3] = {"CREATE INDEX icust ON pin(customer)",
                                "CREATE INDEX ifname ON pin(fname)",
                                "CREATE INDEX iend ON pin(enddate)"};
  for (int i = 0; i < 3; ++i) {
    auto t0 = Steady::now();
    if (sqlite3_exec(db, moreCreates[i], nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    more[i] = secondsSince(t0);
  }
  auto timeLookups = [&](const char* sql, bool byPin, double& secs) {
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &q, nullptr);
    std::size_t hits = 0;
    auto t0 = Steady::now();
    for (std::size_t p : probes) {
      const std::string& k = byPin ? rows[p].pin : rows[p].lname;
      sqlite3_bind_text(q, 1, k.c_str(), static_cast<int>(k.size()), SQLITE_STATIC);
      if (sqlite3_step(q) == SQLITE_ROW) ++hits;
      sqlite3_reset(q);
    }
    secs = secondsSince(t0);
    sqlite3_finalize(q);
    if (hits != probes.size()) std::fprintf(stderr, "sqlite lookups: %zu of %zu\n", hits, probes.size());
  };
  timeLookups("SELECT * FROM pin WHERE pin = ?1", true, lite.seekPin);
  timeLookups("SELECT * FROM pin WHERE lname >= ?1 ORDER BY lname LIMIT 1", false, lite.seekName);
  auto timeScan = [&](const char* sql, double& secs) {
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &q, nullptr);
    std::size_t count = 0;
    auto t0 = Steady::now();
    while (sqlite3_step(q) == SQLITE_ROW) ++count;
    secs = secondsSince(t0);
    sqlite3_finalize(q);
    if (count != n) std::fprintf(stderr, "sqlite scan: %zu of %zu\n", count, n);
  };
  timeScan("SELECT * FROM pin ORDER BY pin", lite.skipPin);
  timeScan("SELECT * FROM pin ORDER BY pin DESC, enddate DESC", lite.skipDesc);
  sqlite3_close(db);
  return true;
}

void printFigures(std::size_t n, std::size_t seeks, const std::string& dir, const Figures& ours,
                  const Figures& lite, const double (&more)[3]) {
  const double liteDesk[4] = {lite.index[0], more[0], more[1], lite.index[1]};
  std::printf("PIN table, %zu records, %zu random lookups (directory %s)\n", n, seeks, dir.c_str());
  std::printf("  %-38s %12s %12s\n", "", "virivu", "sqlite");
  report("load the rows", ours.load, lite.load, "s");
  report("index PIN", ours.index[0], lite.index[0], "s");
  report("index LNAME", ours.index[1], lite.index[1], "s");
  report("index DESCEND(PIN+DTOS(ENDDATE))", ours.index[2], lite.index[2], "s");
  report("index CUSTOMER (N 6)", ours.widths[0], liteDesk[1], "s");
  report("index CUSTNO (C 6, same bytes)", ours.widths[1], liteDesk[1], "s");
  report("index ENDDATE (D 8)", ours.widths[2], more[2], "s");
  report("index ENDTEXT (C 8, same bytes)", ours.widths[3], more[2], "s");
  std::printf("  numeric key / text key of its width: %.2f; date key / text key: %.2f\n",
              ours.widths[0] / ours.widths[1], ours.widths[2] / ours.widths[3]);
  std::printf("  the desk's four PIN indexes (table open shared; sqlite: CREATE INDEX)\n");
  double sumPlain = 0, sumHooked = 0, sumLite = 0, worst = 0;
  for (int i = 0; i < 4; ++i) {
    std::string what = std::string("index ") + kDeskKeys[i] + ", plain";
    report(what.c_str(), ours.desk[i], liteDesk[i], "s");
    what = std::string("index ") + kDeskKeys[i] + ", CINDEX with progress";
    report(what.c_str(), ours.deskHooked[i], liteDesk[i], "s");
    std::printf("  %-38s %12.3f\n", "   with progress / plain", ours.deskHooked[i] / ours.desk[i]);
    sumPlain += ours.desk[i];
    sumHooked += ours.deskHooked[i];
    sumLite += liteDesk[i];
    if (ours.deskHooked[i] / ours.desk[i] > worst) worst = ours.deskHooked[i] / ours.desk[i];
  }
  report("four indexes, plain", sumPlain, sumLite, "s");
  report("four indexes, CINDEX with progress", sumHooked, sumLite, "s");
  std::printf(
      "  goal: four CINDEX builds no slower than SQLite: %s; each within 1.05 of plain: %s (worst "
      "%.3f)\n",
      sumHooked <= sumLite ? "yes" : "NO", worst <= 1.05 ? "yes" : "NO", worst);
  double us = 1e6 / static_cast<double>(seeks);
  report("seek PIN, exclusive (us each)", ours.seekPin * us, lite.seekPin * us, "us");
  report("seek PIN, shared (us each)", ours.seekPinShared * us, lite.seekPin * us, "us");
  report("seek LNAME prefix (us each)", ours.seekName * us, lite.seekName * us, "us");
  double perRec = 1e9 / static_cast<double>(n);
  report("skip in PIN order (ns per record)", ours.skipPin * perRec, lite.skipPin * perRec, "ns");
  report("skip in PIN order, shared (ns/record)", ours.skipPinShared * perRec, lite.skipPin * perRec,
         "ns");
  report("skip in DESCEND order (ns per record)", ours.skipDesc * perRec, lite.skipDesc * perRec, "ns");
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t n = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  std::string dir;
  if (argc > 2) {
    dir = argv[2];
  } else {
    char tmpl[] = "/tmp/virivu-bench-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  const std::size_t kSeeks = 200000;
  std::vector<Row> rows = makeRows(n);
  std::mt19937 rng(7);
  std::vector<std::size_t> probes(kSeeks);
  for (auto& p : probes) p = rng() % n;
  Figures ours, lite;

  Session s;
  s.setErrorHandler([](Session&, const ErrorDescription& e) {
    std::fprintf(stderr, "error: %s %s (%s %s)\n", e.operation.c_str(), e.description.c_str(),
                 e.detail.c_str(), e.fileName.c_str());
    return ErrorAction::Break;
  });
  std::string table = dir + "/PINBENCH.DBF";
  if (!writeTable(table, rows, ours.load)) return 2;
  if (!buildIndexes(s, dir, ours)) return 2;
  timeSeeksAndSkips(s, rows, probes, n, ours);
  double more[3];
  if (!sqliteFigures(dir, rows, probes, n, lite, more)) return 2;
  printFigures(n, kSeeks, dir, ours, lite, more);
  if (argc <= 2) std::filesystem::remove_all(dir);
  return 0;
}
