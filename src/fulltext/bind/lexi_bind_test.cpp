/*
 * Runs the index procedures against a four-record PIN table on disk and checks the rebuilt file,
 * the search results, the screen and the tones. The fixture fills the table before each test. A
 * test then builds an index through LEXI_INDEX or the registered functions, and searches go from
 * the engine's candidates to a check of each record's text. Searching moves the selected area, so
 * a test that depends on the current record positions it first.
 */
#include "fulltext/bind/lexi_bind.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fulltext/bind/bind_test_support.h"
#include "fulltext/engine/lexi_codes.h"
#include "fulltext/engine/lexi_engine.h"
#include "fulltext/engine/lexi_station.h"
#include "runtime/clock/clock.h"
#include "runtime/error/error.h"
#include "runtime/expr/expr.h"
#include "runtime/files/files.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/dbf_file.h"
#include "runtime/table/work_area.h"
#include "runtime/term/screen_driver.h"

namespace virivu::fulltext {
namespace {

namespace fs = std::filesystem;
using runtime::Session;
using runtime::Value;

// One row of the PIN table in the order appendHolder takes it, which is also the field order of
// the indexed text.
struct Holder {
  const char *pin, *lname, *fname, *phone, *zip;
};

// Position gives the record number, so the first entry is record 1, and the expected hit lists
// rely on this order.
const std::vector<Holder> kHolders = {
    {"10126000001", "SMITH", "JOHN", "(404) 231-5678", "30110"},
    {"10126000002", "SMYTH", "JOHN", "(404) 231-0000", "30111"},
    {"10126000003", "JONES", "ANN", "", "90210"},
    {"10126000004", "SMITH", "MARY", "(212) 555-0101", "10001"},
};

// Reads the file's first four bytes as a little-endian number: 04 00 00 00 gives 4. A file that
// cannot be read gives 0, as the buffer starts zeroed.
std::uint32_t countOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  unsigned char b[4] = {};
  in.read(reinterpret_cast<char*>(b), 4);
  // The top byte is widened to unsigned before the shift, since 128 or more shifted by 24 would
  // not fit a signed int.
  return b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t(b[3]) << 24;
}

struct Bind : testing::BindStation {
  std::unique_ptr<runtime::ScreenDriver> screen = std::make_unique<runtime::ScreenDriver>(s);

  void SetUp() override {
    BindStation::SetUp();
    createPinTable();
    for (const Holder& h : kHolders) appendHolder(h.pin, h.lname, h.fname, h.phone, h.zip);
    // Record 3 is marked deleted so that the tests can show a rebuild still indexes it. The area
    // stays on it when a test begins.
    runtime::DBGOTO(s, 3);
    runtime::DBDELETE(s);
    runtime::DBCOMMIT(s);
  }
  // Returns the record numbers that survive both steps: next proposes candidates by signature, and
  // verify drops those whose text does not hold the query. Zero or a negative code from next ends
  // the loop. The area is left on the last candidate.
  std::vector<std::int32_t> hits(int h, const std::string& query) {
    LexiEngine& e = lexiEngine(s);
    std::vector<std::int32_t> out;
    e.set(h, query);
    for (std::int32_t r; (r = e.next(h)) > 0;) {
      runtime::DBGOTO(s, std::uint32_t(r));
      if (e.verify(h, IASTRING(s), query, 3) == 1) out.push_back(r);
    }
    return out;
  }
};

TEST_F(Bind, IastringJoinsTheTrimmedFields) {
  runtime::DBGOTO(s, 1);
  EXPECT_EQ(IASTRING(s), "10126000001 SMITH JOHN (404) 231-5678 30110");
  runtime::DBGOTO(s, 3);
  EXPECT_EQ(IASTRING(s), "10126000003 JONES ANN  90210");  // empty phone keeps its space
}

TEST_F(Bind, RebuildIndexesEveryRecordAndRestoresTheArea) {
  runtime::DBGOTO(s, 2);
  s.set().deleted = false;
  Value h;
  const runtime::FunctionRegistry::Entry* e = runtime::functions().find("LEXI_INDEX");
  ASSERT_NE(e, nullptr);
  std::vector<Value> args = {Value::str("C:\\PIN.VEZ"), Value::num(32), Value::str("iastring"),
                             Value::logical(true)};
  runtime::Call call(s, args, "LEXI_INDEX");
  ASSERT_TRUE(e->fn(call, h));
  ASSERT_TRUE(h.isNum());
  const int handle = int(h.asNum());
  ASSERT_GE(handle, 0);
  EXPECT_FALSE(lexiEngine(s).isShared(handle));  // reopened exclusive, as asked
  EXPECT_EQ(s.areas().current().recno(), 2u);
  EXPECT_TRUE(s.set().deleted);              // switched on whatever it was
  EXPECT_EQ(countOf(root / "PIN.VEZ"), 4u);  // the deleted record has its signature
  // A 512-byte header and 16 bytes for each of the four records make 576 bytes.
  EXPECT_EQ(fs::file_size(root / "PIN.VEZ"), 512u + 4 * 16);
  EXPECT_EQ(hits(handle, "SMITH JOHN"), std::vector<std::int32_t>{1});
  EXPECT_EQ(hits(handle, "SMITH "), (std::vector<std::int32_t>{1, 4}));
  EXPECT_EQ(hits(handle, "JONES"), std::vector<std::int32_t>{3});  // deleted, still there
  // Only record 4 has 555 in its text, and records 1 to 3 have the J, so no single record
  // satisfies both words.
  EXPECT_EQ(hits(handle, "J 555"), std::vector<std::int32_t>{});   // no J in MARY's text
  EXPECT_EQ(hits(handle, "M 555"), std::vector<std::int32_t>{4});
  EXPECT_EQ(LEXI_CLOSE(s, handle), 0);
  EXPECT_FALSE(lexiEngine(s).inUse(handle));
}

// With no records the build loop never runs, so a table with only a PIN field is enough. The file
// is then the header alone.
TEST_F(Bind, EmptyTableGivesAnEmptyIndex) {
  runtime::DBCLOSEALL(s);
  ASSERT_TRUE(runtime::DbfFile::create((root / "EMPTY.DBF").string(), {{"PIN", 'C', 11}}, 2461000).ok());
  ASSERT_TRUE(runtime::DBUSEAREA(s, false, "", "C:\\EMPTY", "", true));
  int h = LEXI_INDEX(s, "C:\\PIN.VEZ", 32, "IASTRING", false);
  ASSERT_GE(h, 0);
  EXPECT_TRUE(lexiEngine(s).isShared(h));
  EXPECT_EQ(lexiEngine(s).set(h, "SMITH"), lexi::kNoRecs);
  EXPECT_EQ(lexiEngine(s).next(h), 0);
  EXPECT_EQ(LEXI_CLOSE(s, h), 0);
  EXPECT_EQ(fs::file_size(root / "PIN.VEZ"), 512u);
}

TEST_F(Bind, AnIndexInUseElsewhereIsNotRebuilt) {
  int first = LEXI_INDEX(s, "C:\\PIN.VEZ", 32, "iastring", true);
  ASSERT_EQ(LEXI_CLOSE(s, first), 0);
  const std::string before = [&] {
    std::ifstream in(root / "PIN.VEZ", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  LexiEngine other;  // another station's fast find holds it open
  int theirs = other.open((root / "PIN.VEZ").string(), 32, false);
  ASSERT_GE(theirs, 0);
  runtime::DBGOTO(s, 1);
  // Changes a record so that a rebuild made in spite of the lock would not simply reproduce the
  // old bytes and pass the comparison below.
  runtime::fieldPut(s, "LNAME", Value::str("CHANGED"));
  s.screen().clearTones();
  EXPECT_EQ(LEXI_INDEX(s, "C:\\PIN.VEZ", 32, "iastring", true), -1);
  EXPECT_EQ(screen->trimmedRow(24), "");  // cleared again after the wait
  const std::vector<runtime::Tone>& tones = s.screen().tones();
  ASSERT_EQ(tones.size(), 5u);
  EXPECT_EQ(tones[0].hz, 2323);
  EXPECT_EQ(tones[4].hz, 66);
  std::ifstream in(root / "PIN.VEZ", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
  // The refusal comes before the engine is asked to create anything, so no handle is taken.
  EXPECT_FALSE(lexiEngine(s).inUse(1));
  other.close(theirs);
}

TEST_F(Bind, EngineErrorsShowOnRowZeroAndRestart) {
  // The index's directory does not exist: LEXICREA fails.
  try {
    LEXI_INDEX(s, "C:\\NODIR\\PIN.VEZ", 32, "iastring", true);
    FAIL() << "LEXI_ERR must not return";
  } catch (const runtime::BreakException&) {
  }
  // The 30 is the fixed number LEXI_INDEX reports for creating its file, not a position in the
  // source.
  EXPECT_EQ(screen->trimmedRow(0), "Proc LEXI_INDEX line 30, CREATEFAIL: file creation error");
  ASSERT_FALSE(s.screen().tones().empty());
  EXPECT_EQ(s.screen().tones().back().hz, 2322);
  EXPECT_THROW(LEXI_CLOSE(s, 64), runtime::BreakException);
  EXPECT_EQ(screen->trimmedRow(0), "Proc LEXI_CLOSE line 10, BADHANDLE: invalid handle");
  // The text of the current record is built before the engine rejects the handle, so this call
  // needs the area SetUp left open.
  EXPECT_THROW(LEXI_ADD(s, 5, "iastring"), runtime::BreakException);
  EXPECT_EQ(screen->trimmedRow(0), "Proc LEXI_ADD line 10, BADHANDLE: invalid handle");
}

TEST_F(Bind, EngineFunctionsAreCalledByName) {
  auto call = [&](const char* name, std::vector<Value> args) {
    const runtime::FunctionRegistry::Entry* e = runtime::functions().find(name);
    EXPECT_NE(e, nullptr) << name;
    Value out;
    runtime::Call c(s, args, name);
    EXPECT_TRUE(e->fn(c, out));
    // A result that is not a number becomes -999, which matches none of the values expected below.
    return out.isNum() ? out.asNum() : -999;
  };
  const std::string vez = (root / "X.VEZ").string();
  double h = call("LEXICREA",
                  {Value::str(vez), Value::num(32), Value::num(1), Value::logical(true), Value::num(1)});
  ASSERT_EQ(h, 0);
  EXPECT_EQ(call("LEXIADD", {Value::num(h), Value::str("SMITH JOHN")}), 1);
  EXPECT_EQ(call("LEXISET", {Value::num(h), Value::str("JOHN")}), 1);
  EXPECT_EQ(call("LEXINEXT", {Value::num(h)}), 1);
  EXPECT_EQ(call("LEXINEXT", {Value::num(h)}), 0);
  // Without its query argument LEXISET returns a code instead of throwing as LEXI_CLOSE does, and
  // the handle can still be closed afterwards.
  EXPECT_EQ(call("LEXISET", {Value::num(h)}), lexi::kBadParms);
  EXPECT_EQ(call("LEXICLOSE", {Value::num(h)}), 1);
}

}  // namespace
}  // namespace virivu::fulltext
