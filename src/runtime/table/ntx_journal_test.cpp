// The index journals beside the .NTX files: one that holds nothing goes when the
// last station closes the index, and stays while another station has it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/dbf_file.h"
#include "runtime/table/ntx_index.h"
#include "runtime/table/table_test_util.h"
#include "runtime/value/date.h"

using namespace virivu::runtime;
using virivu::runtime::testing::TempDir;
namespace fs = std::filesystem;

namespace {

struct Journals : ::testing::Test {
  TempDir dir;
  std::string table() { return (dir.path / "T").string(); }
  std::string journal() { return NtxIndex::journalPath((dir.path / "TN.NTX").string()); }
  void SetUp() override {
    ASSERT_TRUE(DbfFile::create(table() + ".DBF", {{"N", 'N', 4}}, julianFromYmd(2026, 1, 1)).ok());
    Session s;
    ASSERT_TRUE(DBUSEAREA(s, false, "", table(), "", false));
    ASSERT_TRUE(DBCREATEIN(s, (dir.path / "TN").string(), "N"));
    DBCLOSEAREA(s);
  }
  void open(Session& s) {
    ASSERT_TRUE(DBUSEAREA(s, false, "", table(), "", true));
    ASSERT_TRUE(DBSETINDEX(s, (dir.path / "TN").string()));
  }
  // An append under the index: the station writes its journal and empties it.
  void append(Session& s, double n) {
    ASSERT_TRUE(DBAPPEND(s));
    ASSERT_TRUE(FIELDPUT(s, 1, Value::num(n)));
    DBUNLOCK(s);
  }
};

TEST_F(Journals, AnEmptyJournalGoesWithTheLastStationToCloseTheIndex) {
  Session a, b;
  open(a);
  open(b);
  append(a, 1);
  ASSERT_TRUE(fs::exists(journal()));
  EXPECT_EQ(fs::file_size(journal()), 0u);
  DBCLOSEAREA(a);
  EXPECT_TRUE(fs::exists(journal())) << "B still has the index";
  append(b, 2);
  DBCLOSEAREA(b);
  EXPECT_FALSE(fs::exists(journal()));
  // The index is whole and the next station writes a journal again.
  open(a);
  int keys = 0;
  for (DBGOTOP(a); !a.areas().current().eof(); DBSKIP(a, 1)) ++keys;
  EXPECT_EQ(keys, 2);
  append(a, 3);
  DBCLOSEAREA(a);
  EXPECT_FALSE(fs::exists(journal()));
}

}  // namespace
