// Copy To: a copy that fails is shown by the error handler and the tool stops there;
// it does not go on to open the table it could not write and count its records.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "dbtools/dbtools.h"
#include "runtime/files/files.h"
#include "runtime/keys/key_codes.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/dbf_file.h"
#include "runtime/term/screen_driver.h"
#include "runtime/value/date.h"
#include "support/temp_dir.h"

namespace virivu::dbtools {
namespace {

using runtime::Session;
namespace key = runtime::key;

TEST(CopyTo, ACopyThatFailsStopsAfterTheErrorWithoutANoticeOfAnotherStation) {
  virivu::testing::TempDir dir;
  ASSERT_TRUE(
      runtime::DbfFile::create(dir / "SRC.DBF", {{"NAME", 'C', 8}}, runtime::julianFromYmd(2026, 12, 1))
          .ok());
  Session s;
  ASSERT_TRUE(s.files().mapDrive('C', dir.path.string()).ok());
  std::vector<std::string> errors;
  s.setErrorHandler([&](Session&, const runtime::ErrorDescription& e) {
    errors.push_back(e.operation);
    return runtime::ErrorAction::Default;
  });
  runtime::ScreenDriver driver{s};
  // The source, a normal table, a target in a directory that is not there, no condition.
  std::deque<int> script;
  for (unsigned char c : std::string("SRC\r")) script.push_back(c);
  script.push_back(key::kEnter);
  for (unsigned char c : std::string("NODIR\\OUT\r\r")) script.push_back(c);
  std::string row24;  // row 24 whenever the station waits
  driver.onWait([&] {
    row24 += s.screen().text(24);
    if (script.empty()) return;
    driver.type(script.front());
    script.pop_front();
  });

  FCOPY2(s);

  EXPECT_TRUE(script.empty()) << "every key read";
  ASSERT_FALSE(errors.empty()) << "the copy's failure reached the error handler";
  EXPECT_EQ(row24.find("Someone in the file"), std::string::npos) << row24;
}

}  // namespace
}  // namespace virivu::dbtools
