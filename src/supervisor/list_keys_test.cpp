// The keys the supervisor's lists share: a deletion under the record's lock (given
// back at once), the end, and the searches' answers as each list passes them on.
#include "supervisor/list_keys.h"

#include <gtest/gtest.h>

#include "data/workarea_ops.h"
#include "runtime/keys/key_codes.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/dbf_file.h"
#include "runtime/ui/browse.h"
#include "runtime/value/date.h"
#include "support/temp_dir.h"

namespace virivu::supervisor {
namespace {

namespace key = runtime::key;
using runtime::Session;

struct ListKeys : ::testing::Test {
  virivu::testing::TempDir dir;
  Session mine, other;
  void SetUp() override {
    std::string table = (dir.path / "T.DBF").string();
    ASSERT_TRUE(
        runtime::DbfFile::create(table, {{"N", 'N', 3}}, runtime::julianFromYmd(2026, 1, 1)).ok());
    for (Session* s : {&mine, &other}) ASSERT_TRUE(runtime::DBUSEAREA(*s, false, "", table, "", true));
    ASSERT_TRUE(runtime::DBAPPEND(mine));
    runtime::DBUNLOCK(mine);
    runtime::DBGOTOP(mine);
    runtime::DBGOTOP(other);
  }
};

TEST_F(ListKeys, CtrlUDeletesUnderTheLockAndGivesItBack) {
  EXPECT_EQ(commonListKey(mine, key::kCtrlU, AfterSearch::Repaint), runtime::kBrowseRepaint);
  EXPECT_TRUE(data::deleted(mine));
  EXPECT_TRUE(runtime::RLOCK(other)) << "the lock was kept after the deletion";
  runtime::DBUNLOCK(other);
  // Past the end there is nothing to delete.
  runtime::DBSKIP(mine, 1);
  ASSERT_TRUE(data::eof(mine));
  EXPECT_EQ(commonListKey(mine, key::kCtrlU, AfterSearch::Repaint), runtime::kBrowseGoOn);
}

TEST_F(ListKeys, EachListPassesTheSearchesAnswerItsOwnWay) {
  // The table has no index: a search is refused with a tone and answers "go on",
  // which the password list passes on and the pick lists turn into a repaint.
  struct Case {
    int k;
    AfterSearch after;
    int want;
  } cases[] = {
      {key::kF5, AfterSearch::SearchAnswer, runtime::kBrowseGoOn},
      {key::kF9, AfterSearch::SearchAnswer, runtime::kBrowseGoOn},
      {key::kF5, AfterSearch::Repaint, runtime::kBrowseRepaint},
      {'A', AfterSearch::Repaint, runtime::kBrowseRepaint},
      {key::kF4, AfterSearch::Repaint, runtime::kBrowseGoOn},  // not a search key
      {key::kF10, AfterSearch::Repaint, runtime::kBrowseGoOn},
      {key::kEsc, AfterSearch::SearchAnswer, runtime::kBrowseEnd},
  };
  for (const Case& c : cases) EXPECT_EQ(commonListKey(mine, c.k, c.after), c.want) << "key " << c.k;
  EXPECT_FALSE(data::deleted(mine));
}

}  // namespace
}  // namespace virivu::supervisor
