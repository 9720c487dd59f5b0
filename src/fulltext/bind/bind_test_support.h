// The set-up the full-text binding tests share: a station whose drive C: is a fresh
// directory, also its database directory (D_DBLOC), with the test clock and the
// full-text functions registered. At the end every table is closed and the
// directory removed.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "fulltext/bind/lexi_bind.h"
#include "runtime/clock/clock.h"
#include "runtime/files/files.h"
#include "runtime/memvar/memvar.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "support/temp_dir.h"

namespace virivu::fulltext::testing {

class BindStation : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(s.files().mapDrive('C', root.string()).ok());
    runtime::installTestClock(s, 2461000, 9 * 3600);
    s.memvars().declarePublic("D_DBLOC") = runtime::Value::str("C:\\");
    registerFulltext();
  }
  void TearDown() override { runtime::DBCLOSEALL(s); }

  virivu::testing::TempDir dir;
  std::filesystem::path root = dir.path;
  runtime::Session s;
};

}  // namespace virivu::fulltext::testing
