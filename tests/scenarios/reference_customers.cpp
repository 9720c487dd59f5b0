// The customer browser on the real main screen: the next free number, Esc during
// the walk, deleting and recalling, the phone search, and the rights D_ADDCUST gives.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <set>

#include "main_support.h"
#include "reference/customer.h"
#include "reference/reference_actions.h"
#include "reference_support.h"
#include "runtime/table/table_check.h"
#include "runtime/table/work_area.h"
#include "runtime/value/text.h"
#include "support/kill_at.h"
#include "support/temp_dir.h"

using namespace virivu;
using namespace virivu::runtime;
namespace vt = virivu::testing;
using vt::MainDesk;
using vt::Row;

namespace {

Row customer(double n, const std::string& name, const std::string& phone = "") {
  return {{"CUSTOMER", Value::num(n)}, {"NAME", Value::str(name)}, {"PHONE", Value::str(phone)}};
}

// The index files are removed after the fill. A test that opens the table from a side station
// therefore has to build the indexes it needs first, as the two tests with several processes do.
void customers(MainDesk& d, const std::vector<Row>& rows) {
  vt::fillTable(d.st.dir.path, "CUSTOMER", rows);
  vt::removeIndexes(d.st.dir.path);
}

struct Customers {
  std::uint32_t count = 0;
  std::vector<double> numbers;  // in record order
};
// Reads through the desk's own session, in the work area the browser uses. Going by record number
// makes numbers.back() the record appended last, whatever index order is active, and records
// marked deleted are counted as well.
Customers readCustomers(MainDesk& d) {
  Session& s = d.st.s;
  data::AreaGuard g(s);
  data::selectArea(s, 1);
  WorkArea& a = s.areas().current();
  Customers c;
  c.count = a.recCount();
  const std::uint32_t back = a.recno();
  for (std::uint32_t r = 1; r <= c.count; ++r) {
    DBGOTO(s, r);
    c.numbers.push_back(fieldGet(s, "CUSTOMER").asNum());
  }
  // The browser on the screen shares this record pointer. Left on the last record, it would make
  // the script's next key act on another customer.
  DBGOTO(s, back);
  return c;
}

}  // namespace

// Ctrl N takes the highest number + 1 below 999999, else the lowest free number from
// 100000 up; numbers below 100000 are not in the walk's way.
TEST(CustomerBrowser, ANewCustomerGetsTheNextFreeNumber) {
  struct Case {
    const char* what;
    std::vector<double> taken;
    double expected;
  };
  // In the first case 999999 is taken, so the search starts at 100000, passes 100000 and 100001
  // and stops at 100002. In the second the highest is 100041, so 100042 is expected although
  // 100003 is free. In the third 500 plays no part, and 100000 being taken gives 100001.
  const Case cases[] = {
      {"with the seed record: the gap", {999999, 100000, 100001, 100003}, 100002},
      {"without the seed: the highest + 1", {100007, 100041, 100002}, 100042},
      {"small numbers do not count", {999999, 500, 100000}, 100001},
      {"an empty table", {}, 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has a desk of its own, so a customer added in one cannot shift the number expected
    // in the next.
    MainDesk d(true);
    reference::addActions(d.theDesk());
    std::vector<Row> rows;
    for (double n : c.taken) rows.push_back(customer(n, "CUSTOMER " + std::to_string(int(n))));
    customers(d, rows);
    int code = d.run({
        [&] { d.type({key::kAltE}); },
        [&] {
          EXPECT_EQ(d.st.at(11, 24, 32), "[ BROWSE THE CUSTOMER DATABASE ]");
          d.type({key::kCtrlN});
        },
        [&] {
          EXPECT_EQ(d.st.at(1, 20, 39), "[ ADD A NEW RECORD - FULL SCREEN EDIT ]");
          // The number is already chosen while the form is open; the record is counted only in the
          // next step, after PgDn has saved it.
          EXPECT_EQ(d.num("D_CUSNUM"), c.expected);
          d.type({key::kPgDn});
        },
        [&] {
          Customers now = readCustomers(d);
          EXPECT_EQ(now.count, c.taken.size() + 1);
          EXPECT_EQ(now.numbers.back(), c.expected);
          EXPECT_EQ(d.st.at(8, 3, 6), vt::numText6(c.expected)) << "the panel shows it";
          throw vt::ScriptDone{};
        },
    });
    // The scripts end by throwing ScriptDone from their last step, and -1 is what run gives back
    // for that.
    EXPECT_EQ(code, -1);
  }
}

// Esc typed during the walk stops it on a number a customer has: that number is not
// issued and no customer is added.
TEST(CustomerBrowser, EscDuringTheWalkNeverIssuesATakenNumber) {
  MainDesk d(true);
  reference::addActions(d.theDesk());
  // The seed at 999999 rules out taking the highest number + 1, and ten taken numbers in a row
  // give the walk something to pass before it reaches a free one.
  std::vector<Row> rows{customer(999999, "SEED")};
  for (int n = 100000; n < 100010; ++n) rows.push_back(customer(n, "C" + std::to_string(n)));
  customers(d, rows);
  int code = d.run({
      [&] { d.type({key::kAltE}); },
      [&] {
        // Both keys are queued together, so Esc is already waiting when the walk begins. Typed in
        // a later step, it would reach the form instead.
        d.type({key::kCtrlN, key::kEsc});
      },
      [&] {
        EXPECT_EQ(d.st.at(24, 0, 55), " No customer added: no free customer number was reached");
        Customers now = readCustomers(d);
        EXPECT_EQ(now.count, rows.size());
      },
      [&] {
        // Back in the browser; a second Ctrl N walks to the end and takes 100010.
        EXPECT_EQ(d.st.at(11, 24, 32), "[ BROWSE THE CUSTOMER DATABASE ]");
        d.type({key::kCtrlN});
      },
      [&] {
        // 100000 to 100009 are taken, so the uninterrupted walk ends on 100010. The stopped
        // attempt before it has used up no number.
        EXPECT_EQ(d.num("D_CUSNUM"), 100010);
        throw vt::ScriptDone{};
      },
  });
  EXPECT_EQ(code, -1);
}

TEST(CustomerBrowser, DeleteRecallPhoneSearchAndTheOrderLeftBehind) {
  MainDesk d(true);
  reference::addActions(d.theDesk());
  // The last four digits differ in all three phones, and so do the first letters of the names, so
  // each search below can land on one customer only.
  customers(d, {customer(100001, "ACME TOOLS", "(302) 555-7611"),
                customer(100002, "BETA CLINIC", "(614) 555-1663"),
                customer(100003, "ZENITH MOTORS", "(517) 555-6248")});
  int code = d.run({
      [&] { d.type({key::kAltE}); },
      [&] {
        // F8 asks for the last four digits of the phone.
        d.type({key::kF8});
      },
      [&] {
        EXPECT_EQ(d.st.at(15, 12, 28), "Enter right 4 digits Phone: ");
        vt::typeText(d, "1663");  // the four characters fill the field and end it
      },
      [&] {
        EXPECT_EQ(d.st.at(3, 3, 11), "BETA CLINIC");
        d.type({key::kCtrlU});
      },
      [&] {
        EXPECT_EQ(d.st.at(24, 28, 9), "<DELETED>");
        // Del on a customer already marked as deleted takes the mark off again, which the next
        // step sees as the marker's place gone blank.
        d.type({key::kDel});
      },
      [&] {
        EXPECT_EQ(d.st.at(24, 28, 9), std::string(9, ' ')) << "recalled";
        // F6: the name order; the screen still leaves order 1 behind.
        d.type({key::kF6});
        vt::typeText(d, "ZEN", {key::kEnter});
      },
      [&] {
        EXPECT_EQ(d.st.at(3, 3, 13), "ZENITH MOTORS");
        d.type({key::kEsc});
      },
      [&] {
        data::AreaGuard g(d.st.s);
        data::selectArea(d.st.s, 1);
        // The name search needed another order. Code that later looks up customers by number in
        // this area relies on order 1 being active again after Esc.
        EXPECT_EQ(d.st.s.areas().current().order(), 1);
        EXPECT_EQ(readCustomers(d).count, 3u);
        throw vt::ScriptDone{};
      },
  });
  EXPECT_EQ(code, -1);
}

TEST(CustomerBrowser, WithoutTheRightToAddNoCustomerIsAddedOrDeleted) {
  MainDesk d(true);
  reference::addActions(d.theDesk());
  customers(d, {customer(100001, "ACME TOOLS")});
  int code = d.run({
      [&] {
        // The right is taken away once the main screen is up and before the browser opens, so the
        // browser starts without it.
        desk::setVar(d.st.s, "D_ADDCUST", Value::logical(false));
        d.type({key::kAltE});
      },
      [&] {
        EXPECT_EQ(d.st.at(22, 1, 26), "Esc (Exit)   F1 (Help)    ");
        d.type({key::kCtrlN, key::kCtrlU});
      },
      [&] {
        // The two keys are checked separately: no deleted marker means Ctrl U did nothing, and an
        // unchanged record count means Ctrl N added nothing.
        EXPECT_EQ(d.st.at(24, 28, 9), std::string(9, ' '));
        EXPECT_EQ(readCustomers(d).count, 1u);
        throw vt::ScriptDone{};
      },
  });
  EXPECT_EQ(code, -1);
}

// Ctrl N then Esc adds nothing, each time again; a customer saved later takes the
// number that was free.
TEST(CustomerBrowser, EscBeforeTheFirstSaveAddsNoCustomer) {
  MainDesk d(true);
  reference::addActions(d.theDesk());
  customers(d, {customer(999999, "SEED"), customer(100000, "FIRST")});
  int code = d.run({
      [&] { d.type({key::kAltE}); },
      [&] { d.type({key::kCtrlN}); },
      [&] {
        EXPECT_EQ(d.st.at(1, 20, 39), "[ ADD A NEW RECORD - FULL SCREEN EDIT ]");
        d.type({key::kEsc});
      },
      [&] {
        EXPECT_EQ(readCustomers(d).count, 2u) << "a blank customer was added";
        d.type({key::kCtrlN});
      },
      [&] { d.type({key::kEsc}); },
      [&] {
        EXPECT_EQ(readCustomers(d).count, 2u);
        d.type({key::kCtrlN});
      },
      [&] {
        // Still 100001 after two abandoned forms: a number is not used up until its customer is
        // saved.
        EXPECT_EQ(d.num("D_CUSNUM"), 100001);
        // Enter on its own keeps the proposed number and moves on to the name; PgDn then saves the
        // form.
        vt::typeText(d, "", {key::kEnter});
        vt::typeText(d, "ACME TOOLS", {key::kPgDn});
      },
      [&] {
        Customers now = readCustomers(d);
        ASSERT_EQ(now.count, 3u);
        EXPECT_EQ(now.numbers.back(), 100001);
        throw vt::ScriptDone{};
      },
  });
  EXPECT_EQ(code, -1);
}

// Four stations (processes) adding customers at once take distinct numbers.
TEST(CustomerBrowser, StationsAddingAtOnceTakeDistinctNumbers) {
  MainDesk d(true);
  customers(d, {customer(999999, "SEED"), customer(100000, "FIRST")});
  {
    // The index is built before any station starts, since customers() removed it. The block ends
    // this side station before the others open the table.
    virivu::testing::SideStation side(d.st.dir.path);
    Session& s = side.s;
    data::selectArea(s, 1);
    ASSERT_TRUE(data::openTable(s, "CUSTOMER.DBF", true));
    ASSERT_TRUE(data::createIndex(s, "CUSTOMER.NTX", "CUSTOMER"));
    data::closeAll(s);
  }
  constexpr int kStations = 4, kAdds = 25;
  // Declared out here because one function opens the station and the other works with it. The
  // stations are processes, so each fills its own copy of this pointer.
  std::unique_ptr<virivu::testing::SideStation> mine;  // each station's own, in its process
  virivu::testing::inStations(
      kStations,
      [&](int) {
        for (int k = 0; k < kAdds; ++k) {
          // No number is settled at this point. The one that counts is what addCustomerRecord
          // gives back, and zero or less is treated as a failed add. The differing return codes
          // tell a failed add (4) from a failed opening (2).
          std::vector<Value> v = reference::newCustomerValues(mine->s, 0);
          if (reference::addCustomerRecord(mine->s, v) <= 0) return 4;
        }
        data::closeAll(mine->s);
        return 0;
      },
      [&](int) {
        mine = std::make_unique<virivu::testing::SideStation>(d.st.dir.path, true);
        data::selectArea(mine->s, 1);
        return data::openTable(mine->s, "CUSTOMER.DBF", false) && data::setIndex(mine->s, "CUSTOMER.NTX")
                   ? 0
                   : 2;
      });
  virivu::testing::SideStation side(d.st.dir.path);
  Session& s = side.s;
  data::selectArea(s, 1);
  ASSERT_TRUE(data::openTable(s, "CUSTOMER.DBF", false));
  std::set<double> numbers;
  std::uint32_t n = data::recordCount(s);
  // Two customers from the start and 4 * 25 added ones make 102 records; fewer would mean that an
  // add was lost or overwritten.
  EXPECT_EQ(n, 2u + kStations * kAdds);
  for (std::uint32_t r = 1; r <= n; ++r) {
    DBGOTO(s, r);
    numbers.insert(fieldGet(s, "CUSTOMER").asNum());
  }
  // A set keeps one copy of each number, so it is as large as the table only if no two records
  // share one.
  EXPECT_EQ(numbers.size(), n) << "a customer number taken twice";
  EXPECT_EQ(*numbers.rbegin(), 999999);
}

namespace {

// The order matters: position 1 is the customer number order that openCustomers selects, and the
// key expressions in the test below are paired with these names by position.
const char* const kCustomerIndexes[] = {"CUSTOMER.NTX", "CUSTNAME.NTX", "CUSTSHIP.NTX", "CUSTPHON.NTX",
                                        "CUSTZIP.NTX"};

// Mapping drive C to the given directory lets the same table and index names open whichever copy a
// run works on. It stops at the first failure, possibly with the table already open.
bool openCustomers(Session& s, const std::filesystem::path& dir) {
  if (!s.files().mapDrive('C', dir.string()).ok()) return false;
  data::selectArea(s, 1);
  if (!data::openTable(s, "CUSTOMER.DBF", false)) return false;
  for (const char* x : kCustomerIndexes)
    if (!data::setIndex(s, x)) return false;
  data::setOrder(s, 1);
  return true;
}

}  // namespace

// A station killed before each write of adding a customer: once the next station has
// opened the customer browser no blank customer is left, every customer that was
// there still is, the indexes agree, and the next add works.
TEST(CustomerBrowser, AnAddKilledBeforeAnyWriteLeavesNoBlankCustomer) {
  MainDesk d(true);
  customers(d, {customer(999999, "SEED"), customer(100000, "FIRST")});
  const std::filesystem::path pristine = d.st.dir.path;
  {
    virivu::testing::SideStation side(pristine);
    Session& s = side.s;
    data::selectArea(s, 1);
    ASSERT_TRUE(data::openTable(s, "CUSTOMER.DBF", true));
    // The phone key is the last four characters, padded on the left: "(302) 555-7611" gives
    // "7611", and an empty phone gives four spaces, so the key keeps its width.
    const char* keys[] = {"CUSTOMER", "NAME", "SHIPNAME", "RIGHT(SPACE(4)+RTRIM(PHONE),4)", "ZIP"};
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(data::createIndex(s, kCustomerIndexes[i], keys[i]));
    data::closeAll(s);
  }
  // Runs in a child process, so failures are reported through _exit codes, 5 for opening and 6 for
  // a wrong number, not through test assertions. With 999999 and 100000 taken, the new number must
  // be 100001.
  auto add = [](const std::filesystem::path& dir) {
    Session s;
    ScreenDriver driver{s};
    if (!openCustomers(s, dir)) _exit(5);
    std::vector<Value> v = reference::newCustomerValues(s, 0);
    v[1] = Value::str("ACME TOOLS");
    if (reference::addCustomerRecord(s, v) != 100001) _exit(6);
    data::closeAll(s);
  };
  virivu::testing::TempDir work;
  // Every run gets a fresh copy of the prepared table and indexes, so what one killed run leaves
  // behind cannot affect another.
  auto copyOf = [&](const std::string& name) {
    std::filesystem::path p = work.path / name;
    std::filesystem::create_directories(p);
    for (auto& e : std::filesystem::directory_iterator(pristine))
      if (e.is_regular_file()) std::filesystem::copy_file(e.path(), p / e.path().filename());
    return p;
  };
  std::filesystem::path counted = copyOf("counted");
  // Given 0, the run goes through to its end unkilled and yields the number of writes, which sets
  // the range of the loop below.
  virivu::testing::KilledRun whole = virivu::testing::runKilledAt(0, [&] { add(counted); });
  ASSERT_TRUE(WIFEXITED(whole.status) && WEXITSTATUS(whole.status) == 0) << whole.status;
  ASSERT_GT(whole.counted, 3u);
  int broken = 0;
  for (std::uint64_t n = 1; n <= whole.counted; ++n) {
    SCOPED_TRACE("killed before write " + std::to_string(n) + " of " + std::to_string(whole.counted));
    std::filesystem::path at = copyOf("at" + std::to_string(n));
    // The run has to be killed really; one that finished would leave a complete customer and show
    // nothing about this write.
    ASSERT_TRUE(virivu::testing::runKilledAt(n, [&] { add(at); }).killed);
    Session s;
    ScreenDriver driver{s};
    ASSERT_TRUE(openCustomers(s, at));
    reference::removeLeftBlankCustomers(s);  // the browser's entry
    data::selectArea(s, 1);
    // A multiset keeps repeated numbers, so its size is the number of customers not marked
    // deleted, even if two shared a number.
    std::multiset<double> live;
    std::set<std::string> names;
    for (std::uint32_t r = 1; r <= data::recordCount(s); ++r) {
      DBGOTO(s, r);
      if (s.areas().current().deleted()) continue;
      live.insert(fieldGet(s, "CUSTOMER").asNum());
      names.insert(runtime::rtrimmed(fieldGet(s, "NAME").asStr()));
    }
    // Three is the most there can be: SEED, FIRST and the new customer, if the add got far enough
    // before the kill.
    bool bad = live.count(0) != 0 || !names.count("SEED") || !names.count("FIRST") || live.size() > 3;
    EXPECT_EQ(live.count(0), 0u) << "a blank customer left";
    EXPECT_TRUE(names.count("SEED") && names.count("FIRST")) << "a customer lost";
    CheckReport rep = checkArea(s.areas().current());
    for (const std::string& p : rep.problems) ADD_FAILURE() << p;
    bad = bad || !rep.ok();
    // The next add takes a number no one has.
    std::vector<Value> v = reference::newCustomerValues(s, 0);
    // The result depends on the kill point: 100001 if the interrupted customer did not survive,
    // 100002 if it did. Hence the checks for above 100000 and not in use, instead of one fixed
    // number.
    double next = reference::addCustomerRecord(s, v);
    EXPECT_GT(next, 100000);
    EXPECT_EQ(live.count(next), 0u);
    // Adds one for each kill point with damage. The checks above do not stop the loop, so the last
    // line can tell how many of the points went wrong.
    broken += bad;
    data::closeAll(s);
    std::filesystem::remove_all(at);
  }
  EXPECT_EQ(broken, 0) << "of " << whole.counted;
}
