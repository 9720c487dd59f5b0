// A table of one numeric field holding one record, made fresh for each test in a
// temporary directory: the ground of the lock and browser tests that need a record
// two stations can both open.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/dbf_file.h"
#include "runtime/value/date.h"
#include "support/temp_dir.h"

namespace virivu::testing {

struct OneRecordTable : ::testing::Test {
  TempDir dir;
  std::string table() { return (dir.path / "T.DBF").string(); }
  void SetUp() override {
    ASSERT_TRUE(
        runtime::DbfFile::create(table(), {{"N", 'N', 3}}, runtime::julianFromYmd(2026, 1, 1)).ok());
    runtime::Session s;
    ASSERT_TRUE(runtime::DBUSEAREA(s, false, "", table(), "", false));
    ASSERT_TRUE(runtime::DBAPPEND(s));
    runtime::DBCLOSEAREA(s);
  }
  // Opens the table shared in the session's selected area.
  void openShared(runtime::Session& s) {
    ASSERT_TRUE(runtime::DBUSEAREA(s, false, "", table(), "", true));
  }
};

}  // namespace virivu::testing
