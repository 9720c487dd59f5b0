/*
 * Exercises tables, memo files, indexes and locks through the database functions a program calls,
 * on real files in a temporary directory. A typical test creates a table with DbfFile::create,
 * opens it in a Station's session, fills it with addPin or field puts, and then checks the order
 * walk() yields or the raw bytes slurp() reads. Errors collect in the Station, so a test can ask
 * for exactly one with a given code, or for none. Two Stations in one process stand for two
 * workstations on the same shared file. Where a test damages a file by hand, it first closes the
 * area or index that holds it, patches the bytes with spit(), and opens it again.
 */
#include "runtime/table/work_area.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "runtime/error/error.h"
#include "runtime/files/dos_error.h"
#include "runtime/files/file_faults.h"
#include "runtime/files/files.h"

#include <cerrno>
#include "runtime/session/session.h"
#include "runtime/table/coding.h"
#include "runtime/table/db_api.h"
#include "runtime/table/table_test_util.h"
#include "runtime/value/date.h"

using namespace virivu::runtime;
using virivu::runtime::testing::slurp;
using virivu::runtime::testing::spit;
using virivu::runtime::testing::TempDir;

namespace {

// A station whose error handler records every error and answers Default.
struct Station {
  Session s;
  std::vector<ErrorDescription> errors;
  Station() {
    // The handler captures this, so a Station has to stay where it was constructed. Answering
    // Default lets the failed call return to the test with its failure value; the answer Break
    // throws instead, as the test with BreakException shows.
    s.setErrorHandler([this](Session&, const ErrorDescription& e) {
      errors.push_back(e);
      return ErrorAction::Default;
    });
  }
};

// With the deletion mark at byte 0, the fields start at 1, 12, 18, 38, 46, 47, 55 and 355, and a
// record is 365 bytes long. Tests that cut fields out of raw records depend on these offsets, so a
// change of order or width here has to be followed there.
std::vector<FieldDef> pinFields() {
  return {{"PIN", 'C', 11}, {"CUSTOMER", 'N', 6}, {"LNAME", 'C', 20},     {"ENDDATE", 'D', 8},
          {"OPEN", 'L', 1}, {"FEE", 'N', 8, 2},   {"LONGTEXT", 'C', 300}, {"NOTES", 'M', 10}};
}

// Turns the result into text so that one EXPECT_EQ serves all types. Numbers lose their fraction,
// logicals become T or F, and a value of another type, such as a date, comes out as "?".
std::string eval(Session& s, const char* text) {
  Result<Expr> e = Expr::compile(text);
  EXPECT_TRUE(e.ok()) << text;
  Value v = e->eval(s);
  return v.isStr()       ? v.asStr()
         : v.isNum()     ? std::to_string(static_cast<long>(v.asNum()))
         : v.isLogical() ? (v.asLogical() ? "T" : "F")
                         : "?";
}

// Appends one PIN record under its own lock.
void addPin(Session& s, const std::string& pin, int cust, const std::string& lname, int day = 1) {
  // The append leaves the new record locked, which is what allows the puts below on a shared
  // table; the lock is given up last. An ASSERT that fails in here ends this helper but not the
  // test that called it.
  ASSERT_TRUE(DBAPPEND(s));
  ASSERT_TRUE(fieldPut(s, "PIN", Value::str(pin)));
  ASSERT_TRUE(fieldPut(s, "CUSTOMER", Value::num(cust)));
  ASSERT_TRUE(fieldPut(s, "LNAME", Value::str(lname)));
  ASSERT_TRUE(fieldPut(s, "ENDDATE", Value::date(julianFromYmd(2026, 1, day))));
  DBUNLOCK(s);
}

// Follows the current order, the filter and SET DELETED, so the result shows what a program would
// see. It leaves the area at EOF: a test that reads a field afterwards must move first.
std::vector<std::string> walk(Session& s, const char* field) {
  std::vector<std::string> out;
  for (DBGOTOP(s); !s.areas().current().eof(); DBSKIP(s)) {
    Value v = fieldGet(s, field);
    // Strips the blanks that pad a character field. For an all-blank field find_last_not_of gives
    // npos, and npos + 1 is 0, so the result is an empty string.
    out.push_back(v.isStr() ? v.asStr().substr(0, v.asStr().find_last_not_of(' ') + 1)
                            : std::to_string(static_cast<long>(v.asNum())));
  }
  return out;
}

}  // namespace

TEST(Dbf, EveryFieldTypeRoundTripsThroughTheFile) {
  TempDir d;
  Station st;
  Session& s = st.s;
  ASSERT_TRUE(DbfFile::create(d / "PIN.DBF", pinFields(), julianFromYmd(2026, 12, 21)).ok());
  ASSERT_TRUE(DBUSEAREA(s, false, "", d / "PIN", "", false));
  // Distinct first and last characters show that all 300 bytes are kept, a width that does not fit
  // in one length byte.
  std::string longText(300, 'x');
  longText[0] = 'L';
  longText[299] = 'Z';
  ASSERT_TRUE(DBAPPEND(s));
  ASSERT_TRUE(fieldPut(s, "PIN", Value::str("30191006000")));
  ASSERT_TRUE(fieldPut(s, "CUSTOMER", Value::num(-42)));
  ASSERT_TRUE(fieldPut(s, "ENDDATE", Value::date(julianFromYmd(1999, 12, 31))));
  ASSERT_TRUE(fieldPut(s, "OPEN", Value::logical(true)));
  ASSERT_TRUE(fieldPut(s, "FEE", Value::num(1234.565)));
  ASSERT_TRUE(fieldPut(s, "LONGTEXT", Value::str(longText)));
  // 1505 bytes, so the memo runs over more than one 512-byte block, and the line break inside it
  // must survive as ordinary text.
  ASSERT_TRUE(fieldPut(s, "NOTES", Value::str(std::string(1500, 'm') + "\r\nend")));
  ASSERT_TRUE(DBAPPEND(s));  // a blank record
  // Too wide a number is refused, the field keeps its value.
  EXPECT_FALSE(fieldPut(s, "CUSTOMER", Value::num(12345678)));
  ASSERT_EQ(st.errors.size(), 1u);
  EXPECT_EQ(st.errors[0].genCode, gen::kDataWidth);
  // On an exclusive table without indexes, appended records may wait in memory, so the area is
  // closed before the raw file is read.
  DBCLOSEAREA(s);

  std::string bytes = slurp(d / "PIN.DBF");
  auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  EXPECT_EQ(p[0], 0x83);
  EXPECT_EQ(getU32(p + 4), 2u);
  // 32 bytes of header, 32 for each of the eight field descriptors, and 2 that end the list: 290.
  EXPECT_EQ(getU16(p + 8), 32 * 8 + 34);
  // LONGTEXT is the seventh field, so its descriptor starts at 32 + 32 * 6 = 224. 300 is 1 * 256 +
  // 44: byte 16 holds 44 and byte 17 holds 1.
  EXPECT_EQ(p[32 + 32 * 6 + 16], 300 % 256);  // C 300: low byte, high byte in "decimals"
  EXPECT_EQ(p[32 + 32 * 6 + 17], 1);
  EXPECT_EQ(bytes.back(), '\x1A');
  // The header length is also the offset of the first record, and the record length follows it in
  // the header.
  std::string rec1 = bytes.substr(getU16(p + 8), getU16(p + 10));
  // Starts at 1 to skip the deletion mark. The number is right-aligned in its 6 columns.
  EXPECT_EQ(rec1.substr(1, 11 + 6), "30191006000   -42");
  EXPECT_EQ(rec1.substr(38, 8), "19991231");
  EXPECT_EQ(rec1.substr(47, 8), " 1234.57");  // rounded half away from zero

  // The name is given in lower case with its extension this time; the alias must still be PIN.
  ASSERT_TRUE(DBUSEAREA(s, false, "", d / "pin.dbf", "", true));
  EXPECT_EQ(s.areas().current().alias(), "PIN");
  DBGOTO(s, 1);
  EXPECT_EQ(fieldGet(s, "PIN").asStr(), "30191006000");
  EXPECT_EQ(fieldGet(s, "CUSTOMER").asNum(), -42);
  EXPECT_EQ(fieldGet(s, "ENDDATE").asDate(), julianFromYmd(1999, 12, 31));
  EXPECT_TRUE(fieldGet(s, "OPEN").asLogical());
  EXPECT_DOUBLE_EQ(fieldGet(s, "FEE").asNum(), 1234.57);
  EXPECT_EQ(fieldGet(s, "LONGTEXT").asStr(), longText);
  Value memo = fieldGet(s, "NOTES");
  EXPECT_TRUE(memo.isMemo());
  EXPECT_EQ(memo.asStr(), std::string(1500, 'm') + "\r\nend");
  DBGOTO(s, 2);
  // Blank bytes in a record are valid values: date 0, logical false and an empty memo.
  EXPECT_EQ(fieldGet(s, "ENDDATE").asDate(), 0);
  EXPECT_FALSE(fieldGet(s, "OPEN").asLogical());
  EXPECT_EQ(fieldGet(s, "NOTES").asStr(), "");
  // Shared: writing without the record lock is refused.
  st.errors.clear();
  // Record 2 exists, so the put gets as far as the lock check; at EOF putField() would drop the
  // value and report success.
  EXPECT_FALSE(fieldPut(s, "PIN", Value::str("X")));
  ASSERT_EQ(st.errors.size(), 1u);
  EXPECT_EQ(st.errors[0].genCode, gen::kUnlocked);
}

TEST(Dbf, DamagedHeadersAreReportedAndLeftAlone) {
  TempDir d;
  ASSERT_TRUE(DbfFile::create(d / "T.DBF", {{"NAME", 'C', 10}}, julianFromYmd(2026, 1, 1)).ok());
  {
    auto t = DbfFile::open(d / "T.DBF", OpenMode{false, false});
    ASSERT_TRUE(t.ok());
    // One blank for the deletion mark and ten characters of NAME: 11 bytes, the table's record
    // length.
    std::string rec = " abcdefghij";
    for (int i = 0; i < 3; ++i) ASSERT_TRUE((*t)->append(rec.data(), false).ok());
  }
  std::string good = slurp(d / "T.DBF");
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Overwrites bytes in a copy of the sound file without changing its size, so that a case differs
  // from it in that one place.
  auto with = [&](std::size_t off, const std::string& b) {
    std::string g = good;
    g.replace(off, b.size(), b);
    return g;
  };
  // Each case breaks one rule: a record length of 7 where the field needs 11, a count of 9 (99
  // bytes) where 33 bytes of records exist, a header length of 16 that is less than the fixed
  // part. Strings holding zero bytes are given their length, because a plain literal would end at
  // the first zero.
  Case cases[] = {
      {"truncated header", good.substr(0, 40)},
      {"empty file", ""},
      {"version byte", with(0, "\x05")},
      {"record length", with(10, std::string("\x07\x00", 2))},
      {"count beyond the file", with(4, std::string("\x09\x00\x00\x00", 4))},
      {"field type", with(32 + 11, "X")},
      {"header length", with(8, std::string("\x10\x00", 2))},
  };
  for (const Case& c : cases) {
    spit(d / "T.DBF", c.bytes);
    Station st;
    EXPECT_FALSE(DBUSEAREA(st.s, false, "", d / "T.DBF", "", true)) << c.what;
    ASSERT_EQ(st.errors.size(), 1u) << c.what;
    EXPECT_EQ(st.errors[0].genCode, gen::kCorruption) << c.what;
    // NETERR tells a program that the table is in use elsewhere and may be tried again; damage
    // must not look like that.
    EXPECT_FALSE(NETERR(st.s));
    EXPECT_EQ(slurp(d / "T.DBF"), c.bytes) << c.what;  // never written
  }
  // A station that died between the record and the count: the whole record counts,
  // the half-written one does not.
  spit(d / "T.DBF", with(4, std::string("\x02\x00\x00\x00", 4)).substr(0, good.size() - 1) + " half");
  Station st;
  ASSERT_TRUE(DBUSEAREA(st.s, false, "", d / "T.DBF", "", true));
  EXPECT_EQ(st.s.areas().current().recCount(), 3u);
  EXPECT_TRUE(st.errors.empty());
}

TEST(Dbf, AMemoPointerThatIsNoBlockOfTheFileIsDamage) {
  TempDir d;
  Station st;
  Session& s = st.s;
  ASSERT_TRUE(
      DbfFile::create(d / "M.DBF", {{"ID", 'N', 3}, {"NOTES", 'M', 10}}, julianFromYmd(2026, 1, 1))
          .ok());
  ASSERT_TRUE(DBUSEAREA(s, false, "", d / "M", "", false));
  ASSERT_TRUE(DBAPPEND(s));
  ASSERT_TRUE(fieldPut(s, "NOTES", Value::str("hello")));
  DBCLOSEAREA(s);
  const std::string good = slurp(d / "M.DBF");
  // The word at offset 8 is the header length, where record 1 begins. NOTES lies 4 bytes into it,
  // after the deletion mark and the 3 columns of ID.
  std::size_t rec = getU16(reinterpret_cast<const unsigned char*>(good.data()) + 8);
  // A pointer that is not a whole block inside the .DBT is damage, never another
  // block (2^32 + 1 and 1.5 would otherwise come out as block 1, "hello").
  for (const char* pointer : {"      9999", "4294967297", "       1.5", "        -1", "4294967296"}) {
    SCOPED_TRACE(pointer);
    std::string b = good;
    b.replace(rec + 4, 10, pointer);
    spit(d / "M.DBF", b);
    st.errors.clear();
    // The open succeeds: the pointer is examined when the field is read. getField() then sets an
    // empty string and reports the damage.
    ASSERT_TRUE(DBUSEAREA(s, false, "", d / "M", "", true));
    Value v = fieldGet(s, "NOTES");
    ASSERT_EQ(st.errors.size(), 1u);
    EXPECT_EQ(st.errors[0].genCode, gen::kCorruption);
    EXPECT_EQ(v.asStr(), "");
    DBCLOSEAREA(s);
  }
  // With the original bytes back the same memo reads well, so the errors above came from the
  // pointer alone.
  spit(d / "M.DBF", good);
  st.errors.clear();
  ASSERT_TRUE(DBUSEAREA(s, false, "", d / "M", "", true));
  EXPECT_EQ(fieldGet(s, "NOTES").asStr(), "hello");
  EXPECT_TRUE(st.errors.empty());
}

TEST(WorkArea, IndexesSeekSkipAndFollowChanges) {
  TempDir d;
  Station st;
  Session& s = st.s;
  ASSERT_TRUE(DbfFile::create(d / "PIN.DBF", pinFields(), julianFromYmd(2026, 1, 1)).ok());
  ASSERT_TRUE(DBUSEAREA(s, false, "", d / "PIN", "", true));
  const char* names[] = {"SMITH", "JONES", "BROWN", "SMYTHE", "ADAMS", "JONES"};
  // Record i + 1 gets customer 100, 101, 102, 100, 101, 102 and the days 1 to 6. The seeks below
  // rely on this: JONES is in records 2 and 6, and customer 102 in 3 and 6.
  for (int i = 0; i < 6; ++i)
    addPin(s, "3019100600" + std::to_string(i), 100 + (i % 3), names[i], i + 1);
  ASSERT_TRUE(DBCREATEIN(s, d / "PINLNAME", "LNAME"));
  ASSERT_TRUE(DBCREATEIN(s, d / "PINCUST", "CUSTOMER"));
  ASSERT_TRUE(DBCREATEIN(s, d / "HISTPIN", "DESCEND(PIN+DTOS(ENDDATE))"));
  // Closes the three indexes and opens them again one by one, which fixes their numbers as 1, 2
  // and 3; the first one controls the walk that follows.
  DBCLEARIND(s);
  for (const char* x : {"PINLNAME", "PINCUST", "HISTPIN"}) ASSERT_TRUE(DBSETINDEX(s, d / x));
  EXPECT_EQ(eval(s, "INDEXKEY(3)"), "DESCEND(PIN+DTOS(ENDDATE))");
  EXPECT_EQ(walk(s, "LNAME"),
            (std::vector<std::string>{"ADAMS", "BROWN", "JONES", "JONES", "SMITH", "SMYTHE"}));
  // Character seeks find by prefix while EXACT is off.
  EXPECT_TRUE(DBSEEK(s, Value::str("SM")));
  EXPECT_EQ(s.areas().current().recno(), 1u);
  EXPECT_TRUE(DBSEEK(s, Value::str("JONES"), false, true));  // the last of equal keys
  EXPECT_EQ(s.areas().current().recno(), 6u);
  EXPECT_TRUE(DBSEEK(s, Value::str("JONES")));
  EXPECT_EQ(s.areas().current().recno(), 2u);
  EXPECT_FALSE(DBSEEK(s, Value::str("SN")));
  EXPECT_TRUE(s.areas().current().eof());
  // SMJ sorts after SMITH and before SMYTHE. A soft seek still returns false when the key is
  // missing, but leaves the area on a record instead of at EOF.
  EXPECT_FALSE(DBSEEK(s, Value::str("SMJ"), true));  // softseek stops at the next key
  EXPECT_EQ(fieldGet(s, "LNAME").asStr().substr(0, 6), "SMYTHE");
  s.set().exact = true;
  EXPECT_FALSE(DBSEEK(s, Value::str("SM")));
  // Under EXACT the blanks that pad the 20-column key do not count against a match.
  EXPECT_TRUE(DBSEEK(s, Value::str("SMITH")));
  s.set().exact = false;
  // Numeric and descending keys.
  ASSERT_TRUE(DBSETORDER(s, 2));
  EXPECT_TRUE(DBSEEK(s, Value::num(102)));
  EXPECT_EQ(s.areas().current().recno(), 3u);
  EXPECT_FALSE(DBSEEK(s, Value::num(103)));
  ASSERT_TRUE(DBSETORDER(s, 3));
  // The index is walked forwards as usual; DESCEND() turns the key round, so the highest PIN comes
  // first.
  EXPECT_EQ(walk(s, "PIN"), (std::vector<std::string>{"30191006005", "30191006004", "30191006003",
                                                      "30191006002", "30191006001", "30191006000"}));
  // A changed key moves in every index; a deleted record hides under SET DELETED.
  ASSERT_TRUE(DBSETORDER(s, 1));
  DBSEEK(s, Value::str("ADAMS"));
  ASSERT_TRUE(RLOCK(s));
  // Both puts change one record buffer, and the copy kept at the first put holds the old values.
  // The write can therefore move ADAMS to ZIMMER in one index and 101 to 1 in the other, while the
  // key of the third index does not change.
  ASSERT_TRUE(fieldPut(s, "LNAME", Value::str("ZIMMER")));
  ASSERT_TRUE(fieldPut(s, "CUSTOMER", Value::num(1)));
  DBUNLOCK(s);
  EXPECT_EQ(walk(s, "LNAME").back(), "ZIMMER");
  ASSERT_TRUE(DBSETORDER(s, 2));
  DBGOTOP(s);
  EXPECT_EQ(fieldGet(s, "LNAME").asStr().substr(0, 6), "ZIMMER");
  ASSERT_TRUE(DBSETORDER(s, 1));
  // Lands on record 2, the first JONES. Once it is deleted, the JONES of record 6 must still
  // appear in the walk.
  DBSEEK(s, Value::str("JONES"));
  ASSERT_TRUE(RLOCK(s));
  DBDELETE(s);
  DBUNLOCK(s);
  s.set().deleted = true;
  EXPECT_EQ(walk(s, "LNAME"), (std::vector<std::string>{"BROWN", "JONES", "SMITH", "SMYTHE", "ZIMMER"}));
  DBGOBOTTOM(s);
  // Five records are visible, so ten steps back run past the start: BOF is set and the area stays
  // on the first visible record.
  DBSKIP(s, -10);
  EXPECT_TRUE(s.areas().current().bof());
  EXPECT_EQ(fieldGet(s, "LNAME").asStr().substr(0, 5), "BROWN");
  // A filter applies to every movement.
  ASSERT_TRUE(DBSETFILTER(s, "CUSTOMER = 100"));
  // Customer 100 belongs to records 1 and 4, taken here in the order of their names.
  EXPECT_EQ(walk(s, "LNAME"), (std::vector<std::string>{"SMITH", "SMYTHE"}));
  DBCLEARFIL(s);
  s.set().deleted = false;
  // Natural order after the changes, and a check against every index.
  ASSERT_TRUE(DBSETORDER(s, 0));
  EXPECT_EQ(walk(s, "PIN").size(), 6u);
  WorkArea& a = s.areas().current();
  // A deleted record keeps its index entries, so 6 are expected in all three. A changed key whose
  // old entry stayed behind would make it 7.
  for (int o = 1; o <= 3; ++o) {
    std::size_t n = 0;
    ASSERT_TRUE(a.orderAt(o)->ntx->walk([&](std::string_view, std::uint32_t) { ++n; }).ok());
    EXPECT_EQ(n, 6u);
  }
  EXPECT_TRUE(st.errors.empty());
}

TEST(WorkArea, ProgressHookAndStoredKey) {
  TempDir d;
  Station st;
  Session& s = st.s;
  ASSERT_TRUE(DbfFile::create(d / "PIN.DBF", pinFields(), julianFromYmd(2026, 1, 1)).ok());
  ASSERT_TRUE(DBUSEAREA(s, false, "", d / "PIN", "", false));
  // PIN counts down from 5 to 1 while the day goes from 10 to 6, so date order is the reverse of
  // record order.
  for (int i = 0; i < 5; ++i) addPin(s, std::to_string(5 - i), i, "N", 10 - i);
  // A key with a hook that reads RECNO() and LASTREC() for each record, as the
  // visual rebuild's progress bar does; the file keeps the plain key.
  std::vector<std::uint32_t> seen;
  functions().add("TESTHOOK", [&](Call& c, Value& out) {
    seen.push_back(c.session().areas().current().recno());
    EXPECT_EQ(c.session().areas().current().recCount(), 5u);
    // An empty string leaves the key equal to DTOS(ENDDATE), which is why the plain key can be
    // stored in its place.
    out.setStr("");
    return true;
  });
  ASSERT_TRUE(DBCREATEIN(s, d / "X", "DTOS(ENDDATE)+TESTHOOK()", false, {}, "DTOS(ENDDATE)"));
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{1, 1, 2, 3, 4, 5}));  // first: the key's width
  // The key reported comes from the last argument of DBCREATEIN, without the call to the hook.
  EXPECT_EQ(eval(s, "INDEXKEY(0)"), "DTOS(ENDDATE)");
  // A date key seeks by date.
  DBCLOSEAREA(s);
  ASSERT_TRUE(DBUSEAREA(s, false, "", d / "PIN", "", false));
  ASSERT_TRUE(DBCREATEIN(s, d / "D", "ENDDATE"));
  // Record 3 has day 10 - 2 = 8.
  EXPECT_TRUE(DBSEEK(s, Value::date(julianFromYmd(2026, 1, 8))));
  EXPECT_EQ(s.areas().current().recno(), 3u);
  EXPECT_EQ(walk(s, "PIN"), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  DBCLOSEAREA(s);
  // Changes the key text in the index file while no area has it open. The text is read back from
  // offset 22 up to its terminating zero byte.
  ASSERT_TRUE(storeIndexKey(s, d / "D", "STOD(DTOS(ENDDATE))"));
  EXPECT_EQ(std::string(slurp(d / "D.NTX").c_str() + 22), "STOD(DTOS(ENDDATE))");
  EXPECT_TRUE(st.errors.empty());
}

TEST(WorkArea, AProgressDisplayDuringASharedBuildCountsTheRecordsOfTheBuild) {
  // The count is taken once as the build starts: another station's append during
  // the build neither enters this build nor moves the display's LASTREC().
  TempDir d;
  Station a, b;
  ASSERT_TRUE(DbfFile::create(d / "PIN.DBF", pinFields(), julianFromYmd(2026, 1, 1)).ok());
  ASSERT_TRUE(DBUSEAREA(a.s, false, "", d / "PIN", "", true));
  for (int i = 0; i < 4; ++i) addPin(a.s, std::to_string(i), i, "N");
  ASSERT_TRUE(DBUSEAREA(b.s, false, "", d / "PIN", "", true));
  std::vector<std::uint32_t> counts;
  BuildHook hook = [&](std::uint32_t r) {
    // The other station appends while the second record is being indexed. It has no index open, so
    // its append adds no entry to the one under construction.
    if (r == 2) addPin(b.s, "9", 9, "LATE");
    counts.push_back(a.s.areas().current().recCount());
  };
  ASSERT_TRUE(DBCREATEIN(a.s, d / "X", "PIN", false, hook));
  EXPECT_EQ(counts, (std::vector<std::uint32_t>{4, 4, 4, 4}));
  std::size_t n = 0;
  ASSERT_TRUE(
      a.s.areas().current().orderAt(1)->ntx->walk([&](std::string_view, std::uint32_t) { ++n; }).ok());
  // Four entries against five records: the late record is in the table but not in this index.
  EXPECT_EQ(n, 4u);
  // After the build the count follows the file again.
  EXPECT_EQ(a.s.areas().current().recCount(), 5u);
  EXPECT_TRUE(a.errors.empty());
  EXPECT_TRUE(b.errors.empty());
}

TEST(WorkArea, ASharedSkipSeesAnotherStationsChangesBetweenSteps) {
  TempDir d;
  Station a, b;
  ASSERT_TRUE(DbfFile::create(d / "PIN.DBF", pinFields(), julianFromYmd(2026, 1, 1)).ok());
  ASSERT_TRUE(DBUSEAREA(a.s, false, "", d / "PIN", "", true));
  for (const char* pin : {"10", "20", "30", "40"}) addPin(a.s, pin, 1, "FIRST");
  ASSERT_TRUE(DBCREATEIN(a.s, d / "PIN", "PIN"));
  ASSERT_TRUE(DBUSEAREA(b.s, false, "", d / "PIN", "", true));
  ASSERT_TRUE(DBSETINDEX(b.s, d / "PIN"));
  WorkArea& wb = b.s.areas().current();
  auto pinOf = [&] { return fieldGet(b.s, "PIN").asStr().substr(0, 2); };
  DBGOTOP(b.s);
  DBSKIP(b.s);
  ASSERT_EQ(pinOf(), "20");
  // A record changed in place, a record appended between the two, a key moved to
  // the front: each is seen by the next step.
  ASSERT_TRUE(DBSEEK(a.s, Value::str("30")));
  ASSERT_TRUE(RLOCK(a.s));
  ASSERT_TRUE(fieldPut(a.s, "LNAME", Value::str("CHANGED")));
  DBUNLOCK(a.s);
  // Becomes record 5, but its key falls between 20 and 30. Station b, standing on 20, must reach
  // it with its next step.
  addPin(a.s, "25", 2, "NEW");
  DBSKIP(b.s);
  EXPECT_EQ(pinOf(), "25");
  EXPECT_EQ(wb.recno(), 5u);
  DBSKIP(b.s);
  EXPECT_EQ(pinOf(), "30");
  EXPECT_EQ(fieldGet(b.s, "LNAME").asStr().substr(0, 7), "CHANGED");
  ASSERT_TRUE(DBSEEK(a.s, Value::str("40")));
  ASSERT_TRUE(RLOCK(a.s));
  // Record 4 moves from the end of the index to its front. Station b stands on 30, so the next
  // step finds nothing and ends at EOF, while a new start from the top finds 05.
  ASSERT_TRUE(fieldPut(a.s, "PIN", Value::str("05")));
  DBUNLOCK(a.s);
  DBSKIP(b.s);
  EXPECT_TRUE(wb.eof());
  DBGOTOP(b.s);
  EXPECT_EQ(pinOf(), "05");
  EXPECT_EQ(wb.recno(), 4u);
  EXPECT_TRUE(a.errors.empty());
  EXPECT_TRUE(b.errors.empty());
}

TEST(WorkArea, ABreakWhileTheLastRecordIsWrittenStillClosesTheArea) {
  TempDir d;
  {
    Session s;
    // Break makes a reported error leave the database function as a BreakException.
    s.setErrorHandler([](Session&, const ErrorDescription&) { return ErrorAction::Break; });
    ASSERT_TRUE(DbfFile::create(d / "T.DBF", {{"NAME", 'C', 10}}, julianFromYmd(2026, 1, 1)).ok());
    ASSERT_TRUE(DBUSEAREA(s, false, "", d / "T", "", false));
    ASSERT_TRUE(DBAPPEND(s));
    // An index whose key fails for this record once it has a value.
    ASSERT_TRUE(DBCREATEIN(s, d / "T", "IIF(EMPTY(NAME), NAME, NAME + 1)"));
    DBGOTOP(s);
    ASSERT_TRUE(fieldPut(s, "NAME", Value::str("X")));
    // Closing has to write the changed record first. flush() writes the record, leaves its index
    // entries and returns the key's failure, which the handler turns into the exception.
    EXPECT_THROW(DBCLOSEAREA(s), BreakException);
    EXPECT_FALSE(s.areas().current().used());
    // An exclusive open succeeds because the interrupted close released the file.
    ASSERT_TRUE(DBUSEAREA(s, false, "", d / "T", "", false));  // not left locked
    ASSERT_TRUE(DBSETINDEX(s, d / "T"));
    ASSERT_TRUE(DBAPPEND(s));
    // Left unsaved on purpose: the session's destructor meets the same failing key, and an
    // exception that escaped from it would end the process.
    ASSERT_TRUE(fieldPut(s, "NAME", Value::str("Y")));
  }  // and the session's end, with the same fault pending, does not terminate
}

TEST(WorkArea, RelationsPositionTheChild) {
  TempDir d;
  Station st;
  Session& s = st.s;
  ASSERT_TRUE(DbfFile::create(d / "CUSTOMER.DBF", {{"CUSTOMER", 'N', 6}, {"NAME", 'C', 30}},
                              julianFromYmd(2026, 1, 1))
                  .ok());
  ASSERT_TRUE(DbfFile::create(d / "PIN.DBF", pinFields(), julianFromYmd(2026, 1, 1)).ok());
  ASSERT_TRUE(DBSELECTAR(s, "1"));
  ASSERT_TRUE(DBUSEAREA(s, false, "", d / "CUSTOMER", "", false));
  for (int c : {100, 101}) {
    ASSERT_TRUE(DBAPPEND(s));
    fieldPut(s, "CUSTOMER", Value::num(c));
    fieldPut(s, "NAME", Value::str("CUST" + std::to_string(c)));
  }
  // The relation finds the child record by seeking in this index, so it must be open and in
  // control in the CUSTOMER area.
  ASSERT_TRUE(DBCREATEIN(s, d / "CUSTOMER", "CUSTOMER"));
  ASSERT_TRUE(DBSELECTAR(s, "B"));
  ASSERT_TRUE(DBUSEAREA(s, false, "", d / "PIN", "", false));
  addPin(s, "1", 101, "A");
  // No customer has the number 999, so moving to this record has to leave the child without a
  // match.
  addPin(s, "2", 999, "B");
  ASSERT_TRUE(DBSETRELAT(s, "CUSTOMER", "CUSTOMER"));
  DBGOTOP(s);
  // NAME is read through the area letter and then through the alias; both must lead to the same
  // record. CUST101 is padded with 23 blanks to the field's 30 columns.
  EXPECT_EQ(eval(s, "A->NAME"), "CUST101" + std::string(23, ' '));
  EXPECT_EQ(eval(s, "CUSTOMER->NAME"), "CUST101" + std::string(23, ' '));
  DBSKIP(s);
  EXPECT_TRUE(s.areas().area(1).eof());  // no such customer: the child is at EOF
  // The parentheses run EOF() in area A, although PIN is the selected area.
  EXPECT_EQ(eval(s, "IIF(A->(EOF()), 'none', A->NAME)"), "none");
  EXPECT_TRUE(st.errors.empty());
}

TEST(WorkArea, StationsShareLocksAndSeeEachOthersWrites) {
  TempDir d;
  Station a, b;
  ASSERT_TRUE(DbfFile::create(d / "PIN.DBF", pinFields(), julianFromYmd(2026, 1, 1)).ok());
  ASSERT_TRUE(DBUSEAREA(a.s, false, "", d / "PIN", "", true));
  addPin(a.s, "1", 1, "ONE");
  ASSERT_TRUE(DBCREATEIN(a.s, d / "PIN", "PIN"));
  ASSERT_TRUE(DBUSEAREA(b.s, false, "", d / "PIN", "", true));
  ASSERT_TRUE(DBSETINDEX(b.s, d / "PIN"));
  // An exclusive open while others hold it shared: NETERR, no error, no wait.
  Station c;
  EXPECT_FALSE(DBUSEAREA(c.s, false, "", d / "PIN", "", false));
  EXPECT_TRUE(NETERR(c.s));
  EXPECT_TRUE(c.errors.empty());
  // Record locks exclude; the file lock excludes appends.
  DBGOTOP(a.s);
  DBGOTOP(b.s);
  ASSERT_TRUE(RLOCK(a.s));
  EXPECT_FALSE(RLOCK(b.s));
  // One record locked by another station is enough to refuse the file lock too.
  EXPECT_FALSE(FLOCK(b.s));
  ASSERT_TRUE(fieldPut(a.s, "LNAME", Value::str("UNO")));
  DBUNLOCK(a.s);
  ASSERT_TRUE(RLOCK(b.s));  // granted: and the record is read again
  EXPECT_EQ(fieldGet(b.s, "LNAME").asStr().substr(0, 3), "UNO");
  DBUNLOCK(b.s);
  ASSERT_TRUE(FLOCK(a.s));
  // A refused append is reported as NETERR, like the refused open above, so the list of errors
  // stays empty.
  EXPECT_FALSE(DBAPPEND(b.s));
  EXPECT_TRUE(NETERR(b.s));
  EXPECT_TRUE(b.errors.empty());
  ASSERT_TRUE(DBAPPEND(a.s));  // under one's own file lock
  ASSERT_TRUE(fieldPut(a.s, "PIN", Value::str("0")));
  DBUNLOCK(a.s);
  // b sees a's append in its count and in the index.
  EXPECT_EQ(b.s.areas().current().recCount(), 2u);
  EXPECT_TRUE(DBSEEK(b.s, Value::str("0")));
  EXPECT_EQ(b.s.areas().current().recno(), 2u);
  // A fresh append is locked for its station until DBUNLOCK.
  ASSERT_TRUE(DBAPPEND(b.s));
  std::uint32_t r = b.s.areas().current().recno();
  // Station a may stand on the record b has just appended and read it, but cannot lock it.
  DBGOTO(a.s, r);
  EXPECT_FALSE(RLOCK(a.s));
  DBUNLOCK(b.s);
  EXPECT_TRUE(RLOCK(a.s));
  EXPECT_TRUE(a.errors.empty());
}

TEST(WorkArea, PackZapAndMemoCompaction) {
  TempDir d;
  Station st;
  Session& s = st.s;
  ASSERT_TRUE(
      DbfFile::create(d / "INC.DBF", {{"REF", 'N', 8}, {"NOTES", 'M', 10}}, julianFromYmd(2026, 1, 1))
          .ok());
  ASSERT_TRUE(DBUSEAREA(s, false, "", d / "INC", "", false));
  for (int i = 1; i <= 6; ++i) {
    ASSERT_TRUE(DBAPPEND(s));
    fieldPut(s, "REF", Value::num(i));
    fieldPut(s, "NOTES", Value::str(std::string(600, static_cast<char>('a' + i))));
    // A memo put writes its text to newly assigned blocks and points the field there. The 600
    // characters written before it therefore stay in the file unused.
    fieldPut(s, "NOTES", Value::str("note " + std::to_string(i)));  // abandons blocks
    if (i % 2 == 0) DBDELETE(s);
  }
  ASSERT_TRUE(DBCREATEIN(s, d / "INC", "REF"));
  std::size_t before = slurp(d / "INC.DBT").size();
  // Records 1, 3 and 5 become 1, 2 and 3. Compacting also closes and reopens the table, so the
  // checks below show that the area, its index and its order came back.
  ASSERT_TRUE(__DBPACK(s, true));
  EXPECT_EQ(walk(s, "REF"), (std::vector<std::string>{"1", "3", "5"}));
  DBGOTO(s, 3);
  EXPECT_EQ(fieldGet(s, "NOTES").asStr(), "note 5");
  // With 512-byte blocks the old file has about 19 (three for each of six records and the header),
  // the new one about 4, which is under a quarter.
  EXPECT_LT(slurp(d / "INC.DBT").size(), before / 4);
  EXPECT_TRUE(DBSEEK(s, Value::num(5)));
  ASSERT_TRUE(__DBZAP(s));
  EXPECT_EQ(s.areas().current().recCount(), 0u);
  EXPECT_TRUE(s.areas().current().eof());
  // An append and a seek after zap show that the emptied index still takes entries.
  ASSERT_TRUE(DBAPPEND(s));
  fieldPut(s, "REF", Value::num(9));
  EXPECT_TRUE(DBSEEK(s, Value::num(9)));
  DBCLOSEAREA(s);
  // Pack refuses a shared table.
  ASSERT_TRUE(DBUSEAREA(s, false, "", d / "INC", "", true));
  EXPECT_FALSE(__DBPACK(s));
  ASSERT_EQ(st.errors.size(), 1u);
  EXPECT_EQ(st.errors[0].genCode, gen::kShared);
}

TEST(Transfer, CopyAppendSortAndStructureTables) {
  TempDir d;
  Station st;
  Session& s = st.s;
  ASSERT_TRUE(DbfFile::create(d / "PIN.DBF", pinFields(), julianFromYmd(2026, 1, 1)).ok());
  ASSERT_TRUE(DBUSEAREA(s, false, "", d / "PIN", "", false));
  // The quote and the comma inside the name put the delimited format to the test.
  addPin(s, "3", 7, "O\"NEIL, JR");
  addPin(s, "1", 9, "BAKER");
  addPin(s, "2", 8, "CARTER");
  DBGOTO(s, 2);
  fieldPut(s, "NOTES", Value::str("memo of baker"));
  // Customers 9 and 8 pass the condition and 7 does not, so two records are copied.
  EXPECT_EQ(__DBCOPY(s, d / "OUT", TextFormat::Table, "CUSTOMER > 7"), 2);
  EXPECT_EQ(__DBCOPY(s, d / "OUT.SDF", TextFormat::Sdf), 3);
  EXPECT_EQ(__DBCOPY(s, d / "OUT.CSV", TextFormat::Delimited), 3);
  EXPECT_EQ(__DBSORT(s, d / "SORTED", "LNAME"), 3);
  ASSERT_TRUE(__DBCOPYXSTRUCT(s, d / "STRU"));
  std::string csv = slurp(d / "OUT.CSV");
  // Seven values for eight fields: the memo is left out. The quote inside the name is written as
  // it stands, the date as digits, and the blank LONGTEXT as an empty string.
  EXPECT_EQ(csv.substr(0, csv.find("\r\n")), "\"3\",7,\"O\"NEIL, JR\",20260101,F,0.00,\"\"");
  ASSERT_TRUE(__DBCREATE(s, d / "COPY", d / "STRU"));
  ASSERT_TRUE(DBUSEAREA(s, false, "", d / "COPY", "", false));
  // The width of 300 has passed through the structure table and back.
  EXPECT_EQ(s.areas().current().table()->fields()[6].len, 300);
  EXPECT_EQ(__DBAPP(s, d / "OUT.SDF", TextFormat::Sdf), 3);
  EXPECT_EQ(__DBAPP(s, d / "OUT"), 2);
  EXPECT_EQ(walk(s, "LNAME"),
            (std::vector<std::string>{"O\"NEIL, JR", "BAKER", "CARTER", "BAKER", "CARTER"}));
  // Record 4 is BAKER from the copied table, after the three records of the text file. Its memo
  // came along, which a text file cannot offer.
  DBGOTO(s, 4);
  EXPECT_EQ(fieldGet(s, "NOTES").asStr(), "memo of baker");
  EXPECT_EQ(fieldGet(s, "ENDDATE").asDate(), julianFromYmd(2026, 1, 1));
  ASSERT_TRUE(DBUSEAREA(s, false, "", d / "SORTED", "", false));
  EXPECT_EQ(walk(s, "LNAME"), (std::vector<std::string>{"BAKER", "CARTER", "O\"NEIL, JR"}));
  ASSERT_TRUE(__DBZAP(s));
  EXPECT_EQ(__DBAPP(s, d / "OUT.CSV", TextFormat::Delimited), 3);
  // This is the record order of PIN, from which the file was written. In name order it would be 9,
  // 8, 7.
  EXPECT_EQ(walk(s, "CUSTOMER"), (std::vector<std::string>{"7", "9", "8"}));
  EXPECT_TRUE(st.errors.empty());
}

TEST(DbApi, ANameOnAnUnmappedDriveIsRefusedAndMakesNoFile) {
  TempDir d;
  Station st;
  Session& s = st.s;
  // The process stands in the temporary directory: a stray file would land there.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(d.path);
  // Returns to the old directory in a destructor, so a failing ASSERT does not leave later tests
  // in the wrong place. Declared after d, it runs before the temporary directory is cleaned up.
  struct Back {
    std::filesystem::path p;
    ~Back() { std::filesystem::current_path(p); }
  } back{before};
  ASSERT_TRUE(
      DbfFile::create((d.path / "PIN.DBF").string(), pinFields(), julianFromYmd(2026, 1, 1)).ok());
  ASSERT_TRUE(DBUSEAREA(s, false, "", (d.path / "PIN").string(), "", false));
  addPin(s, "1", 1, "A");
  ASSERT_TRUE(s.files().unmapDrive('Q').ok());
  const std::vector<std::pair<const char*, std::function<bool()>>> ops = {
      {"DBCREATEIN", [&] { return DBCREATEIN(s, "Q:X", "PIN"); }},
      {"__DBCREATE", [&] { return __DBCREATE(s, "Q:NEWTAB", ""); }},
      {"__DBCOPY", [&] { return __DBCOPY(s, "Q:COPY", TextFormat::Table, "") >= 0; }},
      {"__DBSORT", [&] { return __DBSORT(s, "Q:SORTED", "PIN") >= 0; }},
      {"DBUSEAREA", [&] { return DBUSEAREA(s, true, "", "Q:PIN", "", false); }},
  };
  for (const auto& [name, op] : ops) {
    st.errors.clear();
    EXPECT_FALSE(op()) << name;
    ASSERT_EQ(st.errors.size(), 1u) << name;
    // DOS error 15 is "invalid drive".
    EXPECT_EQ(st.errors[0].osCode, 15) << name;
  }
  std::set<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(d.path)) files.insert(e.path().filename());
  // PIN.DBT belongs to the table because of its memo field. One more name here would be a stray
  // file.
  EXPECT_EQ(files, (std::set<std::string>{"PIN.DBF", "PIN.DBT"}));
}

// A write the operating system refuses (access denied) is the operation's own error
// with DOS error 5, not an unsupported operation.
TEST(WorkArea, AnAccessDeniedIsTheOperationsErrorWithItsDosError) {
  TempDir d;
  Station st;
  Session& s = st.s;
  ASSERT_TRUE(DbfFile::create(d / "PIN.DBF", pinFields(), julianFromYmd(2026, 12, 21)).ok());
  // Shared, the append writes its record at once; alone on a table without indexes
  // the record waits with the appends after it, and the commit that writes it reports
  // the refusal.
  for (bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "shared" : "exclusive");
    st.errors.clear();
    ASSERT_TRUE(DBUSEAREA(s, false, "", d / "PIN", "", shared));
    {
      FailAt denied = FailAt(FileOp::Write, 1, EACCES).onFiles("PIN.DBF");
      // The refusal lasts until the end of this block, so the close below runs with ordinary
      // writes again.
      ScopedFileFaults on(denied);
      if (shared) {
        EXPECT_FALSE(DBAPPEND(s));
      } else {
        EXPECT_TRUE(DBAPPEND(s));
        DBCOMMIT(s);
      }
    }
    ASSERT_EQ(st.errors.size(), 1u);
    EXPECT_EQ(st.errors[0].genCode, gen::kWrite);
    EXPECT_EQ(st.errors[0].osCode, 5);
    EXPECT_EQ(dosErrorText(st.errors[0].osCode), std::string("Access denied"));
    DBCLOSEAREA(s);
  }
  // Neither record reached the table.
  auto t = DbfFile::open(d / "PIN.DBF", OpenMode{false, true});
  ASSERT_TRUE(t.ok());
  EXPECT_EQ((*t)->count(), 0u);
}

// One record at a time (DBAPPEND and a put per field) on a table used alone: without
// an index the records wait and go out together, with one each is written at once;
// the table ends byte for byte the same either way, with an earlier record edited,
// a waiting one read back and a commit on the way, across more than one piece.
TEST(WorkArea, OneRecordAppendsWaitingOrNotLeaveTheSameBytes) {
  TempDir d;
  std::string bytes[2];
  for (int indexed = 0; indexed < 2; ++indexed) {
    Station st;
    Session& s = st.s;
    const std::string name = indexed ? "INDEXED" : "ALONE";
    ASSERT_TRUE(DbfFile::create(d / (name + ".DBF"),
                                {{"PIN", 'C', 11},
                                 {"CUSTOMER", 'N', 6},
                                 {"LNAME", 'C', 20},
                                 {"ENDDATE", 'D', 8},
                                 {"OPEN", 'L', 1},
                                 {"FEE", 'N', 8, 2},
                                 {"LONGTEXT", 'C', 300}},
                                julianFromYmd(2026, 12, 21))
                    .ok());
    ASSERT_TRUE(DBUSEAREA(s, false, "", d / name, "", false));
    // The open index is the one difference between the two runs: append() lets a record wait only
    // when the area has no orders.
    if (indexed) {
      ASSERT_TRUE(DBCREATEIN(s, d / name, "PIN"));
    }
    for (int i = 1; i <= 1500; ++i) {
      ASSERT_TRUE(DBAPPEND(s));
      char pin[12];
      // The multiplier scatters the keys, so entries are inserted all over the index and not just
      // at its end. The first pin is 30000007919; from i = 127 the remainder wraps round. "3" and
      // ten digits fill the 11 columns, and the array has one more place for the closing zero.
      std::snprintf(pin, sizeof pin, "3%010d", i * 7919 % 1000003);
      ASSERT_TRUE(fieldPut(s, "PIN", Value::str(pin)));
      ASSERT_TRUE(fieldPut(s, "CUSTOMER", Value::num(i % 900)));
      ASSERT_TRUE(fieldPut(s, "LNAME", Value::str(i % 3 ? "SMITH" : "JONES")));
      ASSERT_TRUE(fieldPut(s, "ENDDATE", Value::date(julianFromYmd(2027, 1, 1) + i)));
      ASSERT_TRUE(fieldPut(s, "OPEN", Value::logical(i % 2 == 0)));
      ASSERT_TRUE(fieldPut(s, "FEE", Value::num(i / 4.0)));
      ASSERT_TRUE(
          fieldPut(s, "LONGTEXT", Value::str(std::string(std::size_t(i % 300), char('a' + i % 26)))));
      if (i == 400) {
        // Goes back to an early record while the latest append has not yet been followed by
        // another, then to record 399. The next DBAPPEND has to write the deletion mark and go on
        // at the end of the table.
        DBGOTO(s, 5);
        ASSERT_TRUE(fieldPut(s, "LNAME", Value::str("CHANGED")));
        DBGOTO(s, 399);
        EXPECT_EQ(fieldGet(s, "CUSTOMER").asNum(), 399);
        DBDELETE(s);
      }
      if (i == 900) DBCOMMIT(s);
    }
    DBCLOSEAREA(s);
    EXPECT_TRUE(st.errors.empty()) << name;
    bytes[indexed] = slurp(d / (name + ".DBF"));
  }
  // A record here is 355 bytes: the deletion mark and 354 of fields. The header makes the file
  // larger than the records alone, so this shows that all 1500 were written.
  ASSERT_GT(bytes[0].size(), 1500u * 355u);
  // Compared as a bool, so a difference does not print two strings of half a megabyte.
  EXPECT_TRUE(bytes[0] == bytes[1]);
}

TEST(Dbf, AStructureOfAnotherLevelIsRefusedAndNeverWritten) {
  TempDir d;
  ASSERT_TRUE(DbfFile::create(d / "T.DBF", {{"NAME", 'C', 4}, {"BORN", 'D', 8}, {"OK", 'L', 1}},
                              julianFromYmd(2026, 1, 1))
                  .ok());
  {
    auto t = DbfFile::open(d / "T.DBF", OpenMode{false, false});
    ASSERT_TRUE(t.ok());
    // The deletion mark, 4 characters, 8 digits of a date and a logical: 14 bytes.
    std::string rec = " abcd20260101T";
    ASSERT_TRUE((*t)->append(rec.data(), false).ok());
  }
  const std::string good = slurp(d / "T.DBF");
  auto with = [&](std::size_t off, const std::string& b) {
    std::string g = good;
    g.replace(off, b.size(), b);
    return g;
  };
  // A changed width needs a matching record length at offset 10, or the file would be refused for
  // a sum that does not add up. 1 + 4 + 6 + 1 is 12 (0x0C), and 1 + 4 + 8 + 2 is 15 (0x0F).
  struct Case {
    const char* what;
    std::string bytes;
    const char* says;
  };
  // Field 2 (BORN) has its descriptor at 64, field 3 (OK) at 96.
  const Case cases[] = {
      {"a float field", with(64 + 11, "F"), "BORN has type F"},
      {"a binary field", with(64 + 11, "B"), "BORN has type B"},
      {"a date of width 6 (the record length to match)",
       with(64 + 16, "\x06").replace(10, 2, std::string("\x0C\x00", 2)), "BORN of type D is 6 wide"},
      {"a logical of width 2", with(96 + 16, "\x02").replace(10, 2, std::string("\x0F\x00", 2)),
       "OK of type L is 2 wide"},
  };
  for (const Case& c : cases) {
    spit(d / "T.DBF", c.bytes);
    Station st;
    EXPECT_FALSE(DBUSEAREA(st.s, false, "", d / "T.DBF", "", false)) << c.what;
    ASSERT_EQ(st.errors.size(), 1u) << c.what;
    EXPECT_NE(st.errors[0].detail.find("not supported"), std::string::npos) << st.errors[0].detail;
    // The message has to name the field and what is wrong with it, so that a user can tell which
    // column stands in the way.
    EXPECT_NE(st.errors[0].detail.find(c.says), std::string::npos) << st.errors[0].detail;
    EXPECT_EQ(slurp(d / "T.DBF"), c.bytes) << c.what;  // never written
  }
}

TEST(WorkArea, ARebuildKeepsTheForConditionAndTheDescendingOrderOfTheFile) {
  TempDir d;
  Station st;
  Session& s = st.s;
  ASSERT_TRUE(DbfFile::create(d / "PIN.DBF", pinFields(), julianFromYmd(2026, 1, 1)).ok());
  ASSERT_TRUE(DBUSEAREA(s, false, "", d / "PIN", "", false));
  // An empty index marked descending, as another program writes one.
  ASSERT_TRUE(DBCREATEIN(s, d / "DOWN", "LNAME"));
  // Lets go of the index file before its bytes are changed; the mark takes effect when DBSETINDEX
  // reads the header again.
  DBCLEARIND(s);
  std::string down = slurp(d / "DOWN.NTX");
  down[280] = 1;
  spit(d / "DOWN.NTX", down);
  ASSERT_TRUE(DBSETINDEX(s, d / "DOWN"));
  const char* names[] = {"SMITH", "JONES", "BROWN", "ADAMS"};
  for (int i = 0; i < 4; ++i) addPin(s, "3019100600" + std::to_string(i), 100 + i, names[i]);
  const std::vector<std::string> descending{"SMITH", "JONES", "BROWN", "ADAMS"};
  EXPECT_EQ(walk(s, "LNAME"), descending);
  // A FOR condition given to the build: only the customers above 101.
  ASSERT_TRUE(DBCREATEIN(s, d / "BIGCUST", "LNAME", false, {}, {}, "CUSTOMER > 101"));
  EXPECT_EQ(walk(s, "LNAME"), (std::vector<std::string>{"ADAMS", "BROWN"}));
  const std::string big = slurp(d / "BIGCUST.NTX");
  EXPECT_EQ(big[0] & 1, 1);
  EXPECT_EQ(std::string(big.data() + 282), "CUSTOMER > 101");
  // Both rebuilt as their files describe them.
  DBCLEARIND(s);
  ASSERT_TRUE(DBSETINDEX(s, d / "DOWN"));
  ASSERT_TRUE(DBSETINDEX(s, d / "BIGCUST"));
  // DBREINDEX is given neither the condition nor the direction; both must come from the headers of
  // the reopened files.
  ASSERT_TRUE(DBREINDEX(s));
  EXPECT_EQ(slurp(d / "DOWN.NTX")[280], 1);
  EXPECT_EQ(walk(s, "LNAME"), descending);
  ASSERT_TRUE(DBSETORDER(s, 2));
  EXPECT_EQ(walk(s, "LNAME"), (std::vector<std::string>{"ADAMS", "BROWN"}));
  EXPECT_EQ(std::string(slurp(d / "BIGCUST.NTX").data() + 282), "CUSTOMER > 101");
  // CARTER has customer 200 and enters both indexes. ZED has customer 1, which the condition
  // rejects, so it appears in the descending one alone.
  addPin(s, "30191006009", 200, "CARTER");
  addPin(s, "30191006010", 1, "ZED");
  EXPECT_EQ(walk(s, "LNAME"), (std::vector<std::string>{"ADAMS", "BROWN", "CARTER"}));
  ASSERT_TRUE(DBSETORDER(s, 1));
  EXPECT_EQ(walk(s, "LNAME"),
            (std::vector<std::string>{"ZED", "SMITH", "JONES", "CARTER", "BROWN", "ADAMS"}));
  // A FOR condition that does not compile is refused.
  EXPECT_FALSE(DBCREATEIN(s, d / "BAD", "LNAME", false, {}, {}, "CUSTOMER >"));
  EXPECT_TRUE(st.errors.size() == 1u);
}

TEST(Transfer, AnAppendFromThatFailsHalfwayLeavesNoRecordLocked) {
  TempDir d;
  Station st;
  Session& s = st.s;
  const std::vector<FieldDef> fields = {{"ID", 'N', 3}, {"NOTES", 'M', 10}};
  ASSERT_TRUE(DbfFile::create(d / "SRC.DBF", fields, julianFromYmd(2026, 1, 1)).ok());
  ASSERT_TRUE(DbfFile::create(d / "DEST.DBF", fields, julianFromYmd(2026, 1, 1)).ok());
  ASSERT_TRUE(DBUSEAREA(s, false, "", d / "SRC", "", false));
  ASSERT_TRUE(DBAPPEND(s));
  ASSERT_TRUE(fieldPut(s, "NOTES", Value::str("hello")));
  DBCLOSEAREA(s);
  // The source's memo pointer names no block of its memo file: the append of its
  // record has begun when the memo cannot be read.
  std::string src = slurp(d / "SRC.DBF");
  std::size_t rec = getU16(reinterpret_cast<const unsigned char*>(src.data()) + 8);
  // ID is 3 wide, so the memo pointer starts 4 bytes into the record.
  src.replace(rec + 4, 10, "      9999");
  spit(d / "SRC.DBF", src);
  ASSERT_TRUE(DBUSEAREA(s, false, "", d / "DEST", "", true));
  EXPECT_EQ(__DBAPP(s, d / "SRC"), -1);  // failed, the error handler told
  ASSERT_FALSE(st.errors.empty());
  // The record begun before the failure stays in the table; what must not stay is its lock.
  ASSERT_EQ(s.areas().current().recCount(), 1u);
  // Another station may lock the record the failed append left.
  auto other = DbfFile::open(d / "DEST.DBF", OpenMode{true, false});
  ASSERT_TRUE(other.ok());
  // Asks through a second shared handle while the session still has the table open, so the lock
  // can be granted only if the failed append gave it up.
  EXPECT_TRUE(*(*other)->lockRecord(1));
}
