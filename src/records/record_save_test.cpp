// Saving an edit when the table's write fails: the save says it failed, and nothing
// of it is written later behind the operator's back.
#include "records/record_save.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/workarea_ops.h"
#include "runtime/error/error.h"
#include "runtime/files/file_faults.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/dbf_file.h"
#include "runtime/value/date.h"
#include "support/temp_dir.h"

namespace virivu::records {
namespace {

using runtime::Value;

TEST(RecordSave, AWriteThatFailsIsTheSavesFailureAndIsNotWrittenLater) {
  virivu::testing::TempDir d;
  const std::string table = (d.path / "T.DBF").string();
  ASSERT_TRUE(
      runtime::DbfFile::create(table, {{"NAME", 'C', 10}}, runtime::julianFromYmd(2026, 1, 1)).ok());
  {
    // The fixture row is written and closed in a session of its own, so OLD is already in the file
    // before the tested session opens it.
    Session s;
    ASSERT_TRUE(runtime::DBUSEAREA(s, false, "", table, "", false));
    ASSERT_TRUE(runtime::DBAPPEND(s));
    ASSERT_TRUE(data::putField(s, "NAME", Value::str("OLD")));
    runtime::DBCLOSEAREA(s);
  }
  Session s;
  int errors = 0;
  s.setErrorHandler([&errors](Session&, const runtime::ErrorDescription&) {
    ++errors;
    return runtime::ErrorAction::Default;
  });
  ASSERT_TRUE(runtime::DBUSEAREA(s, false, "", table, "", true));
  runtime::DBGOTO(s, 1);
  ReadRecord read = readRecord(s);
  std::vector<Value> edited = read.values;
  edited[0] = Value::str("NEW");
  {
    // The fault covers the first write to a .DBF and lasts only for this block, so the close
    // further down runs with writes working again.
    runtime::FailAt fail = runtime::FailAt(runtime::FileOp::Write, 1).onFiles(".DBF");
    runtime::ScopedFileFaults on(fail);
    EXPECT_EQ(saveEdited(s, read, edited), SaveResult::Failed);
    // Without this check, a save that failed earlier for another reason would also satisfy the
    // line above.
    EXPECT_TRUE(fail.fired());
  }
  EXPECT_EQ(errors, 1) << "one error box, not a second at the unlock";
  // Closing is the moment a change still held by the area could reach the file, so it comes before
  // the fresh session reads the row.
  runtime::DBCLOSEAREA(s);
  Session other;
  ASSERT_TRUE(runtime::DBUSEAREA(other, false, "", table, "", true));
  runtime::DBGOTO(other, 1);
  // NAME is 10 wide, so the stored text is OLD plus 7 blanks.
  EXPECT_EQ(data::textOf(other, "NAME"), std::string("OLD") + std::string(7, ' '));
}

}  // namespace
}  // namespace virivu::records
