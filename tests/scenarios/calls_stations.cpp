// Several stations at one drop directory and one reference counter: every call file
// becomes exactly one log entry, a claim a dead station left is imported by the next
// station, a live station's claim is let be, and references taken at the same time
// are all different.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>

#include "calls/call_records.h"
#include "calls/drop_dir.h"
#include "calls/intake.h"
#include "calls_support.h"
#include "data/areas.h"
#include "runtime/files/file.h"
#include "runtime/files/files.h"
#include "runtime/term/screen_driver.h"

using namespace virivu;
using namespace virivu::runtime;
namespace vt = virivu::testing;
using vt::CallDesk;

namespace {

// A station of its own standing in the installation, LOG and INLOG open where the
// desk keeps them.
struct BareStation : vt::SideStation {
  explicit BareStation(const vt::fs::path& dir) : SideStation(dir, true) {
    open(data::kAreaLog, "LOG", {});
    open(data::kAreaInlog, "INLOG", {});
  }
  calls::ImportResult import() {
    calls::ImportHooks h;
    h.draw = false;
    return calls::importCallFiles(s, "C:\\LOG\\", h);
  }
};

// The installation as station i sees it. With VIRIVU_ALSO_AT set (the test
// directory's place, TMPDIR, as another machine sees it: a second mount of the
// network file system TMPDIR lies on), every second station works through it.
vt::fs::path stationDir(const vt::fs::path& dir, int i) {
  const char* also = std::getenv("VIRIVU_ALSO_AT");
  if (!also || !*also || i % 2 == 0) return dir;
  auto base = vt::fs::canonical(vt::fs::temp_directory_path());
  auto rel = dir.lexically_relative(base);
  EXPECT_FALSE(rel.empty() || *rel.begin() == "..") << dir << " is not under TMPDIR " << base;
  return vt::fs::path(also) / rel;
}

std::string pinOf(int i) {
  std::string n = std::to_string(i);
  return "3" + std::string(10 - n.size(), '0') + n;
}

}  // namespace

TEST(CallStations, TwoStationsImportingOneDropDirectoryTakeEveryFileExactlyOnce) {
  CallDesk c;
  constexpr int kFiles = 600;
  for (int i = 1; i <= kFiles; ++i)
    c.drop(CallDesk::nameOf(pinOf(i)), "0 1\r\n" + std::to_string(i % 9 + 1) + "\r\n");
  {
    virivu::testing::SideStation side(c.dir());
    Session& s = side.s;
    data::selectArea(s, 1);
    ASSERT_TRUE(data::openTable(s, "PINAPPS.DBF", true));
    ASSERT_TRUE(data::createIndex(s, "PINAPPS.NTX", "PIN+CATEGORY"));
    data::closeAll(s);
  }
  vt::inStations(2, [&](int i) {
    BareStation st(stationDir(c.dir(), i));
    auto r = st.import();
    return r.listed ? 0 : 1;
  });
  // A call deferred for the log's file lock comes in with the next import.
  BareStation last(c.dir());
  last.import();
  data::closeAll(last.s);

  std::multiset<std::string> pins;
  for (const auto& r : c.rows("LOG")) pins.insert(vt::text(r, "PIN"));
  EXPECT_EQ(pins.size(), static_cast<std::size_t>(kFiles));
  for (int i = 1; i <= kFiles; ++i) EXPECT_EQ(pins.count(pinOf(i)), 1u) << pinOf(i);
  std::size_t left = 0;
  for (auto& e : vt::fs::directory_iterator(c.dir() / "LOG")) left += e.is_regular_file();
  EXPECT_EQ(left, 0u);
  // No PIN got its category recorded twice (a category whose append to PINAPPS
  // found the file lock taken every time is not recorded, as the desk does).
  std::multiset<std::string> apps;
  for (const auto& r : c.rows("PINAPPS"))
    if (vt::text(r, "CATEGORY") == "NETWORK") apps.insert(vt::text(r, "PIN"));
  for (const std::string& p : apps) EXPECT_EQ(apps.count(p), 1u) << p;
  // How many found the lock free depends on how the two stations were scheduled (on
  // a busy machine most can miss it): some did, none twice.
  EXPECT_GT(apps.size(), 0u);
}

TEST(CallStations, AClaimLeftByADeadStationIsImportedAndALiveOnesIsLetBe) {
  CallDesk c;
  std::string dead = pinOf(1), live = pinOf(2);
  c.drop(CallDesk::nameOf(dead), "1\r\n5\r\n");
  // A station claims the file and dies before the log record is written.
  vt::inStations(1, [&](int) {
    BareStation st(c.dir());
    calls::DropDir drop(st.s, "C:\\LOG\\");
    auto claimed = drop.claim(CallDesk::nameOf(dead));
    if (!claimed) return 1;
    _exit(0);  // no log record, the claim file stays
  });
  bool claimLeft = false;
  for (auto& e : vt::fs::directory_iterator(c.dir() / "LOG"))
    claimLeft |= calls::isClaimName(e.path().filename().string());
  EXPECT_TRUE(claimLeft);
  EXPECT_FALSE(c.d.st.dir.has("LOG/" + CallDesk::nameOf(dead)));

  // A live station's claim: the file locked by another open file.
  std::string liveClaim = CallDesk::nameOf(live) + ".~0123ABCD";
  c.drop(liveClaim, "1\r\n6\r\n");
  auto held = File::open((c.dir() / "LOG" / liveClaim).string(), Access::ReadWrite, Share::None);
  ASSERT_TRUE(held.ok());
  ASSERT_TRUE(*held->tryLock(0, 0));
  {
    BareStation st(c.dir());
    auto r = st.import();
    EXPECT_EQ(r.imported, 1);
  }
  auto log = c.rows("LOG");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(vt::text(log[0], "PIN"), dead);
  EXPECT_EQ(vt::text(log[0], "STATION"), "5");
  EXPECT_TRUE(c.d.st.dir.has("LOG/" + liveClaim));
  // The live station goes away without finishing: the next import takes its call.
  held->close();
  {
    BareStation st(c.dir());
    EXPECT_EQ(st.import().imported, 1);
  }
  log = c.rows("LOG");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(vt::text(log[1], "PIN"), live);
  EXPECT_FALSE(c.d.st.dir.has("LOG/" + liveClaim));
}

// Where the file system refuses a no-replace rename the claim is a link and a removal;
// a station that dies between the two leaves the call file under both names. Whichever
// name the next station finds first, the call comes in once and no name stays.
TEST(CallStations, AClaimHalfMadeByALinkIsImportedOnce) {
  for (bool claimNameFirst : {false, true}) {
    SCOPED_TRACE(claimNameFirst);
    CallDesk c;
    std::string pin = pinOf(3), name = CallDesk::nameOf(pin);
    c.drop(name, "1\r\n7\r\n");
    std::string claim = name + ".~DEAD0001";
    ASSERT_EQ(::link((c.dir() / "LOG" / name).c_str(), (c.dir() / "LOG" / claim).c_str()), 0);
    {
      BareStation st(c.dir());
      calls::DropDir drop(st.s, "C:\\LOG\\");
      auto claimed = drop.claim(claimNameFirst ? claim : name);
      ASSERT_TRUE(claimed);
      EXPECT_FALSE(c.d.st.dir.has("LOG/" + (claimNameFirst ? name : claim)));
      drop.finish(*claimed);
    }
    {
      BareStation st(c.dir());
      EXPECT_EQ(st.import().imported, 0);
    }
    std::size_t left = 0;
    for (auto& e : vt::fs::directory_iterator(c.dir() / "LOG")) left += e.is_regular_file();
    EXPECT_EQ(left, 0u);
  }
}

TEST(CallStations, ReferencesTakenAtTheSameTimeAreAllDifferent) {
  CallDesk c;
  double start = vt::number(c.rows("REFER.CFG").at(0), "REFERENCE");
  constexpr int kEach = 150;
  vt::inStations(2, [&](int i) {
    Session s;
    if (!s.files().mapDrive('C', stationDir(c.dir(), i).string()).ok()) return 1;
    ScreenDriver driver{s};
    std::ofstream out((c.dir() / ("refs" + std::to_string(i))).string());
    for (int k = 0; k < kEach; ++k) out << calls::nextReference(s) << "\n";
    return 0;
  });
  std::set<double> seen;
  for (int i = 0; i < 2; ++i) {
    std::ifstream in((c.dir() / ("refs" + std::to_string(i))).string());
    double r;
    int n = 0;
    while (in >> r) {
      EXPECT_TRUE(seen.insert(r).second) << "reference " << r << " given twice";
      EXPECT_GT(r, start);
      ++n;
    }
    EXPECT_EQ(n, kEach);
  }
  EXPECT_EQ(vt::number(c.rows("REFER.CFG").at(0), "REFERENCE"), start + 2 * kEach);
}

// Two stations choose the same waiting log entry and take it at the same moment:
// exactly one of them gets the call, the other is refused; one call record, one
// reference, the PIN holder's counter raised once. Many rounds, each with a new
// entry, both stations released together at a pipe.
TEST(CallStations, TwoStationsTakingOneEntryAtOnceMakeOneCall) {
  CallDesk c;
  std::string pin = c.pin();
  double callsBefore = vt::number(c.rows("PIN").at(0), "CALLS");
  constexpr int kRounds = 40;
  for (int round = 0; round < kRounds; ++round) {
    c.drop(CallDesk::nameOf(pin), "0 1\r\n" + std::to_string(round % 9 + 1) + "\r\n");
    {
      BareStation importer(c.dir());
      ASSERT_EQ(importer.import().imported, 1);
      data::closeAll(importer.s);
    }
    std::optional<Session> s;
    std::optional<ScreenDriver> driver;
    auto choose = [&](int i) {
      s.emplace();
      driver.emplace(*s);
      if (!s->files().mapDrive('C', stationDir(c.dir(), i).string()).ok()) return 1;
      const std::pair<int, const char*> tables[] = {{data::kAreaPin, "PIN.DBF"},
                                                    {data::kAreaIncident, "INCIDENT.DBF"},
                                                    {data::kAreaLog, "LOG.DBF"}};
      for (auto [area, file] : tables) {
        data::selectArea(*s, area);
        if (!data::openTable(*s, file, false)) return 2;
      }
      // The entry both operators chose: the newest one, still waiting.
      data::selectArea(*s, data::kAreaLog);
      runtime::DBGOTO(*s, data::recordCount(*s));
      if (s->areas().current().deleted()) return 4;
      data::selectArea(*s, data::kAreaPin);
      std::uint32_t n = data::recordCount(*s);
      for (std::uint32_t r = 1; r <= n; ++r) {
        runtime::DBGOTO(*s, r);
        if (vt::rtrim(data::fieldValue(*s, "PIN")->asStr()) == pin) break;
      }
      data::selectArea(*s, data::kAreaLog);
      return 0;
    };
    for (int i = 0; i < 2; ++i) vt::fs::remove(c.dir() / ("took" + std::to_string(i)));
    vt::inStations(
        2,
        [&](int i) {
          calls::TakenCall t = calls::takeLogEntry(*s, true);
          std::ofstream((c.dir() / ("took" + std::to_string(i))).string()) << (t.refused    ? "refused"
                                                                               : t.appended ? "taken"
                                                                                            : "failed")
                                                                           << "\n";
          data::closeAll(*s);
          return 0;
        },
        choose);
    std::multiset<std::string> outcomes;
    for (int i = 0; i < 2; ++i) {
      std::ifstream in((c.dir() / ("took" + std::to_string(i))).string());
      std::string w;
      in >> w;
      outcomes.insert(w);
    }
    EXPECT_EQ(outcomes.count("taken"), 1u) << "round " << round;
    EXPECT_EQ(outcomes.count("refused"), 1u) << "round " << round;
    ASSERT_EQ(c.live("INCIDENT").size(), static_cast<std::size_t>(round + 1)) << "round " << round;
  }
  std::set<double> refs;
  for (const auto& r : c.live("INCIDENT")) refs.insert(vt::number(r, "REFERENCE"));
  EXPECT_EQ(refs.size(), static_cast<std::size_t>(kRounds));
  EXPECT_EQ(c.live("LOG").size(), 0u);
  EXPECT_EQ(vt::number(c.rows("PIN").at(0), "CALLS"), callsBefore + kRounds);
}
