// The supervisor lists' browser: the named fields as columns, and a table that cannot
// be read any more during the browse goes to the error handler instead of passing
// as the end of the list.
#include "records/table_browse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/error/error.h"
#include "runtime/files/file_faults.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/dbf_file.h"
#include "runtime/term/screen_driver.h"
#include "runtime/value/date.h"
#include "support/temp_dir.h"

namespace virivu::records {
namespace {

using runtime::Session;
using runtime::Value;

struct FieldBrowse : ::testing::Test {
  virivu::testing::TempDir dir;
  Session s;
  runtime::ScreenDriver driver{s};
  std::vector<runtime::ErrorDescription> errors;
  void SetUp() override {
    std::string table = (dir.path / "L.DBF").string();
    ASSERT_TRUE(runtime::DbfFile::create(table, {{"CATEGORY", 'C', 12}, {"N", 'N', 3}},
                                         runtime::julianFromYmd(2026, 1, 1))
                    .ok());
    ASSERT_TRUE(
        runtime::DBUSEAREA(s, false, "", table, "", true));  // shared: records are read from the file
    for (int i = 1; i <= 40; ++i) {
      ASSERT_TRUE(runtime::DBAPPEND(s));
      ASSERT_TRUE(runtime::fieldPut(s, "CATEGORY", Value::str("ROW" + std::to_string(i))));
      ASSERT_TRUE(runtime::fieldPut(s, "N", Value::num(i, 3, 0)));
    }
    runtime::DBCOMMIT(s);
    runtime::DBUNLOCK(s);
    runtime::DBGOTOP(s);
    s.setErrorHandler([this](Session&, const runtime::ErrorDescription& e) {
      errors.push_back(e);
      return runtime::ErrorAction::Default;
    });
  }
  // Browses CATEGORY (and a name the table lacks) with the keys given, then Esc.
  void browse(std::vector<int> keys) {
    keys.push_back(runtime::key::kEsc);
    s.keyboard().push(keys);
    browseFields(s, 2, 10, 12, 60, {"CATEGORY", "NOSUCH"}, [](int mode, int) {
      return mode < runtime::kBrowseKey ? runtime::kBrowseGoOn : runtime::kBrowseEnd;
    });
  }
};

TEST_F(FieldBrowse, TheNamedFieldsAreTheColumns) {
  browse({});
  runtime::Screen& sc = s.screen();
  std::string heading = sc.text(2, 10, 30);
  EXPECT_NE(heading.find("CATEGORY"), std::string::npos) << heading;
  EXPECT_NE(heading.find("NOSUCH"), std::string::npos) << heading;
  bool first = false;
  for (int r = 3; r <= 12; ++r)
    if (sc.text(r, 10, 30).find("ROW1 ") != std::string::npos) first = true;
  EXPECT_TRUE(first) << "the first record is shown";
  EXPECT_TRUE(errors.empty());
}

TEST_F(FieldBrowse, AReadThatFailsDuringTheBrowseGoesToTheErrorHandler) {
  // The browse starts away from the record read last, so that it reads the table;
  // its first read fails.
  runtime::DBGOBOTTOM(s);
  runtime::FailAt reads(runtime::FileOp::Read, 1);
  reads.onFiles(".dbf");
  {
    runtime::ScopedFileFaults on(reads);
    browse({runtime::key::kCtrlPgUp});
  }
  ASSERT_TRUE(reads.fired()) << "the browse read nothing from the table";
  ASSERT_EQ(errors.size(), 1u) << "a failed read ended the browse without a word";
  EXPECT_EQ(errors[0].genCode, runtime::gen::kRead);
}

}  // namespace
}  // namespace virivu::records
