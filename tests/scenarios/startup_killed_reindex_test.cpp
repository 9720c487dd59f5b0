// A station killed in the middle of re-indexing: whatever write it died at, the next
// start comes up without an error box and every index checks clean.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

#include "data/catalogue.h"
#include "runtime/error/error.h"
#include "runtime/files/file_faults.h"
#include "runtime/table/table_check.h"
#include "runtime/table/table_test_util.h"
#include "runtime/table/work_area.h"
#include "shell/startup.h"
#include "startup_fixture.h"
#include "support/file_dates.h"
#include "support/kill_at.h"
#include "support/temp_dir.h"

namespace virivu::testing {
namespace {

// The maintenance run (`virivu INDEX`, the rebuild Alt F9 makes as well).
int reindexRun(const std::string& dir) {
  StartStation st(dir);
  return shell::VIRIVU(st.s, {"INDEX"}, {.logo = false});
}

// A start up to the main menu; "" when it got there without an error box.
std::string startUp(const std::string& dir) {
  HooksGuard hooks;
  bool menu = false;
  testHooks().mainMenu = [&menu](runtime::Session&) {
    menu = true;
    throw runtime::QuitException{0};
  };
  StartStation st(dir);
  // Today as the files' own dates say, so the daily check finds the indexes current
  // and opens them as they are, instead of rebuilding them.
  runtime::installTestClock(st.s, fileDate(std::filesystem::path(dir) / "PIN.DBF"), 10 * 3600);
  std::string box;
  st.driver.onWait([&] {
    for (int r = 0; r < 25 && box.empty(); ++r)
      if (st.driver.row(r).find("Error: ") != std::string::npos)
        for (int b = 0; b < 25; ++b) box += st.driver.trimmedRow(b) + "\n";
    if (!box.empty()) throw runtime::QuitException{9};
  });
  int code = shell::VIRIVU(st.s, {}, {.logo = false});
  if (!box.empty()) return box;
  if (code != 0 || !menu) return "the start ended with " + std::to_string(code);
  return "";
}

// Every index of the installation against its table, and PIN.VEZ against PIN.DBF.
std::vector<std::string> indexProblems(const TempDir& d) {
  std::vector<std::string> out;
  runtime::Session s;
  for (const data::IndexGroup& g : data::indexGroups()) {
    std::string table = g.table;
    if (table.find('.') == std::string::npos) table += ".DBF";
    for (const data::IndexSpec& ix : g.indexes) {
      runtime::WorkArea& a = s.areas().current();
      std::string ntx = std::string(ix.file) + ".NTX";
      if (runtime::Status o = a.open(d / table, "T", runtime::OpenMode{false, true}); !o) {
        out.push_back(table + ": " + o.failure().message);
        continue;
      }
      if (runtime::Status x = a.addIndex(d / ntx); !x) out.push_back(ntx + ": " + x.failure().message);
      else
        for (const std::string& p : runtime::checkArea(a).problems) out.push_back(ntx + ": " + p);
      (void)a.close();
    }
  }
  runtime::WorkArea& a = s.areas().current();
  EXPECT_TRUE(a.open(d / "PIN.DBF", "PIN", runtime::OpenMode{false, true}).ok());
  std::uint32_t pins = a.recCount();
  (void)a.close();
  std::string vez = runtime::testing::slurp(d / "PIN.VEZ");
  std::uint32_t count = vez.size() < 4 ? 0
                                       : std::uint32_t(std::uint8_t(vez[0])) |
                                             std::uint32_t(std::uint8_t(vez[1])) << 8 |
                                             std::uint32_t(std::uint8_t(vez[2])) << 16 |
                                             std::uint32_t(std::uint8_t(vez[3])) << 24;
  if (vez.size() < 512 || count != pins || vez.size() < 512 + std::size_t(count) * 16)
    out.push_back("PIN.VEZ: " + std::to_string(vez.size()) + " bytes, count " + std::to_string(count) +
                  " for " + std::to_string(pins) + " records");
  return out;
}

void copyTree(const TempDir& from, const TempDir& to) {
  fs::copy(from.path, to.path, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

}  // namespace

TEST(StartupKilledReindex, TheNextStartComesUpCleanWhateverWriteTheRebuildDiedAt) {
  TempDir base;
  makeInstallation(base.path, /*demo=*/true, /*pins=*/300);
  ASSERT_EQ(startUp(base.path), "");  // the first start builds every index
  std::uint64_t ops;
  {
    TempDir d;
    copyTree(base, d);
    KillAt count(0, KillAt::Counts::Changes);
    runtime::ScopedFileFaults on(count);
    ASSERT_EQ(reindexRun(d.path), 0);
    ops = count.seen();
  }
  ASSERT_GT(ops, 20u);
  for (std::uint64_t k = 1; k <= ops; ++k) {
    SCOPED_TRACE("killed at write " + std::to_string(k) + " of " + std::to_string(ops));
    TempDir d;
    copyTree(base, d);
    pid_t p = fork();
    ASSERT_GE(p, 0);
    if (p == 0) {
      KillAt kill(k, KillAt::Counts::Changes);
      runtime::ScopedFileFaults on(kill);
      _exit(reindexRun(d.path) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(p, &status, 0), p);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(indexProblems(d), std::vector<std::string>{});
    EXPECT_EQ(startUp(d.path), "");
  }
}

}  // namespace virivu::testing
