// Two stations in one installation, one of them on a full disk: its failed save
// reaches its own error handler and changes nothing on the disk, while the other
// station's save of another holder goes through, whether the two work in turn on
// one thread or at once on two.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "data/areas.h"
#include "data/workarea_ops.h"
#include "runtime/files/file_faults.h"
#include "runtime/table/db_api.h"
#include "support/station.h"

using namespace virivu;
namespace vt = virivu::testing;

namespace {

struct Desk : vt::SideStation {
  explicit Desk(const vt::fs::path& dir) : SideStation(dir) {
    s.setErrorHandler([this](runtime::Session&, const runtime::ErrorDescription& e) {
      errors.push_back(e.description + " " + e.fileName);
      return runtime::ErrorAction::Default;
    });
  }
  // The holders open where the desk keeps them.
  void start() { open(data::kAreaPin, "PIN"); }
  // Saves a new company into the nth holder under its record lock.
  void save(std::uint32_t recno, const std::string& company) {
    data::selectArea(s, data::kAreaPin);
    ASSERT_TRUE(data::goTo(s, recno));
    ASSERT_TRUE(data::recordLock(s));
    data::putField(s, "COMPANY", runtime::Value::str(company));
    data::unlock(s);
  }
  std::vector<std::string> errors;
};

std::string companyOf(const vt::fs::path& dir, std::size_t i) {
  return vt::text(vt::readTable(dir, "PIN").at(i), "COMPANY");
}

}  // namespace

TEST(StationFaults, AFullDiskAtOneStationLeavesTheOtherStationsSaveAlone) {
  for (bool together : {false, true}) {
    SCOPED_TRACE(together ? "at once, each on its own thread" : "in turn on one thread");
    vt::TempDir dir;
    vt::makeInstallation(dir.path.string(), false, 5);
    const std::string first = companyOf(dir.path, 0);
    runtime::FailAt full =
        runtime::FailAt(runtime::FileOp::Write, 1, ENOSPC).onFiles("PIN.DBF").fromThenOn();
    std::vector<std::string> aErrors, bErrors;
    // Station A works, closes its tables and ends on the full disk; `between` runs
    // (station B's turn) after A's save.
    auto stationA = [&](const std::function<void()>& between) {
      Desk a(dir.path);
      auto faults = a.installFaults(full);
      a.start();
      a.save(1, "FULL DISK LTD");
      if (between) between();
      data::closeAll(a.s);
      aErrors = a.errors;
    };
    auto stationB = [&] {
      Desk b(dir.path);
      auto mine = b.turn();
      b.start();
      b.save(2, "KOWALSKI TOOLS");
      data::closeAll(b.s);
      bErrors = b.errors;
    };
    if (together) {
      std::thread ta([&] { stationA({}); }), tb(stationB);
      ta.join();
      tb.join();
    } else {
      stationA(stationB);
    }
    EXPECT_TRUE(full.fired());
    ASSERT_FALSE(aErrors.empty()) << "the full disk did not reach station A's handler";
    EXPECT_NE(aErrors.front().find("PIN.DBF"), std::string::npos) << aErrors.front();
    EXPECT_TRUE(bErrors.empty()) << bErrors.front();
    EXPECT_EQ(companyOf(dir.path, 0), first);
    EXPECT_EQ(companyOf(dir.path, 1), "KOWALSKI TOOLS");
  }
}
