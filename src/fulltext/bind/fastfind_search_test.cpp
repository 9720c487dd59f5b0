#include "fulltext/bind/fastfind_search.h"

#include <gtest/gtest.h>

#include <set>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "desk/screen_text.h"
#include "fulltext/bind/bind_test_support.h"
#include "fulltext/bind/lexi_bind.h"
#include "fulltext/engine/lexi_engine.h"
#include "fulltext/engine/lexi_station.h"
#include "runtime/files/files.h"
#include "runtime/memvar/memvar.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/dbf_file.h"
#include "runtime/table/work_area.h"

namespace virivu::fulltext {
using namespace desk;
namespace {

namespace fs = std::filesystem;
using runtime::Session;
using runtime::Value;

struct Found {
  std::vector<std::string> lines;
  std::uint32_t standsOn = 0;
};

struct FastFindSearchTest : testing::BindStation {
  int handle = -1;
  int onLists = 0;  // searches that took their candidates from the trigram lists

  void TearDown() override {
    if (handle >= 0) lexiEngine(s).close(handle);
    BindStation::TearDown();
  }

  // A PIN table of `n` holders with these fields (ZIP may be numeric), some of them
  // deleted, some with names longer than the hit line's columns, some with empty
  // fields; PIN.VEZ rebuilt from it and opened as fast find opens it.
  void makeTable(std::vector<runtime::FieldDef> fields, int n, bool shared) {
    ASSERT_TRUE(runtime::DbfFile::create((root / "PIN.DBF").string(), fields, 2461000).ok());
    ASSERT_TRUE(runtime::DBUSEAREA(s, false, "", "C:\\PIN", "", false));
    const char* last[] = {"SMITH", "SMYTH", "JOHNSON", "VANDERBERGHOLTZMAN", "", "SMITHSON"};
    const char* first[] = {"JOHN", "MARY", "", "JOHNATHAN"};
    const bool numericZip = runtime::FIELDPOS(s, "ZIP") > 0 &&
                            fields[std::size_t(runtime::FIELDPOS(s, "ZIP") - 1)].type == 'N';
    for (int i = 1; i <= n; ++i) {
      ASSERT_TRUE(runtime::DBAPPEND(s));
      char pin[16], phone[24];  // room for any int, as the compiler checks
      std::snprintf(pin, sizeof pin, "1%02d26%06d", i % 12 + 1, i);
      std::snprintf(phone, sizeof phone, "(%03d) 555-%04d", 200 + i % 7, (i * 37) % 10000);
      runtime::fieldPut(s, "PIN", Value::str(pin));
      runtime::fieldPut(s, "LNAME", Value::str(last[i % 6]));
      runtime::fieldPut(s, "FNAME", Value::str(first[i % 4]));
      runtime::fieldPut(s, "PHONE1", Value::str(i % 9 == 0 ? "" : phone));
      if (numericZip) runtime::fieldPut(s, "ZIP", Value::num(30100 + i % 13));
      else runtime::fieldPut(s, "ZIP", Value::str(i % 5 == 0 ? "" : std::to_string(30100 + i % 13)));
      if (i % 10 == 3) runtime::DBDELETE(s);
    }
    const int h = LEXI_INDEX(s, "C:\\PIN.VEZ", 32, "iastring", true);
    ASSERT_GE(h, 0);
    LEXI_CLOSE(s, h);
    runtime::DBCLOSEAREA(s);
    ASSERT_TRUE(runtime::DBUSEAREA(s, false, "", "C:\\PIN", "", shared));
    handle = lexiEngine(s).open((root / "PIN.VEZ").string(), 32, false);
    ASSERT_GE(handle, 0);
  }

  // The search record by record: every candidate visited with DBGOTO, its text and
  // line taken from the fields of the current record.
  Found byRecords(const std::string& q, int limit) {
    LexiEngine& e = lexiEngine(s);
    Found f;
    e.set(handle, q);
    for (std::int32_t c; (limit == 0 || int(f.lines.size()) < limit) && (c = e.next(handle)) > 0;) {
      runtime::DBGOTO(s, std::uint32_t(c));
      std::string text = IASTRING(s);
      while (!text.empty() && text.back() == ' ') text.pop_back();
      if (e.verify(handle, text, q, 3) != 1) continue;
      std::string line;
      const std::pair<const char*, int> cols[] = {
          {"PIN", 11}, {"LNAME", 15}, {"FNAME", 15}, {"PHONE1", 20}, {"ZIP", 10}};
      for (auto [name, width] : cols) {
        Value v = runtime::fieldGet(s, name);
        if (!line.empty()) line += ' ';
        line += desk::PAD(v.isStr() ? v.asStr() : std::string(), width);
      }
      f.lines.push_back(line);
    }
    f.standsOn = s.areas().current().recno();
    return f;
  }

  Found searched(const std::string& q, int limit) {
    Found f;
    const int hits = fastFindSearch(s, handle, q, limit, [&](const std::string& line) {
      f.lines.push_back(line);
      return true;
    });
    EXPECT_EQ(hits, int(f.lines.size()));
    f.standsOn = s.areas().current().recno();
    return f;
  }

  // Each query against the record-by-record search. Every query but those in `none`
  // must find holders, so that two empty lists never pass for agreement.
  void expectSameAsByRecords(const std::set<std::string>& none = {"ZZZ"}) {
    for (const char* q : {"SMITH", "SMITH JOHN", "555", "JOHN 3011", "J", "ZZZ", "MARY 0000",
                          "VANDERBERGHOLTZ", "SMITH JOHN 30101 555"})
      for (int limit : {0, 7}) {
        runtime::DBGOTO(s, 1);
        const Found want = byRecords(q, limit);
        runtime::DBGOTO(s, 1);
        const Found got = searched(q, limit);
        onLists += lexiEngine(s).searchOnLists(handle);
        EXPECT_EQ(got.lines, want.lines) << q << " limit " << limit;
        // Stopped at its limit, the search stands on its last hit; run to the end, on
        // the last candidate it looked at, which with the trigram lists may come
        // before the last candidate of the signatures.
        if (limit && int(want.lines.size()) == limit) {
          EXPECT_EQ(got.standsOn, want.standsOn) << q << " limit " << limit;
        } else {
          EXPECT_GE(got.standsOn, 1u) << q << " limit " << limit;
          EXPECT_LE(got.standsOn, want.standsOn) << q << " limit " << limit;
        }
        EXPECT_EQ(got.lines.empty(), none.count(q) == 1) << q << " limit " << limit;
      }
  }
};

const std::vector<runtime::FieldDef> kInstallationLike = {
    {"PIN", 'C', 11},     {"CUSTOMER", 'N', 6}, {"FNAME", 'C', 15},  {"LNAME", 'C', 20},
    {"COMPANY", 'C', 30}, {"ZIP", 'C', 10},     {"PHONE1", 'C', 20}, {"NOTES", 'C', 80}};

TEST_F(FastFindSearchTest, GivesTheHitsOfARecordByRecordSearch) {
  makeTable(kInstallationLike, 700, true);
  expectSameAsByRecords();
  // Every query with a word of three characters took its candidates from the lists
  // (a sixth of the holders, their names too long for the copy, checked whatever).
  EXPECT_EQ(onLists, 16);
}

TEST_F(FastFindSearchTest, ANonCharacterFieldIsReadThroughTheWorkArea) {
  std::vector<runtime::FieldDef> fields = kInstallationLike;
  fields[5] = {"ZIP", 'N', 5};
  makeTable(fields, 120, false);
  // A numeric ZIP gives the indexed text nothing: no holder has JOHN with 3011, nor
  // a ZIP of 30101.
  expectSameAsByRecords({"ZZZ", "JOHN 3011", "SMITH JOHN 30101 555"});
}

TEST_F(FastFindSearchTest, TheSinkStopsTheSearch) {
  makeTable(kInstallationLike, 200, false);
  const Found want = byRecords("SMITH", 0);
  ASSERT_GT(want.lines.size(), 3u);
  std::vector<std::string> got;
  const int hits = fastFindSearch(s, handle, "SMITH", 0, [&](const std::string& line) {
    got.push_back(line);
    return got.size() < 3;
  });
  EXPECT_EQ(hits, 3);
  EXPECT_EQ(got, std::vector<std::string>(want.lines.begin(), want.lines.begin() + 3));
}

TEST_F(FastFindSearchTest, AChangedCurrentRecordIsWrittenBeforeRecordsAreRead) {
  makeTable(kInstallationLike, 60, false);
  // Record 6 is SMITH JOHN in the index; the current record changes its name to
  // one the query does not hold, and the change is still only in the work area.
  runtime::DBGOTO(s, 6);
  ASSERT_EQ(runtime::fieldGet(s, "LNAME").asStr().substr(0, 5), "SMITH");
  const std::string pin6 = runtime::fieldGet(s, "PIN").asStr();
  runtime::fieldPut(s, "LNAME", Value::str("ZORRO"));
  const Found got = searched("SMITH", 0);
  ASSERT_FALSE(got.lines.empty());
  for (const std::string& line : got.lines) EXPECT_NE(line.substr(0, 11), pin6) << line;
  runtime::DBGOTO(s, 6);
  EXPECT_EQ(runtime::fieldGet(s, "LNAME").asStr().substr(0, 5), "ZORRO");
  const Found want = byRecords("SMITH", 0);
  EXPECT_EQ(got.lines, want.lines);
}

}  // namespace
}  // namespace virivu::fulltext
