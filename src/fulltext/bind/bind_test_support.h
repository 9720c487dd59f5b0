// The set-up the full-text binding tests share: a station whose drive C: is a fresh
// directory, also its database directory (D_DBLOC), with the test clock and the
// full-text functions registered. At the end every table is closed and the
// directory removed.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fulltext/bind/lexi_bind.h"
#include "runtime/clock/clock.h"
#include "runtime/files/files.h"
#include "runtime/memvar/memvar.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/dbf_file.h"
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

  // A PIN table with the fields of the indexed text (PIN 11, LNAME 15, FNAME 15,
  // PHONE1 20, ZIP 10), opened exclusively in the current area.
  void createPinTable() {
    ASSERT_TRUE(runtime::DbfFile::create((root / "PIN.DBF").string(),
                                         {{"PIN", 'C', 11},
                                          {"LNAME", 'C', 15},
                                          {"FNAME", 'C', 15},
                                          {"PHONE1", 'C', 20},
                                          {"ZIP", 'C', 10}},
                                         2461000)
                    .ok());
    ASSERT_TRUE(runtime::DBUSEAREA(s, false, "", "C:\\PIN", "", false));
  }
  // Appends one holder to the table in the current area.
  void appendHolder(const std::string& pin, const std::string& lname, const std::string& fname,
                    const std::string& phone, const std::string& zip) {
    ASSERT_TRUE(runtime::DBAPPEND(s));
    runtime::fieldPut(s, "PIN", runtime::Value::str(pin));
    runtime::fieldPut(s, "LNAME", runtime::Value::str(lname));
    runtime::fieldPut(s, "FNAME", runtime::Value::str(fname));
    runtime::fieldPut(s, "PHONE1", runtime::Value::str(phone));
    runtime::fieldPut(s, "ZIP", runtime::Value::str(zip));
  }

  virivu::testing::TempDir dir;
  std::filesystem::path root = dir.path;
  runtime::Session s;
};

}  // namespace virivu::fulltext::testing
