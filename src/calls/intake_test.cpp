// The import of the voice response unit's call files when a write of the log fails
// part-way: the call is either in the log whole or left waiting in the drop
// directory for the next import, never lost and never logged twice.
#include "calls/intake.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/catalogue.h"
#include "data/workarea_ops.h"
#include "runtime/error/error.h"
#include "runtime/files/file_faults.h"
#include "runtime/files/files.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/dbf_file.h"
#include "runtime/term/screen_driver.h"
#include "runtime/value/date.h"
#include "runtime/value/text.h"
#include "support/temp_dir.h"

namespace virivu::calls {
namespace {

namespace fs = std::filesystem;
using runtime::FailAt;
using runtime::FileOp;
using runtime::ScopedFileFaults;
using runtime::Session;

constexpr const char* kPin = "30125000017";

// An empty log and one call file waiting in the drop directory.
void makeDesk(const fs::path& dir) {
  ASSERT_TRUE(runtime::DbfFile::create((dir / "LOG.DBF").string(), data::findTable("LOG")->fieldDefs(),
                                       runtime::julianFromYmd(2026, 1, 1))
                  .ok());
  fs::create_directories(dir / "LOG");
  std::ofstream(dir / "LOG" / "30125000.017", std::ios::binary) << "0 1 0 1\r\n7\r\n";
}

ImportResult importOnce(const fs::path& dir) {
  Session s;
  runtime::ScreenDriver driver{s};
  // The operator answers the error box with Default: the import goes on with the next call.
  s.setErrorHandler(
      [](Session&, const runtime::ErrorDescription&) { return runtime::ErrorAction::Default; });
  EXPECT_TRUE(s.files().mapDrive('C', dir.string()).ok());
  data::selectArea(s, kAreaLog);
  EXPECT_TRUE(data::openTable(s, "LOG.DBF", false));
  ImportHooks h;
  h.draw = false;
  ImportResult r = importCallFiles(s, "C:\\LOG\\", h);
  data::closeAll(s);
  return r;
}

// The log's entries that are a call of kPin (a blank one left by a failed append is none).
int loggedCalls(const fs::path& dir) {
  Session s;
  EXPECT_TRUE(s.files().mapDrive('C', dir.string()).ok());
  EXPECT_TRUE(data::openTable(s, "LOG.DBF", false));
  int n = 0;
  for (std::uint32_t r = 1; r <= data::recordCount(s); ++r) {
    data::goTo(s, r);
    if (!data::deleted(s) && runtime::rtrimmed(data::textOf(s, "PIN")) == kPin) ++n;
  }
  data::closeAll(s);
  return n;
}

TEST(CallImport, AFailedWriteOfTheLogLeavesTheCallForTheNextImport) {
  std::uint64_t writes = 0;
  {
    virivu::testing::TempDir d;
    makeDesk(d.path);
    FailAt count = FailAt(FileOp::Write, 0).onFiles("LOG.DBF");
    ScopedFileFaults on(count);
    EXPECT_EQ(importOnce(d.path).imported, 1);
    writes = count.seen(FileOp::Write);
  }
  ASSERT_GT(writes, 0u);
  for (std::uint64_t k = 1; k <= writes; ++k) {
    SCOPED_TRACE("write " + std::to_string(k) + " of " + std::to_string(writes));
    virivu::testing::TempDir d;
    makeDesk(d.path);
    ImportResult first;
    {
      FailAt fail = FailAt(FileOp::Write, k).onFiles("LOG.DBF").fromThenOn();
      ScopedFileFaults on(fail);
      first = importOnce(d.path);
      EXPECT_TRUE(fail.fired());
    }
    const int logged = loggedCalls(d.path);
    ASSERT_LE(logged, 1);
    EXPECT_EQ(first.imported, logged) << "imported means in the log";
    // The next import takes what the first left, and nothing twice.
    importOnce(d.path);
    EXPECT_EQ(loggedCalls(d.path), 1);
  }
}

}  // namespace
}  // namespace virivu::calls
