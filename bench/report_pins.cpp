// The PIN list report over 1,000,000 PIN holders in LNAME+FNAME order, written to a
// file, beside SQLite (C interface) selecting the same columns in the same order from
// an indexed table and writing the same fixed-width lines; both in one run.
//
//   taskset -c 11-14 ./build/bench-report-pins [holders]
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/catalogue.h"
#include "pin_holders.h"
#include "runtime/files/files.h"
#include "runtime/report/report_run.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/work_area.h"
#include "runtime/value/date.h"
#include "setup/report_forms.h"

using namespace virivu;
using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Appends a text cut or padded to the width (the SQLite side builds each line in one
// reused buffer, as the report does, so that neither side pays for allocations).
void cell(std::string& line, const unsigned char* t, int width) {
  // A null pointer here is an SQL NULL. It counts as empty text, so the cell comes out as blanks
  // and the columns after it keep their places.
  std::string_view v = t ? reinterpret_cast<const char*>(t) : "";
  auto w = static_cast<std::size_t>(width);
  if (v.size() > w) v = v.substr(0, w);
  line += v;
  // The cut above keeps v.size() at or below w, so this unsigned subtraction cannot wrap. "ACME
  // SUPPORT CORP" has 17 characters, so a width of 25 adds 8 blanks.
  line.append(w - v.size(), ' ');
}

// The lines of a report file below its page headers (each runs from "Page No." to
// the two blank lines after the column headings), without the blank line that opens
// the report.
std::vector<std::string> bodyLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> all, out;
  std::string l;
  while (std::getline(in, l)) {
    // The file is read in binary, so getline leaves the carriage return of each CRLF on the line.
    // It has to go, or blank lines would fail the empty() tests below.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    all.push_back(l);
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    // The inner loop stops on the first of two blank lines in a row, the increment after it steps
    // to the second, and the for loop moves past that one. If no such pair follows, the rest of
    // the file counts as header and is dropped.
    if (all[i].find("Page No.") != std::string::npos) {
      while (i + 1 < all.size() && !(all[i].empty() && all[i + 1].empty())) ++i;
      ++i;
      continue;
    }
    out.push_back(std::move(all[i]));
  }
  while (!out.empty() && out.front().empty()) out.erase(out.begin());
  return out;
}

void mdy(std::string& line, const unsigned char* iso) {  // YYYYMMDD -> MM/DD/YY
  std::string_view s = iso ? reinterpret_cast<const char*>(iso) : "";
  // A NULL or empty date, or one of another length, still fills eight places, as MM/DD/YY does, so
  // the columns to its right do not shift.
  if (s.size() != 8) {
    line += "  /  /  ";
    return;
  }
  // "20270101" gives 01 from offset 4, 01 from offset 6 and 27 from offset 2: 01/01/27.
  line += s.substr(4, 2);
  line += '/';
  line += s.substr(6, 2);
  line += '/';
  line += s.substr(2, 2);
}

// The PIN table of the holders, appended one record at a time as the desk does, and
// its LNAME+FNAME index; the seconds of each.
bool loadOurs(runtime::Session& s, const std::string& dir, const std::vector<bench::PinHolder>& holders,
              double& load, double& index) {
  const std::size_t n = holders.size();
  const std::int32_t start = runtime::julianFromYmd(2026, 1, 1);
  (void)s.files().mapDrive('C', dir);
  (void)s.files().chdir("C:\\");
  runtime::registerTableFunctions();
  const data::TableSpec* spec = data::findTable("PIN");
  if (!runtime::DbfFile::create(dir + "/PIN.DBF", spec->fieldDefs(), start).ok()) return false;
  if (!runtime::DBUSEAREA(s, false, "", "PIN", "", false)) return false;
  auto t0 = Clock::now();
  for (std::size_t i = 0; i < n; ++i) {
    const auto& h = holders[i];
    runtime::DBAPPEND(s);
    runtime::fieldPut(s, "PIN", runtime::Value::str(std::string(h.pin, 11)));
    runtime::fieldPut(s, "LNAME", runtime::Value::str(h.lname));
    runtime::fieldPut(s, "FNAME", runtime::Value::str(h.fname));
    runtime::fieldPut(s, "COMPANY", runtime::Value::str("ACME SUPPORT CORP"));
    runtime::fieldPut(s, "CUSTOMER", runtime::Value::num(static_cast<double>(100000 + i % 40)));
    runtime::fieldPut(s, "STARTDATE", runtime::Value::date(start));
    runtime::fieldPut(s, "ENDDATE", runtime::Value::date(start + 365));
    runtime::fieldPut(s, "CALLS", runtime::Value::num(static_cast<double>(i % 7)));
  }
  runtime::DBCOMMIT(s);
  load = since(t0);
  t0 = Clock::now();
  runtime::DBCREATEIN(s, "PINNAME", "LNAME+FNAME");
  index = since(t0);
  return true;
}

// SQLite: the same rows in an indexed table; the seconds of the load and the index.
bool loadSqlite(sqlite3*& db, const std::string& dir, const std::vector<bench::PinHolder>& holders,
                double& sload, double& sindex) {
  const std::size_t n = holders.size();
  if (sqlite3_open((dir + "/pins.sqlite").c_str(), &db) != SQLITE_OK) return false;
  sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-262144;",
               nullptr, nullptr, nullptr);
  sqlite3_exec(db,
               "CREATE TABLE pin(pin TEXT, lname TEXT, fname TEXT, company TEXT, customer INT, "
               "startdate TEXT, enddate TEXT, calls INT, lastdate TEXT, lastcat1 TEXT)",
               nullptr, nullptr, nullptr);
  auto t0 = Clock::now();
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO pin VALUES (?,?,?,?,?,?,?,?,'','')", -1, &ins, nullptr);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& h = holders[i];
    std::string l = h.lname, f = h.fname;
    l.resize(20, ' ');
    f.resize(15, ' ');
    sqlite3_bind_text(ins, 1, h.pin, 11, SQLITE_STATIC);
    sqlite3_bind_text(ins, 2, l.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 3, f.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 4, "ACME SUPPORT CORP", -1, SQLITE_STATIC);
    sqlite3_bind_int(ins, 5, static_cast<int>(100000 + i % 40));
    sqlite3_bind_text(ins, 6, "20260101", -1, SQLITE_STATIC);
    sqlite3_bind_text(ins, 7, "20270101", -1, SQLITE_STATIC);
    sqlite3_bind_int(ins, 8, static_cast<int>(i % 7));
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sload = since(t0);
  t0 = Clock::now();
  sqlite3_exec(db, "CREATE INDEX pinname ON pin(lname, fname)", nullptr, nullptr, nullptr);
  sindex = since(t0);
  return true;
}

// SQLite: the same columns, order and fixed-width lines, and the total, to out; the
// rows written.
long writeSqliteList(sqlite3* db, std::FILE* out) {
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(
      db,
      "SELECT pin, rtrim(lname)||', '||fname, company, customer, startdate, enddate, calls, "
      "lastdate, lastcat1 FROM pin WHERE trim(fname||lname) <> '' ORDER BY lname, fname",
      -1, &q, nullptr);
  long rows = 0;
  long long calls = 0;
  std::string line;
  char num[32];
  while (sqlite3_step(q) == SQLITE_ROW) {
    line = "  ";
    cell(line, sqlite3_column_text(q, 0), 11);
    line += ' ';
    cell(line, sqlite3_column_text(q, 1), 30);
    line += ' ';
    cell(line, sqlite3_column_text(q, 2), 25);
    line += ' ';
    std::snprintf(num, sizeof num, "%6d", sqlite3_column_int(q, 3));
    line += num;
    line += ' ';
    mdy(line, sqlite3_column_text(q, 4));
    line += ' ';
    mdy(line, sqlite3_column_text(q, 5));
    line += ' ';
    std::snprintf(num, sizeof num, "%6d", sqlite3_column_int(q, 6));
    line += num;
    calls += sqlite3_column_int(q, 6);
    line += ' ';
    mdy(line, sqlite3_column_text(q, 7));
    line += ' ';
    cell(line, sqlite3_column_text(q, 8), 20);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), out);
    ++rows;
  }
  sqlite3_finalize(q);
  // The report's total of the calls column, in its six places (stars when it does
  // not fit, as the report shows it).
  std::snprintf(num, sizeof num, "%6lld", calls);
  line = "\r\n  *** Total ***\r\n  " + std::string(94, ' ') + (std::strlen(num) > 6 ? "******" : num) +
         "\r\n";
  std::fwrite(line.data(), 1, line.size(), out);
  return rows;
}

// Both sides wrote the same record lines (the report adds its page headers); false,
// naming the first difference, when not.
bool sameRecordLines(const std::string& dir) {
  auto a = bodyLines(dir + "/PINLIST.TXT"), b = bodyLines(dir + "/sqlite.txt");
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  if (i < a.size() || i < b.size()) {
    std::printf("the record lines differ at line %zu of %zu/%zu:\n  ours:   %s\n  SQLite: %s\n", i + 1,
                a.size(), b.size(), i < a.size() ? a[i].c_str() : "(none)",
                i < b.size() ? b[i].c_str() : "(none)");
    return false;
  }
  std::printf("the record lines of both sides are the same (%zu lines)\n", a.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t n = argc > 1 ? std::stoul(argv[1]) : 1000000;
  char tmpl[] = "/tmp/virivu-bench-report-XXXXXX";
  std::string dir = ::mkdtemp(tmpl);
  auto holders = bench::makePinHolders(n, 1993);

  runtime::Session s;
  double load = 0, index = 0;
  if (!loadOurs(s, dir, holders, load, index)) return 2;

  const runtime::ReportForm* form = nullptr;
  for (const auto& k : setup::kitReportForms())
    if (std::string(k.file) == "PINLIST.FRM") form = &k.form;

  sqlite3* db = nullptr;
  double sload = 0, sindex = 0;
  if (!loadSqlite(db, dir, holders, sload, sindex)) return 2;

  std::printf("%zu PIN holders: load %.2f s (SQLite %.2f s), LNAME+FNAME index %.2f s (SQLite %.2f s)\n",
              n, load, sload, index, sindex);
  std::printf(
      "one-record path (DBAPPEND and a FIELDPUT per field): %.3f s, SQLite row inserts %.3f s; "
      "ours / SQLite = %.2f (goal: at most 1)\n",
      load, sload, load / sload);
  for (int round = 1; round <= 2; ++round) {
    // Ours: the report form to a file.
    std::FILE* out = std::fopen((dir + "/PINLIST.TXT").c_str(), "wb");
    std::setvbuf(out, nullptr, _IOFBF, 1 << 20);
    runtime::ReportRun run;
    run.forCond = *runtime::Expr::compile("!EMPTY(FNAME+LNAME)");
    auto t0 = Clock::now();
    runtime::DBGOTOP(s);
    auto r = runtime::printReportForm(
        s, *form, run, [&](std::string_view b) { std::fwrite(b.data(), 1, b.size(), out); });
    std::fclose(out);
    double ours = since(t0);
    auto ourBytes = std::filesystem::file_size(dir + "/PINLIST.TXT");

    // SQLite: the same columns, order and fixed-width lines.
    out = std::fopen((dir + "/sqlite.txt").c_str(), "wb");
    std::setvbuf(out, nullptr, _IOFBF, 1 << 20);
    t0 = Clock::now();
    long rows = writeSqliteList(db, out);
    std::fclose(out);
    double lite = since(t0);
    std::printf(
        "round %d: PIN list report %.3f s (%ld records, %ld lines, %d pages, %.1f MB); "
        "SQLite %.3f s (%ld rows); ours / SQLite = %.2f\n",
        round, ours, r->records, r->lines, r->pages, ourBytes / 1e6, lite, rows, ours / lite);
    if (round == 1 && !sameRecordLines(dir)) return 1;
  }
  sqlite3_close(db);
  runtime::DBCLOSEALL(s);
  std::filesystem::remove_all(dir);
  return 0;
}
