// `virivu-db check` run in an installation: every table and index the installation
// should have is looked for and checked, and every kind of damage (a table or an
// index missing, a table or index cut short, a memo cut in the middle of a note)
// is named and gives exit status 1.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include "support/commands.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/table_test_util.h"
#include "setup/installation.h"
#include "support/pty_output.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace virivu::runtime;
using virivu::runtime::testing::slurp;
using virivu::runtime::testing::spit;

namespace {

// `virivu-db check` in dir: its exit status and output.
int checkIn(const fs::path& dir, std::string& out) {
  return virivu::testing::exitStatus(
      "cd '" + dir.string() + "' && " + virivu::testing::binaryDir() + "/virivu-db check", out);
}

// A demo installation where the desk has started once (its maintenance run: the
// tables it makes, its configuration and every index built).
void makeStarted(const fs::path& dir) {
  virivu::setup::SetupOptions o;
  o.demo = true;
  o.pins = 20;
  ASSERT_TRUE(virivu::setup::makeInstallation(dir.string(), o).ok());
  {
    // A note on the first open call.
    Session s;
    ASSERT_TRUE(DBUSEAREA(s, false, "", (dir / "INCIDENT.DBF").string(), "", false));
    DBGOTO(s, 1);
    ASSERT_TRUE(fieldPut(s, "NOTES", Value::str("the customer called back twice about the printer")));
    DBCLOSEAREA(s);
  }
  std::string prog = virivu::testing::binaryDir() + "/virivu";
  std::string ran = virivu::testing::ptyOutput("xterm", [&] {
    if (::chdir(dir.c_str()) != 0) return 1;
    ::execl(prog.c_str(), prog.c_str(), "INDEX", static_cast<char*>(nullptr));
    return 1;
  });
  ASSERT_NE(ran, "child failed");
  ASSERT_TRUE(fs::exists(dir / "VIRIVU.cfg"));
  ASSERT_TRUE(fs::exists(dir / "INCIDENT.NTX"));
}

// The memo file cut in the middle of its last note.
void cutLastNote(const fs::path& dbt) {
  std::string bytes = slurp(dbt.string());
  std::size_t end = bytes.rfind("\x1A\x1A");
  ASSERT_NE(end, std::string::npos);
  ASSERT_GT(end, 512u + 8u);
  ASSERT_NE(bytes[end - 8], '\0') << "the last note is shorter than the cut";
  spit(dbt.string(), bytes.substr(0, end - 8));
}

}  // namespace

TEST(InstallationCheck, EveryKindOfDamageIsNamedWithStatusOne) {
  virivu::testing::TempDir d;
  fs::path pristine = d.path / "pristine";
  fs::create_directories(pristine);
  makeStarted(pristine);
  std::string out;
  ASSERT_EQ(checkIn(pristine, out), 0) << out;
  EXPECT_NE(out.find("installation: ok"), std::string::npos) << out;

  struct Case {
    const char* what;
    std::function<void(const fs::path&)> damage;
    const char* named;  // a text the report must hold
  } cases[] = {
      {"a supplied table missing", [](const fs::path& p) { fs::remove(p / "PINAPPS.DBF"); },
       "PINAPPS.DBF is missing"},
      {"a table the desk made missing", [](const fs::path& p) { fs::remove(p / "CUSTMEMO.DBF"); },
       "CUSTMEMO.DBF is missing"},
      {"an index missing", [](const fs::path& p) { fs::remove(p / "HISTPIN.NTX"); },
       "HISTPIN.NTX (an index of HISTORY.DBF) is missing"},
      {"a memo cut in a note", [](const fs::path& p) { cutLastNote(p / "INCIDENT.DBT"); },
       "cut short (no end mark)"},
      {"a table cut short",
       [](const fs::path& p) {
         std::string b = slurp((p / "PIN.DBF").string());
         spit((p / "PIN.DBF").string(), b.substr(0, 20));
       },
       "PIN.DBF"},
      {"an index cut short",
       [](const fs::path& p) {
         std::string b = slurp((p / "INCIPIN.NTX").string());
         spit((p / "INCIPIN.NTX").string(), b.substr(0, 600));
       },
       "INCIPIN.NTX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path at = d.path / "damaged";
    fs::remove_all(at);
    fs::copy(pristine, at, fs::copy_options::recursive);
    c.damage(at);
    EXPECT_EQ(checkIn(at, out), 1) << out;
    std::size_t named = out.find(c.named);
    ASSERT_NE(named, std::string::npos) << out;
    EXPECT_NE(out.rfind("problem: ", named), std::string::npos) << out;
    EXPECT_EQ(out.find("installation: ok"), std::string::npos) << out;
  }
}

// Before the desk's first start the tables and indexes it makes are not there yet:
// that is not damage.
TEST(InstallationCheck, AFreshInstallationIsCleanBeforeTheFirstStart) {
  virivu::testing::TempDir d;
  virivu::setup::SetupOptions o;
  o.pins = 5;
  ASSERT_TRUE(virivu::setup::makeInstallation(d.path.string(), o).ok());
  std::string out;
  EXPECT_EQ(checkIn(d.path, out), 0) << out;
  EXPECT_NE(out.find("installation: ok"), std::string::npos) << out;
  fs::remove(d.path / "HISTORY.DBF");
  EXPECT_EQ(checkIn(d.path, out), 1) << out;
  EXPECT_NE(out.find("problem: HISTORY.DBF is missing"), std::string::npos) << out;
}
