// The supervisor's dashboard figures on a HISTORY of 1,000,000 calls, beside SQLite
// computing the same GROUP BY queries over the same rows in the same run.
//
// Builds HISTORY.DBF (the desk's call layout) with calls over three years up to a
// fixed day (weekdays busier, office hours, 12 first categories with 6 second ones
// each, 15 resolutions, 20 technicians, minutes from a skewed spread, a few closed
// the next day), and an empty INCIDENT, LOG and PIN. Then:
//  - cold: a new CallFigures reads HISTORY and answers every history chart (calls per
//    day over 90 days; per category, second category within one, resolution,
//    technician, the minutes' distribution and mean minutes per technician, each
//    over the last 90 days and over all three years);
//  - SQLite: the same rows in an in-memory table (dates as day numbers, the seconds of
//    each call worked out in advance), the same queries timed with indexes on the days
//    and as full scans; the faster of the two is compared;
//  - after 100 calls: 100 more calls are appended (as a closing station does), then
//    the refresh and every chart again are timed; SQLite inserts the same 100 rows
//    and runs its queries again.
// Every figure of ours is checked against SQLite's; a difference ends the run with 1.
//   bench-dashboard-figures [calls] [directory]
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dashboard/call_figures.h"
#include "runtime/table/dbf_file.h"
#include "runtime/table/field_codec.h"
#include "runtime/value/date.h"

using namespace virivu::runtime;
using namespace virivu::dashboard;
using Steady = std::chrono::steady_clock;

namespace {

double msSince(Steady::time_point t) {
  return std::chrono::duration<double, std::milli>(Steady::now() - t).count();
}

const std::vector<FieldDef> kCallFields{
    {"REFERENCE", 'N', 8},  {"PIN", 'C', 11},      {"CUSTOMER", 'N', 6},    {"PHONE", 'C', 20},
    {"DATE", 'D', 8},       {"TIME", 'C', 8},      {"TECHNICIAN", 'C', 30}, {"CATEGORY1", 'C', 30},
    {"CATEGORY2", 'C', 30}, {"COMMENTS", 'C', 80}, {"RESOLUTION", 'C', 30}, {"OPEN", 'L', 1},
    {"ENDDATE", 'D', 8},    {"ENDTIME", 'C', 8},   {"CLOSEDBY", 'C', 30},   {"NOTES", 'M', 10}};

struct Call {
  int reference;
  std::int32_t date, endDate;
  int start, end;  // seconds of the day
  int cat1, cat2, resolution, technician;
};

const char* kCat1[] = {"PRINTING", "NETWORK", "E-MAIL",    "INSTALLATION", "ACCOUNTS", "HARDWARE",
                       "SOFTWARE", "BACKUPS", "PASSWORDS", "TELEPHONES",   "LICENCES", "TRAINING"};
const char* kCat2[] = {"QUESTION", "FAULT", "ERROR MESSAGE", "SLOW", "HOW TO", "OTHER"};

std::string name(const char* base, int i) { return std::string(base) + " " + std::to_string(i + 1); }

Call makeCall(std::mt19937& g, int ref, std::int32_t first, int days) {
  Call c{};
  c.reference = ref;
  for (;;) {  // weekdays three times as busy as weekends
    c.date = first + static_cast<std::int32_t>(g() % static_cast<unsigned>(days));
    int dow = dayOfWeek(c.date);
    if (dow != 1 && dow != 7) break;
    if (g() % 3 == 0) break;
  }
  c.start = 8 * 3600 + static_cast<int>(g() % (10 * 3600));
  // Minutes: most calls short, some long (a skewed spread), up to about 6 hours.
  double u = std::uniform_real_distribution<double>(0, 1)(g);
  int secs = 60 + static_cast<int>(u * u * u * 6 * 3600);
  c.end = c.start + secs;
  c.endDate = c.date;
  if (c.end >= 86400) {
    c.end -= 86400;
    c.endDate += 1;
  }
  c.cat1 = static_cast<int>(std::min<unsigned>(g() % 12, g() % 12));  // some categories more common
  c.cat2 = static_cast<int>(g() % 6);
  c.resolution = static_cast<int>(g() % 15);
  c.technician = static_cast<int>(g() % 20);
  return c;
}

std::string timeText(int s) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
  return b;
}

void encodeCall(const std::vector<FieldDef>& fd, const Call& c, std::string& rec) {
  rec.assign(rec.size(), ' ');
  (void)encodeField(fd[0], Value::num(c.reference), rec.data());
  (void)encodeField(fd[1], Value::str("31226" + std::to_string(100000 + c.reference % 900000)),
                    rec.data());
  (void)encodeField(fd[4], Value::date(c.date), rec.data());
  (void)encodeField(fd[5], Value::str(timeText(c.start)), rec.data());
  (void)encodeField(fd[6], Value::str(name("TECHNICIAN", c.technician)), rec.data());
  (void)encodeField(fd[7], Value::str(kCat1[c.cat1]), rec.data());
  (void)encodeField(fd[8], Value::str(kCat2[c.cat2]), rec.data());
  (void)encodeField(fd[9], Value::str("Caller could not print to the office printer"), rec.data());
  (void)encodeField(fd[10], Value::str(name("RESOLUTION", c.resolution)), rec.data());
  (void)encodeField(fd[11], Value::logical(false), rec.data());
  (void)encodeField(fd[12], Value::date(c.endDate), rec.data());
  (void)encodeField(fd[13], Value::str(timeText(c.end)), rec.data());
  (void)encodeField(fd[14], Value::str(name("TECHNICIAN", c.technician)), rec.data());
}

// --- SQLite ---

void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(2);
  }
}

void exec(sqlite3* db, const char* sql) {
  check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql);
}

void insertCalls(sqlite3* db, const std::vector<Call>& calls, std::size_t from) {
  sqlite3_stmt* st;
  check(sqlite3_prepare_v2(db, "INSERT INTO history VALUES (?,?,?,?,?,?,?,?)", -1, &st, nullptr), db,
        "prepare");
  exec(db, "BEGIN");
  for (std::size_t i = from; i < calls.size(); ++i) {
    const Call& c = calls[i];
    std::string t = name("TECHNICIAN", c.technician), r = name("RESOLUTION", c.resolution);
    sqlite3_bind_int(st, 1, c.reference);
    sqlite3_bind_int(st, 2, c.date);
    sqlite3_bind_int(st, 3, c.endDate);
    sqlite3_bind_int(st, 4, (c.endDate - c.date) * 86400 + c.end - c.start);
    sqlite3_bind_text(st, 5, kCat1[c.cat1], -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 6, kCat2[c.cat2], -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 7, r.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 8, t.c_str(), -1, SQLITE_TRANSIENT);
    check(sqlite3_step(st), db, "insert");
    sqlite3_reset(st);
  }
  exec(db, "COMMIT");
  sqlite3_finalize(st);
}

// label -> the figure's numbers, as both sides give them.
using Answer = std::map<std::string, std::vector<double>>;

Answer query(sqlite3* db, const std::string& sql, std::int32_t from, std::int32_t to,
             const char* cat = nullptr) {
  sqlite3_stmt* st;
  check(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), db, sql.c_str());
  sqlite3_bind_int(st, 1, from);
  sqlite3_bind_int(st, 2, to);
  if (cat) sqlite3_bind_text(st, 3, cat, -1, SQLITE_STATIC);
  Answer a;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    std::string k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    std::vector<double>& v = a[k];
    for (int i = 1; i < sqlite3_column_count(st); ++i) v.push_back(sqlite3_column_double(st, i));
  }
  check(rc, db, "step");
  sqlite3_finalize(st);
  return a;
}

std::string bucketSql() {
  std::string s = "CASE";
  for (int b = kMinuteBuckets - 1; b >= 1; --b)
    s += " WHEN secs >= " + std::to_string(kMinuteBounds[b] * 60) + " THEN " + std::to_string(b);
  return s + " ELSE 0 END";
}

struct Job {
  std::string chart;
  bool all;  // the three years, else the last 90 days
};

std::vector<Job> jobs() {
  std::vector<Job> j;
  for (bool all : {false, true})
    for (const char* c : {"categories", "subcategories", "resolutions", "technicians", "minutes",
                          "minutes-per-technician"})
      j.push_back({c, all});
  j.push_back({"calls-per-day", false});
  return j;
}

Answer sqliteAnswer(sqlite3* db, const Job& j, std::int32_t from, std::int32_t to) {
  const char* w = " FROM history WHERE date BETWEEN ?1 AND ?2";
  if (j.chart == "calls-per-day") {
    // taken per day and closed per day, joined on the day
    Answer taken = query(db, std::string("SELECT date, count(*)") + w + " GROUP BY date", from, to);
    Answer closed = query(
        db, "SELECT enddate, count(*) FROM history WHERE enddate BETWEEN ?1 AND ?2 GROUP BY enddate",
        from, to);
    Answer a;
    for (std::int32_t d = from; d <= to; ++d) {
      std::string k = std::to_string(d);
      a[k] = {taken.count(k) ? taken[k][0] : 0, closed.count(k) ? closed[k][0] : 0, 0};
    }
    return a;
  }
  if (j.chart == "categories")
    return query(db, std::string("SELECT category1, count(*)") + w + " GROUP BY category1", from, to);
  if (j.chart == "subcategories")
    return query(
        db, std::string("SELECT category2, count(*)") + w + " AND category1 = ?3 GROUP BY category2",
        from, to, kCat1[0]);
  if (j.chart == "resolutions")
    return query(db, std::string("SELECT resolution, count(*)") + w + " GROUP BY resolution", from, to);
  if (j.chart == "technicians")
    return query(db, std::string("SELECT technician, count(*)") + w + " GROUP BY technician", from, to);
  if (j.chart == "minutes")
    return query(db, "SELECT " + bucketSql() + " AS b, count(*)" + w + " AND secs >= 0 GROUP BY b", from,
                 to);
  return query(db,
               std::string("SELECT technician, round(avg(secs) / 60.0, 1), count(*)") + w +
                   " AND secs >= 0 GROUP BY technician",
               from, to);
}

Answer ourAnswer(const CallFigures& cf, const Job& j, const Query& q) {
  Figure f;
  cf.figure(j.chart, q, f);
  Answer a;
  for (std::size_t i = 0; i < f.labels.size(); ++i) {
    std::string k = f.labels[i];
    if (j.chart == "calls-per-day") {
      int y, m, d;
      std::sscanf(k.c_str(), "%d-%d-%d", &y, &m, &d);
      k = std::to_string(julianFromYmd(y, m, d));
    }
    if (j.chart == "minutes") {
      if (f.values[0][i] == 0) continue;
      k = std::to_string(i);
    }
    std::vector<double>& v = a[k];
    for (const auto& s : f.values)
      v.push_back(j.chart == "minutes-per-technician" && &s == &f.values[0] ? std::round(s[i] * 10) / 10
                                                                            : s[i]);
  }
  return a;
}

// The tables: HISTORY.DBF of the calls, and the other call tables the figures open, empty.
bool writeTables(const std::string& dir, const std::string& history, const std::vector<Call>& calls,
                 std::int32_t today) {
  const std::size_t n = calls.size();
  auto t0 = Steady::now();
  if (!DbfFile::create(history, kCallFields, today).ok()) return false;
  for (const char* other : {"INCIDENT.DBF"})
    if (!DbfFile::create(dir + "/" + other, kCallFields, today).ok()) return false;
  if (!DbfFile::create(dir + "/LOG.DBF",
                       {{"PIN", 'C', 11}, {"DATE", 'D', 8}, {"TIME", 'C', 8}, {"CLOSED", 'L', 1}}, today)
           .ok() ||
      !DbfFile::create(dir + "/PIN.DBF",
                       {{"PIN", 'C', 11}, {"CALLS", 'N', 6}, {"CALLIMIT", 'N', 6}, {"ENDDATE", 'D', 8}},
                       today)
           .ok())
    return false;
  {
    auto f = DbfFile::open(history, OpenMode{false, false});
    if (!f.ok()) return false;
    std::string rec(static_cast<std::size_t>((*f)->recLen()), ' ');
    BulkAppends bulk(**f);
    for (const Call& c : calls) {
      encodeCall((*f)->fields(), c, rec);
      if (!(*f)->append(rec.data(), false).ok()) return false;
    }
    if (!bulk.end().ok() || !(*f)->close(today).ok()) return false;
  }
  std::printf("HISTORY.DBF: %zu calls written in %.0f ms (%.0f MB)\n", n, msSince(t0),
              double(std::filesystem::file_size(history)) / 1e6);
  return true;
}

// The calls from `from` on appended to the history as a station closing them would:
// the table open shared, one append and its lock at a time.
bool appendShared(const std::string& history, const std::vector<Call>& calls, std::size_t from,
                  std::int32_t today) {
  auto f = DbfFile::open(history, OpenMode{true, false});
  if (!f.ok()) return false;
  std::string rec(static_cast<std::size_t>((*f)->recLen()), ' ');
  for (std::size_t i = from; i < calls.size(); ++i) {
    encodeCall((*f)->fields(), calls[i], rec);
    auto r = (*f)->append(rec.data(), true);
    if (!r.ok()) return false;
    (void)(*f)->unlockAll();
  }
  (void)(*f)->close(today);
  return true;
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
  const std::int32_t today = julianFromYmd(2026, 12, 22);
  const int kDays = 3 * 365;
  std::mt19937 g(2027);
  std::vector<Call> calls;
  calls.reserve(n + 100);
  for (std::size_t i = 0; i < n; ++i)
    calls.push_back(makeCall(g, static_cast<int>(i + 1), today - kDays + 1, kDays));

  std::string history = dir + "/HISTORY.DBF";
  if (!writeTables(dir, history, calls, today)) return 2;

  sqlite3* db;
  check(sqlite3_open(":memory:", &db), db, "open");
  auto t0 = Steady::now();
  exec(db,
       "CREATE TABLE history (reference INTEGER, date INTEGER, enddate INTEGER, secs INTEGER, "
       "category1 TEXT, category2 TEXT, resolution TEXT, technician TEXT)");
  insertCalls(db, calls, 0);
  exec(db, "CREATE INDEX history_date ON history(date)");
  exec(db, "CREATE INDEX history_enddate ON history(enddate)");
  std::printf("SQLite: the same rows loaded and indexed in %.0f ms (not counted below)\n\n",
              msSince(t0));

  auto locate = [&](std::string_view file) { return dir + "/" + std::string(file); };
  Query q;
  q.today = today;
  q.category = kCat1[0];
  auto queryFor = [&](const Job& j) {
    Query r = q;
    r.to = today;
    r.from = j.all ? today - kDays + 1 : today - 89;
    return r;
  };
  std::vector<Job> js = jobs();
  int mismatches = 0;
  auto compare = [&](const Job& j, const Answer& ours, const Answer& theirs) {
    if (ours == theirs) return;
    ++mismatches;
    std::fprintf(stderr, "MISMATCH %s (%s): ours %zu rows, SQLite %zu rows\n", j.chart.c_str(),
                 j.all ? "three years" : "90 days", ours.size(), theirs.size());
  };

  // Cold: a new reader, the whole history, every chart.
  CallFigures cf(locate);
  std::vector<Answer> ourAnswers;
  t0 = Steady::now();
  cf.refresh(0);
  double coldRead = msSince(t0);
  for (const Job& j : js) ourAnswers.push_back(ourAnswer(cf, j, queryFor(j)));
  double cold = msSince(t0);
  if (cf.historyRecords() != static_cast<long>(n) || !cf.lastError().empty()) {
    std::fprintf(stderr, "read %ld of %zu records: %s\n", cf.historyRecords(), n,
                 cf.lastError().c_str());
    return 1;
  }

  std::vector<Answer> liteAnswers;
  t0 = Steady::now();
  for (const Job& j : js) liteAnswers.push_back(sqliteAnswer(db, j, queryFor(j).from, queryFor(j).to));
  double lite = msSince(t0);
  for (std::size_t i = 0; i < js.size(); ++i) compare(js[i], ourAnswers[i], liteAnswers[i]);
  // The same queries as full scans (the planner may choose the index badly for a long
  // range): SQLite at the better of the two is the one compared, and keeps that form
  // for the updates.
  double liteIndexed = lite;
  exec(db, "DROP INDEX history_date");
  exec(db, "DROP INDEX history_enddate");
  t0 = Steady::now();
  for (const Job& j : js) (void)sqliteAnswer(db, j, queryFor(j).from, queryFor(j).to);
  double liteScan = msSince(t0);
  std::printf("SQLite cold queries: %.1f ms with indexes on the days, %.1f ms as full scans\n\n",
              liteIndexed, liteScan);
  lite = std::min(liteIndexed, liteScan);
  if (liteIndexed < liteScan) {
    exec(db, "CREATE INDEX history_date ON history(date)");
    exec(db, "CREATE INDEX history_enddate ON history(enddate)");
  }

  // 100 more calls, appended as a station closing them would (shared, one by one),
  // five times over; the middle of the five times is reported.
  std::vector<double> upds, updReads, liteUpds, liteInserts;
  RefreshStats rs;
  for (int round = 0; round < 5; ++round) {
    std::size_t before = calls.size();
    for (int i = 0; i < 100; ++i)
      calls.push_back(makeCall(g, static_cast<int>(before + 1 + i), today - 2, 3));
    if (!appendShared(history, calls, before, today)) return 2;
    ourAnswers.clear();
    t0 = Steady::now();
    rs = cf.refresh(1 + round);
    updReads.push_back(msSince(t0));
    for (const Job& j : js) ourAnswers.push_back(ourAnswer(cf, j, queryFor(j)));
    upds.push_back(msSince(t0));

    liteAnswers.clear();
    t0 = Steady::now();
    insertCalls(db, calls, before);
    liteInserts.push_back(msSince(t0));
    for (const Job& j : js) liteAnswers.push_back(sqliteAnswer(db, j, queryFor(j).from, queryFor(j).to));
    liteUpds.push_back(msSince(t0));
    for (std::size_t i = 0; i < js.size(); ++i) compare(js[i], ourAnswers[i], liteAnswers[i]);
  }
  auto mid = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  double upd = mid(upds), updRead = mid(updReads), liteUpd = mid(liteUpds),
         liteInsert = mid(liteInserts);

  std::printf("%zu charts (history figures over 90 days and over three years)\n", js.size());
  std::printf("  %-44s %10s %10s %8s\n", "", "ours ms", "SQLite ms", "ratio");
  std::printf("  %-44s %10.1f %10.1f %8.2f\n", "cold: read the history + every chart", cold, lite,
              cold / lite);
  std::printf("  %-44s %10.1f\n", "  of which reading the history", coldRead);
  std::printf("  %-44s %10.2f %10.1f %8.3f\n", "after 100 calls: refresh + every chart", upd, liteUpd,
              upd / liteUpd);
  std::printf("  %-44s %10.2f %10.2f\n", "  of which the refresh (SQLite: the inserts)", updRead,
              liteInsert);
  std::printf("  refresh after 100 calls: %ld records parsed, %ld re-checked against their hashes\n",
              rs.readRecords, rs.checkedRecords);
  std::printf("figures %s SQLite's\n", mismatches ? "DIFFER from" : "agree with");
  sqlite3_close(db);
  if (argc <= 2) std::filesystem::remove_all(dir);
  return mismatches ? 1 : 0;
}
