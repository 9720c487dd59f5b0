// Re-indexing: the index groups, CINDEX's window and stored key, the maintenance run.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "data/catalogue.h"
#include "data/cindex.h"
#include "data/opendbfs.h"
#include "data/reindex.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "desk/config.h"
#include "desk/vars.h"
#include "runtime/expr/expr.h"
#include "runtime/files/file.h"
#include "runtime/memvar/memvar.h"
#include "runtime/table/ntx_index.h"
#include "runtime/table/work_area.h"
#include "runtime/value/text.h"
#include "shell/colorset.h"
#include "shell/startup.h"
#include "startup_fixture.h"
#include "support/file_dates.h"

namespace virivu::testing {
namespace {

using runtime::Value;

// Takes the host path of an index and reads the key from its header. A failed open comes back as
// the message in angle brackets, so the caller's comparison fails and shows the reason.
std::string storedKey(const std::string& ntx) {
  auto ix = runtime::NtxIndex::open(ntx, true, true);
  if (!ix) return "<" + ix.failure().message + ">";
  return (*ix)->header().keyExpr;
}

std::string slurpFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names come from the catalogue's groups, so an index added there is covered by the tests that
// use this list.
std::vector<std::string> allIndexFiles() {
  std::vector<std::string> out;
  for (const data::IndexGroup& g : data::indexGroups())
    for (const data::IndexSpec& ix : g.indexes) out.push_back(std::string(ix.file) + ".NTX");
  return out;
}

// Every group of a fresh installation, built by a first start.
void firstStart(const std::string& dir) {
  // A guard of its own lets tests without hooks call this. In a test that has a guard the two
  // nest: the outer desk is put back on return, and its mainMenu hook is neither used nor changed
  // here.
  HooksGuard hooks;
  testHooks().mainMenu = [](runtime::Session&) { throw runtime::QuitException{0}; };
  StartStation st(dir);
  // A failed ASSERT leaves only this function, not the test that called it.
  ASSERT_EQ(shell::VIRIVU(st.s, {}, {.logo = false}), 0);
}

// This form of last_write_time throws when the file is missing, so a lost index ends the test
// instead of giving a time to compare.
fs::file_time_type stamp(const TempDir& d, const std::string& f) {
  return fs::last_write_time(d.file(f));
}

TEST(StartupIndex, TheProgressHookDrawsTheBar) {
  TempDir d;
  makeInstallation(d.path);
  StartStation st(d.path);
  shell::COLORSET(st.s);
  // Makes FCINDEX and FNINDEX known by name; the evalText calls below look them up.
  shell::registerDeskFunctions();
  // An empty table: 50 x B2h.
  ASSERT_TRUE(data::USE_NET(st.s, "OPEN"));
  Value bar;
  runtime::evalText(st.s, "FCINDEX()", bar);
  // The results are neutral: FCINDEX gives an empty text, which adds nothing to a text key, and
  // FNINDEX gives 0, which adds nothing to a number.
  EXPECT_TRUE(bar.isStr() && bar.asStr().empty());
  EXPECT_EQ(st.s.screen().text(14, 21, 50), std::string(50, '\xB2'));
  // Record 3 of 12: 12 x DBh (3 / 12 x 50, whole blocks).
  ASSERT_TRUE(data::USE_NET(st.s, "PIN"));
  ASSERT_TRUE(st.s.areas().current().goTo(3));
  // Wipes the full bar of the empty table, so that what is read next was drawn by this call.
  st.s.screen().clear(14, 0, 14, 79);
  Value v;
  runtime::evalText(st.s, "FNINDEX()", v);
  EXPECT_TRUE(v.isNum() && v.asNum() == 0);
  // Reading 13 columns shows where the bar ends as well: 3 / 12 x 50 = 12.5 is cut to 12 blocks,
  // and the 13th column stays blank.
  EXPECT_EQ(st.s.screen().text(14, 21, 13), std::string(12, '\xDB') + ' ');
  // The same bar again after something else drew over it (a build draws it for every
  // record, and only redraws what changed): it is back.
  st.s.screen().say(14, 25, "*");
  runtime::evalText(st.s, "FNINDEX()", v);
  EXPECT_EQ(st.s.screen().text(14, 21, 13), std::string(12, '\xDB') + ' ');
  // With the row wiped, the bar can only come from FCINDEX, which must draw the same one for
  // record 3 as FNINDEX did.
  st.s.screen().clear(14, 0, 14, 79);
  runtime::evalText(st.s, "FCINDEX()", v);
  EXPECT_EQ(st.s.screen().text(14, 21, 13), std::string(12, '\xDB') + ' ');
}

TEST(StartupIndex, CindexStoresTheKeyWithoutTheHook) {
  TempDir d;
  makeInstallation(d.path);
  StartStation st(d.path);
  shell::COLORSET(st.s);
  shell::registerDeskFunctions();
  struct Case {
    const char* table;
    const char* key;
  };
  for (const Case& c : {Case{"PIN", "LNAME"}, Case{"PIN", "CUSTOMER"}, Case{"PIN", "DATE"},
                        Case{"OPEN", "PIN"}, Case{"INCIDENT", data::kIncioOpenVisualKey}}) {
    data::selectArea(st.s, 1);
    EXPECT_TRUE(data::CINDEX(st.s, c.table, "TESTIDX", c.key)) << c.key;
    EXPECT_EQ(storedKey(d.file("TESTIDX.NTX")), c.key);
    // The file is the one the plain rebuild writes: the hook changes no key.
    EXPECT_TRUE(data::createIndex(st.s, "PLAINIDX.NTX", c.key));
    // Closes the plain index before the bytes of the two files are compared.
    data::clearIndexes(st.s);
    // The whole files must agree, header included, so a progress hook left in the stored key would
    // show here as well.
    EXPECT_EQ(slurpFile(d.file("TESTIDX.NTX")), slurpFile(d.file("PLAINIDX.NTX"))) << c.key;
    // The index is closed, the table stays open; the window is gone.
    EXPECT_EQ(st.s.areas().current().orderCount(), 0);
    EXPECT_EQ(st.s.screen().text(9, 20, 19), std::string(19, ' '));
  }
  // A hook in the key runs once per record of the build, on that record, as the
  // progress bar's FCINDEX() does; the registered progress hooks are never replaced.
  EXPECT_FALSE(runtime::functions().add("FCINDEX", [](runtime::Call&, Value&) { return true; }));
  // The progress bar is drawn for each record after its key: a record's key sees the
  // bar of the record before it (none yet at the first).
  std::vector<std::uint32_t> seen;
  std::vector<std::string> bars;
  // Notes the record and the bar at each evaluation, and returns an empty text so that the key
  // stays FNAME. The lambda refers to locals of this test, while the function table belongs to no
  // session: SEENHOOK may be evaluated only while this test runs.
  runtime::functions().add("SEENHOOK", [&](runtime::Call& c, Value& out) {
    seen.push_back(c.session().areas().current().recno());
    bars.push_back(c.session().screen().text(14, 21, 50));
    out.setStr("");
    return true;
  });
  data::selectArea(st.s, 1);
  EXPECT_TRUE(data::CINDEX(st.s, "PIN", "HOOKED", "FNAME+SEENHOOK()"));
  std::set<std::uint32_t> records(seen.begin(), seen.end());
  // A set, because the key may be evaluated more often than once per record, for instance to learn
  // its type and width before the build.
  EXPECT_EQ(records.size(), 12u);
  EXPECT_EQ(*records.begin(), 1u);
  ASSERT_GE(seen.size(), 12u);
  // The build proper is the last 12 calls. If there were 13 in all, i runs from 1 to 12, and
  // seen[1] must be record 1, seen[12] record 12.
  for (std::size_t i = seen.size() - 12; i < seen.size(); ++i) {
    const std::uint32_t r = seen[i];
    EXPECT_EQ(r, i - (seen.size() - 12) + 1);
    // Record r sees the bar of r - 1 finished records: none at record 1; at record 4, 3 / 12 x 50
    // = 12.5, so 12 blocks and 38 blanks; at record 12, 45 blocks.
    const auto done = static_cast<std::size_t>(static_cast<double>(r - 1) / 12 * 50);
    EXPECT_EQ(bars[i], std::string(done, '\xDB') + std::string(50 - done, ' ')) << "record " << r;
  }
  // A function that the caller put in the key stays in it; only the progress hook is kept out of
  // the header.
  EXPECT_EQ(storedKey(d.file("HOOKED.NTX")), "FNAME+SEENHOOK()");
  // The stored key is what the table layer evaluates on reopening: PIN order by LNAME.
  ASSERT_TRUE(data::CINDEX(st.s, "PIN", "BYNAME", "LNAME"));
  ASSERT_TRUE(data::setIndex(st.s, "BYNAME"));
  data::goTop(st.s);
  std::string prev;
  for (int n = 0; !data::eof(st.s); ++n) {
    std::string name = data::fieldValue(st.s, "LNAME")->asStr();
    // Equal names may follow each other, so the test is "not less" and not "greater".
    EXPECT_LE(prev, name);
    prev = name;
    // An ASSERT, since a skip that fails without reaching the end would keep this loop going.
    ASSERT_TRUE(st.s.areas().current().skip(1));
  }
}

TEST(StartupIndex, CindexLeavesAnIndexAnotherStationHoldsOpen) {
  TempDir d;
  makeInstallation(d.path);
  StartStation other(d.path);
  ASSERT_TRUE(data::USE_NET(other.s, "CAT1"));
  // The station that builds the index keeps it open afterwards, and that is what stands in the way
  // of the second station.
  ASSERT_TRUE(data::createIndex(other.s, "CAT1.NTX", "CATEGORY"));
  StartStation st(d.path);
  shell::COLORSET(st.s);
  std::vector<std::string> row14;
  st.driver.onWait([&] { row14.push_back(st.driver.trimmedRow(14)); });
  EXPECT_FALSE(data::CINDEX(st.s, "CAT1", "CAT1", "CATEGORY"));
  // One wait in all: the message is shown once, and CINDEX gives up without trying again.
  ASSERT_EQ(row14.size(), 1u);
  EXPECT_NE(row14[0].find(" Sorry, but this index is in use!"), std::string::npos);
  EXPECT_TRUE(d.has("CAT1.NTX"));
}

TEST(StartupIndex, ATestFileDecidesWhetherTheCustomerGroupIsRebuilt) {
  TempDir d;
  makeInstallation(d.path, /*demo=*/true, 50);
  firstStart(d.path);
  for (const std::string& f : allIndexFiles()) EXPECT_TRUE(d.has(f)) << f;

  StartStation st(d.path);
  // This station did not go through start-up, so the D_ variables that the index run reads have to
  // be set by hand.
  desk::assignConfigDefaults(st.s);
  // Turns the daily rule off, so that a missing test file is the one reason left for a rebuild.
  st.s.memvars().assign("D_AINDEX", Value::logical(false));
  shell::COLORSET(st.s);
  // Everything there, no daily rule: nothing is rebuilt.
  EXPECT_EQ(data::runIndexGroups(st.s, false), 0);
  // CUSTNAME is not a test file: still missing afterwards.
  fs::remove(d.file("CUSTNAME.NTX"));
  EXPECT_EQ(data::runIndexGroups(st.s, false), 0);
  EXPECT_FALSE(d.has("CUSTNAME.NTX"));
  // CUSTPHON is one: all five customer indexes come back, nothing else is touched.
  auto pinStamp = stamp(d, "PIN.NTX");
  fs::remove(d.file("CUSTPHON.NTX"));
  // The result counts rebuilt groups, not files: five indexes come back, but they are one group.
  EXPECT_EQ(data::runIndexGroups(st.s, false), 1);
  for (const char* f : {"CUSTOMER.NTX", "CUSTNAME.NTX", "CUSTSHIP.NTX", "CUSTPHON.NTX", "CUSTZIP.NTX"})
    EXPECT_TRUE(d.has(f)) << f;
  EXPECT_EQ(stamp(d, "PIN.NTX"), pinStamp);
  // The key is the last four characters of the phone number without its trailing blanks. SPACE(4)
  // in front keeps it four wide for short entries: "555-1234" gives "1234", "12" gives two blanks
  // and "12", an empty phone four blanks.
  EXPECT_EQ(storedKey(d.file("CUSTPHON.NTX")), "RIGHT(SPACE(4)+RTRIM(PHONE),4)");
  // With the daily rule an index dated yesterday is rebuilt.
  st.s.memvars().assign("D_AINDEX", Value::logical(true));
  const DayTime yesterday = againstShift(d.file("PIN.NTX"), testToday() - 1, 3600);
  ASSERT_TRUE(st.s.files().setModified("PIN.NTX", yesterday.julian, yesterday.secondsOfDay));
  EXPECT_GE(data::runIndexGroups(st.s, false), 1);
  EXPECT_NE(stamp(d, "PIN.NTX"), pinStamp);
}

TEST(StartupIndex, TheParameterIndexInAnyCaseRebuildsEverythingAndEnds) {
  for (const char* parm : {"INDEX", "index", "ReIndex"}) {
    HooksGuard hooks;
    bool menu = false;
    // Quits if the menu is reached, so that a failure shows in the flag instead of leaving the
    // test in the menu. firstStart() runs on its own desk and does not set the flag.
    testHooks().mainMenu = [&](runtime::Session&) {
      menu = true;
      throw runtime::QuitException{0};
    };
    TempDir d;
    makeInstallation(d.path, true, 40);
    firstStart(d.path);
    ASSERT_TRUE(fs::exists(d.file("PIN.NTX")));
    // Set back by two days so that a rebuild is sure to change the time, however soon it follows
    // the first start.
    for (const std::string& f : allIndexFiles()) setFileDate(d.file(f), testToday() - 2);
    auto old = stamp(d, "HISTPIN.NTX");
    StartStation st(d.path);
    EXPECT_EQ(shell::VIRIVU(st.s, {parm}, {.logo = false}), 0) << parm;
    EXPECT_FALSE(menu) << parm;
    for (const std::string& f : allIndexFiles()) EXPECT_NE(stamp(d, f), old) << parm << " " << f;
  }
}

// Perl's XBase::Index walks an index we wrote; its order must be the table's key order.
TEST(StartupIndex, TheRebuiltIndexesReadInOrderWithXBaseIndex) {
  // Tries to load the module and skips the test where that fails, since Perl and the module are no
  // part of the program.
  if (std::system("/usr/bin/perl -MXBase::Index -e 1 2>/dev/null") != 0)
    GTEST_SKIP() << "Perl's XBase::Index (libdbd-xbase-perl) is not installed";
  TempDir d;
  makeInstallation(d.path, true, 120);
  {
    HooksGuard hooks;
    // No mainMenu hook is set: with INDEX the run ends before it gets to the menu.
    StartStation st(d.path);
    ASSERT_EQ(shell::VIRIVU(st.s, {"INDEX"}, {.logo = false}), 0);
  }
  std::string script = d.file("walk.pl");
  // Prints one record number per index entry, in index order. The temporary stream closes at the
  // end of the statement, so the script is complete on disk before Perl reads it.
  std::ofstream(script) << "use XBase::Index; my $i = XBase::Index->new($ARGV[0], type => $ARGV[1]) or "
                           "die XBase::Index->errstr;"
                           " $i->prepare_select; while (my ($k, $r) = $i->fetch) { print \"$r\\n\"; }";
  struct Case {
    const char* ntx;
    const char* type;
  };
  for (auto [ntx, type] : {Case{"PIN.NTX", "C"}, Case{"PINLNAME.NTX", "C"}, Case{"PINCUST.NTX", "N"},
                           Case{"CUSTPHON.NTX", "C"}, Case{"HISTPIN.NTX", "C"},
                           Case{"INCIOPEN.NTX", "C"}, Case{"INCIDENT.NTX", "N"}}) {
    std::string cmd = "/usr/bin/perl " + script + " " + d.file(ntx) + " " + type;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    std::vector<std::uint32_t> perl;
    for (unsigned r; std::fscanf(p, "%u", &r) == 1;) perl.push_back(r);
    // The exit status tells a script that died from one that reached the end; either way the
    // reading loop just stops.
    EXPECT_EQ(pclose(p), 0) << ntx;
    // Our own walk in key order.
    auto ix = runtime::NtxIndex::open(d.file(ntx), true, true);
    ASSERT_TRUE(ix);
    std::vector<std::uint32_t> ours;
    ASSERT_TRUE((*ix)->walk([&](std::string_view, std::uint32_t r) { ours.push_back(r); }));
    // Compares the record numbers in sequence, so records with equal keys must come in the same
    // order too.
    EXPECT_EQ(perl, ours) << ntx;
    // Two empty lists would also be equal, so there must be entries to compare.
    EXPECT_FALSE(ours.empty()) << ntx;
  }
}

}  // namespace
}  // namespace virivu::testing

namespace virivu::testing {
namespace {

TEST(StartupIndex, BigpackRemovesDeletedRecordsAndRebuildsEverything) {
  TempDir d;
  makeInstallation(d.path, true, 30);
  firstStart(d.path);
  StartStation st(d.path);
  shell::COLORSET(st.s);
  ASSERT_TRUE(data::USE_NET(st.s, "PIN", true));
  for (std::uint32_t r : {2u, 5u, 7u}) {
    ASSERT_TRUE(st.s.areas().current().goTo(r));
    ASSERT_TRUE(st.s.areas().current().setDeleted(true));
  }
  // Frees PIN before the pack, which has to work on the table itself.
  data::closeArea(st.s);
  fs::remove(d.file("PINLNAME.NTX"));
  data::BIGPACK(st.s);
  EXPECT_EQ(st.countRow24("Packing:"), 0);  // no waits: the messages only pass by
  data::selectArea(st.s, 2);
  EXPECT_EQ(data::alias(st.s), "PIN");  // every table open again
  // Of 30 records, 2, 5 and 7 were marked as deleted: 27 remain.
  EXPECT_EQ(data::recordCount(st.s), 27u);
  EXPECT_TRUE(d.has("PINLNAME.NTX"));
  // Four orders on PIN, with the removed PINLNAME among them.
  EXPECT_EQ(st.s.areas().current().orderCount(), 4);
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole content; with empty bytes the file stays, 0 bytes long. The stream is closed
// on return, so the next reader gets all of it.
void spill(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

TEST(StartupIndex, ADamagedFastFindIndexIsRebuiltAsIfMissing) {
  TempDir d;
  makeInstallation(d.path, /*demo=*/true, 50);
  firstStart(d.path);
  ASSERT_TRUE(d.has("PIN.VEZ"));
  const std::string whole = slurp(d.file("PIN.VEZ"));
  ASSERT_GT(whole.size(), 512u);
  // One sample for each way to fail: nothing at all, 100 bytes of a 512-byte header, a sound
  // header with the last byte of the data gone, and the right length with a header that makes no
  // sense.
  const std::vector<std::pair<const char*, std::string>> damage = {
      {"empty", ""},
      {"shorter than its header", whole.substr(0, 100)},
      {"a count past its signatures", whole.substr(0, whole.size() - 1)},
      {"a header the engine refuses", std::string(512, '\x7F') + whole.substr(512)},
  };
  for (const auto& [what, bytes] : damage) {
    spill(d.file("PIN.VEZ"), bytes);
    StartStation st(d.path);
    desk::assignConfigDefaults(st.s);
    st.s.memvars().assign("D_AINDEX", Value::logical(false));  // not the daily rule
    shell::COLORSET(st.s);
    shell::registerDeskFunctions();
    ASSERT_TRUE(data::OPENDBFS(st.s)) << what;
    // The table has not changed, so a rebuild must give the very same bytes as the first start
    // did.
    EXPECT_EQ(slurp(d.file("PIN.VEZ")), whole) << what;
    // Closes PIN.VEZ with the tables before the next pass writes over it.
    data::closeAll(st.s);
  }
  // A whole index is left as it is.
  auto before = stamp(d, "PIN.VEZ");
  StartStation st(d.path);
  desk::assignConfigDefaults(st.s);
  st.s.memvars().assign("D_AINDEX", Value::logical(false));
  shell::COLORSET(st.s);
  ASSERT_TRUE(data::OPENDBFS(st.s));
  EXPECT_EQ(stamp(d, "PIN.VEZ"), before);
}

TEST(StartupIndex, AnIndexHeldByAnotherProgramIsWaitedForNeverSkipped) {
  TempDir d;
  makeInstallation(d.path, /*demo=*/true, 50);
  firstStart(d.path);
  for (bool releasedInTime : {false, true}) {
    // Another program holds PINCUST.NTX exclusively (as a tool building it does).
    auto held = std::make_unique<runtime::File>(std::move(
        runtime::File::open(d.file("PINCUST.NTX"), runtime::Access::ReadWrite, runtime::Share::Exclusive)
            .value()));
    StartStation st(d.path);
    desk::assignConfigDefaults(st.s);
    st.s.memvars().assign("D_AINDEX", Value::logical(false));
    shell::COLORSET(st.s);
    int errors = 0;
    // Counts run-time errors without handling them, to show that a held index does not get as far
    // as the error handler.
    st.s.setErrorHandler([&](runtime::Session&, const runtime::ErrorDescription&) {
      ++errors;
      return runtime::ErrorAction::Default;
    });
    std::vector<std::string> countDown;
    st.driver.onWait([&] {
      std::string row = runtime::trimmed(st.s.screen().text(15, 12, 20));
      if (row.rfind("Count Down", 0) == 0) countDown.push_back(row);
      // The callback keeps row 24 as well, because countRow24 below searches this list.
      st.row24.push_back(st.driver.trimmedRow(24));
      // Lets go of the file at the second step of the count, so a later try finds it free. In the
      // first pass the file is held until the end of the loop body.
      if (releasedInTime && countDown.size() == 2) held.reset();
    });
    const bool opened = data::OPENDBFS(st.s);
    EXPECT_EQ(errors, 0) << "a held index is waited for, not an error";
    ASSERT_GE(countDown.size(), 2u);
    EXPECT_EQ(countDown.front(), "Count Down: 6");
    data::selectArea(st.s, 2);
    if (releasedInTime) {
      EXPECT_TRUE(opened);
      // All four orders are there, so PINCUST.NTX was opened after the wait and not left out.
      EXPECT_EQ(st.s.areas().current().orderCount(), 4);
    } else {
      EXPECT_FALSE(opened);
      // The count runs from 6 with one wait for each step, and then the table is given up.
      EXPECT_EQ(countDown.size(), 6u);
      EXPECT_FALSE(data::areaUsed(st.s)) << "the PIN table ran on without PINCUST.NTX";
      EXPECT_GE(st.countRow24("Could not open the PIN database"), 1);
    }
    data::closeAll(st.s);
  }
}

}  // namespace
}  // namespace virivu::testing
