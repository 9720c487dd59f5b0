// The table layer against independent readers and writers: Debian's python3-dbfread
// and python3-dbf read what we write, we read what python3-dbf writes, and Perl's
// XBase::Index walks our .NTX files in the order of our own skip.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "compat_support.h"
#include "runtime/error/error.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/table_test_util.h"
#include "runtime/value/date.h"

using namespace virivu::runtime;
using virivu::runtime::testing::TempDir;

namespace {

using virivu::testing::compat::dumpOurs;
using virivu::testing::compat::kDir;
using virivu::testing::compat::run;
using virivu::testing::compat::Station;

// Imports the module in a child of the system Python, so only the exit result counts; whatever the
// import printed is dropped. The tests use a false result to skip, not to fail.
bool pythonHas(const char* module) {
  std::string out;
  return run(std::string("/usr/bin/python3 -c 'import ") + module + "'", out);
}

// Fills the open table, which must have the WIDE field, with seven records chosen for their edges:
// an empty name, a quote and comma, lower case, and "adams" twice. An ASSERT here leaves only this
// function, so the caller still goes on to its dump.
void fillSample(Session& s) {
  const char* names[] = {"WALKER", "adams", "O'Brien, Pat", "", "ZYX", "MILLER", "adams"};
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(DBAPPEND(s));
    fieldPut(s, "NAME", Value::str(names[i]));
    // Odd rows are negative and even rows are not: i = 5 gives -6172.50, i = 2 gives 0.50, i = 0
    // gives zero.
    fieldPut(s, "AMOUNT", Value::num(i % 2 ? -1234.5 * i : 0.25 * i));
    fieldPut(s, "COUNT", Value::num(i * 1000 - 3000));
    // Record 4 (i = 3) never gets a date, so the readers must also agree on an empty one.
    if (i != 3) fieldPut(s, "BORN", Value::date(julianFromYmd(1960 + 9 * i, 1 + i, 28 - i)));
    fieldPut(s, "ACTIVE", Value::logical(i % 3 == 0));
    std::string wide(280, static_cast<char>('a' + i));
    // The closing bar marks character 280: a reader that cuts the field short or starts it at the
    // wrong byte loses or shifts it.
    wide[279] = '|';
    fieldPut(s, "WIDE", Value::str(wide));
    // Memos run from 8 bytes (i = 0, the text and line end alone) to 1,808 (i = 6); record 5 has
    // none.
    if (i != 4)
      fieldPut(s, "NOTES", Value::str("memo " + std::to_string(i) + "\r\n" + std::string(300 * i, 'q')));
    if (i == 5) DBDELETE(s);
    // Needed for the shared run, where the lock on the appended record is let go before the next
    // append; the same code serves the exclusive run.
    DBUNLOCK(s);
  }
}

std::vector<FieldDef> sampleFields(bool wide) {
  std::vector<FieldDef> f{{"NAME", 'C', 20}, {"AMOUNT", 'N', 10, 2}, {"COUNT", 'N', 6},
                          {"BORN", 'D', 8},  {"ACTIVE", 'L', 1},     {"NOTES", 'M', 10}};
  // WIDE goes between ACTIVE and NOTES, so the memo reference moves from byte 46 of the record to
  // byte 326. A reader that gets the width of 280 wrong therefore misreads NOTES too.
  if (wide) f.insert(f.begin() + 5, FieldDef{"WIDE", 'C', 280});
  return f;
}

}  // namespace

TEST(TableCompat, PythonReadersSeeWhatWeWrite) {
  if (!pythonHas("dbfread")) GTEST_SKIP() << "python3-dbfread is not installed";
  TempDir d;
  for (bool shared : {false, true}) {
    Station st;
    Session& s = st.s;
    std::string path = d / (shared ? "SHARED.DBF" : "EXCL.DBF");
    ASSERT_TRUE(DbfFile::create(path, sampleFields(true), julianFromYmd(2026, 12, 21)).ok());
    ASSERT_TRUE(DBUSEAREA(s, false, "", path, "", shared));
    fillSample(s);
    std::string ours = dumpOurs(s);
    // The dump needs the area open, but Python reads the file by itself, so the table is closed
    // before it starts.
    DBCLOSEAREA(s);
    std::string theirs;
    ASSERT_TRUE(run("/usr/bin/python3 " + kDir + "table_dbf_read.py dbfread " + path, theirs)) << theirs;
    EXPECT_EQ(theirs, ours) << (shared ? "shared" : "exclusive");
  }
  // python3-dbf reads the table formats it knows (character fields up to 255).
  if (!pythonHas("dbf")) GTEST_SKIP() << "python3-dbf is not installed";
  Station st;
  Session& s = st.s;
  std::string path = d / "NARROW.DBF";
  ASSERT_TRUE(DbfFile::create(path, sampleFields(false), julianFromYmd(2026, 12, 21)).ok());
  ASSERT_TRUE(DBUSEAREA(s, false, "", path, "", false));
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(DBAPPEND(s));
    fieldPut(s, "NAME", Value::str("N" + std::to_string(i)));
    fieldPut(s, "AMOUNT", Value::num(-3.75 * i));
    // Starts at 29 February 2000, a leap day, and steps back to the 23rd.
    fieldPut(s, "BORN", Value::date(julianFromYmd(2000, 2, 29 - i)));
    fieldPut(s, "ACTIVE", Value::logical(i % 2));
    fieldPut(s, "NOTES", Value::str(std::string(100 * i + 1, 'm')));
    if (i == 2) DBDELETE(s);
  }
  std::string ours = dumpOurs(s);
  DBCLOSEAREA(s);
  std::string theirs;
  ASSERT_TRUE(run("/usr/bin/python3 " + kDir + "table_dbf_read.py dbf " + path, theirs)) << theirs;
  EXPECT_EQ(theirs, ours);
}

TEST(TableCompat, WeReadWhatPythonDbfWrites) {
  if (!pythonHas("dbf")) GTEST_SKIP() << "python3-dbf is not installed";
  TempDir d;
  std::string path = d / "py.dbf";
  std::string out;
  ASSERT_TRUE(run("/usr/bin/python3 " + kDir + "table_dbf_write.py " + path, out)) << out;
  std::string theirs;
  ASSERT_TRUE(run("/usr/bin/python3 " + kDir + "table_dbf_read.py dbf " + path, theirs)) << theirs;
  Station st;
  ASSERT_TRUE(DBUSEAREA(st.s, false, "", path, "", true));
  EXPECT_EQ(dumpOurs(st.s), theirs);
  // Guards the comparison above: two readers that both dropped the memo's line break would still
  // agree with each other.
  EXPECT_NE(theirs.find("first memo\r\nline two"), std::string::npos);
  // And after we change it, the writer's own reader still agrees with us.
  DBGOTO(st.s, 2);
  // The table was opened shared, so an existing record has to be locked before its fields are
  // changed; DBAPPEND below brings its own lock.
  ASSERT_TRUE(RLOCK(st.s));
  fieldPut(st.s, "NOTES", Value::str("added by us"));
  fieldPut(st.s, "NAME", Value::str("Changed"));
  DBUNLOCK(st.s);
  ASSERT_TRUE(DBAPPEND(st.s));
  fieldPut(st.s, "NAME", Value::str("Appended"));
  fieldPut(st.s, "BORN", Value::date(julianFromYmd(2026, 12, 22)));
  DBUNLOCK(st.s);
  std::string ours = dumpOurs(st.s);
  DBCLOSEAREA(st.s);
  ASSERT_TRUE(run("/usr/bin/python3 " + kDir + "table_dbf_read.py dbf " + path, theirs)) << theirs;
  EXPECT_EQ(theirs, ours);
  ASSERT_TRUE(run("/usr/bin/python3 " + kDir + "table_dbf_read.py dbfread " + path, theirs)) << theirs;
  EXPECT_EQ(theirs, ours);
}

TEST(TableCompat, XBaseIndexWalksOurIndexesInOurOrder) {
  std::string out;
  if (!run("/usr/bin/perl -MXBase::Index -e 1", out))
    GTEST_SKIP() << "libdbd-xbase-perl is not installed";
  TempDir d;
  Station st;
  Session& s = st.s;
  std::string path = d / "PIN.DBF";
  ASSERT_TRUE(
      DbfFile::create(path,
                      {{"PIN", 'C', 11}, {"LNAME", 'C', 20}, {"CUSTOMER", 'N', 6}, {"ENDDATE", 'D', 8}},
                      julianFromYmd(2026, 1, 1))
          .ok());
  ASSERT_TRUE(DBUSEAREA(s, false, "", path, "", false));
  // Enough records for a tree of three levels, then upkeep on top of the bulk build.
  unsigned seed = 12345;
  // The unsigned seed wraps at 32 bits, and the fixed start makes a run repeatable. The low eight
  // bits are dropped, and results lie between 0 and 99999.
  auto rnd = [&] { return seed = seed * 1103515245 + 12345, (seed >> 8) % 100000; };
  for (int i = 0; i < 6000; ++i) {
    ASSERT_TRUE(DBAPPEND(s));
    char pin[16];
    // Makes exactly the 11 characters of the PIN field: 7, 42 and 1234 give "30742001234".
    std::snprintf(pin, sizeof pin, "3%02u%02u%06u", rnd() % 12 + 1, rnd() % 100, rnd() % 1000000);
    fieldPut(s, "PIN", Value::str(pin));
    // Only 500 names for 6,000 records, so many keys are equal and the order among duplicates is
    // compared as well.
    fieldPut(s, "LNAME", Value::str("NAME" + std::to_string(rnd() % 500)));
    fieldPut(s, "CUSTOMER", Value::num(static_cast<double>(rnd() % 2000)));
    fieldPut(s, "ENDDATE", Value::date(julianFromYmd(2020, 1, 1) + static_cast<int>(rnd() % 3000)));
  }
  struct Ix {
    const char* file;
    const char* key;
    const char* type;
  } ixs[] = {{"PIN", "PIN", "C"},
             {"PINLNAME", "LNAME", "C"},
             {"HISTPIN", "DESCEND(PIN+DTOS(ENDDATE))", "C"},
             {"PINCUST", "CUSTOMER", "C"}};
  for (const Ix& x : ixs) ASSERT_TRUE(DBCREATEIN(s, d / x.file, x.key));
  DBCLEARIND(s);
  // All four indexes must be open together here, or the edits below would leave some of them
  // behind the table. Their place in ixs is also the order number used later.
  for (const Ix& x : ixs) ASSERT_TRUE(DBSETINDEX(s, d / x.file));
  for (int i = 0; i < 1500; ++i) {
    DBGOTO(s, static_cast<std::uint32_t>(rnd() % 6000 + 1));
    fieldPut(s, "LNAME", Value::str("CHANGED" + std::to_string(rnd() % 50)));
    // The new keys begin with 4 and the old ones with 3, so each first change moves a record's key
    // from its place to the far end of the PIN order.
    fieldPut(s, "PIN", Value::str("4" + std::to_string(rnd())));
    if (i % 3 == 0) {
      // Every third pass appends, 500 in all. PIN and ENDDATE stay blank, which adds a long run of
      // equal keys to two of the indexes.
      ASSERT_TRUE(DBAPPEND(s));
      fieldPut(s, "LNAME", Value::str("NEW" + std::to_string(i)));
      fieldPut(s, "CUSTOMER", Value::num(static_cast<double>(rnd() % 2000)));
    }
  }
  // The table stays open while Perl reads the index files, so pending changes must be written out
  // first.
  DBCOMMIT(s);
  for (int o = 1; o <= 4; ++o) {
    ASSERT_TRUE(DBSETORDER(s, o));
    std::string ours;
    for (DBGOTOP(s); !s.areas().current().eof(); DBSKIP(s))
      ours += std::to_string(s.areas().current().recno()) + "\n";
    std::string theirs;
    ASSERT_TRUE(run("/usr/bin/perl " + kDir + "table_ntx_walk.pl " +
                        d / (std::string(ixs[o - 1].file) + ".NTX") + " " + ixs[o - 1].type,
                    theirs))
        << theirs;
    // 6,000 records plus 500 appended; without this count, two walks that both stopped early at
    // the same record would pass.
    EXPECT_EQ(std::count(ours.begin(), ours.end(), '\n'), 6500) << ixs[o - 1].key;
    EXPECT_EQ(theirs, ours) << ixs[o - 1].key;
  }
}
