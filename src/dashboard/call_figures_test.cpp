// The dashboard's figures kept up to date: after every kind of change a station or a
// tool makes to the tables (calls appended, a record appended blank and filled in
// later, a record edited in place, marked deleted and recalled, a table cut short, a
// table replaced by another file), the figures brought up to date from the last ones
// are the figures a fresh reading of the tables gives; and a call is counted once
// while its close is under way.
#include "dashboard/call_figures.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/table/dbf_file.h"
#include "runtime/table/field_codec.h"
#include "runtime/value/date.h"
#include "support/temp_dir.h"

namespace virivu::dashboard {
namespace {

using runtime::DbfFile;
using runtime::FieldDef;
using runtime::Value;

const std::vector<FieldDef> kCall{
    {"REFERENCE", 'N', 8},  {"PIN", 'C', 11},      {"CUSTOMER", 'N', 6},    {"PHONE", 'C', 20},
    {"DATE", 'D', 8},       {"TIME", 'C', 8},      {"TECHNICIAN", 'C', 30}, {"CATEGORY1", 'C', 30},
    {"CATEGORY2", 'C', 30}, {"COMMENTS", 'C', 80}, {"RESOLUTION", 'C', 30}, {"OPEN", 'L', 1},
    {"ENDDATE", 'D', 8},    {"ENDTIME", 'C', 8},   {"CLOSEDBY", 'C', 30},   {"NOTES", 'M', 10}};
const std::int32_t kDay = runtime::julianFromYmd(2026, 6, 1);

struct CallSpec {
  int ref;
  int day;  // after kDay
  const char* tech;
  const char* cat1;
  const char* cat2;
  const char* resolution;
  bool open = false;
  int minutes = 12;
};

std::string record(const DbfFile& t, const CallSpec& c) {
  std::string rec(static_cast<std::size_t>(t.recLen()), ' ');
  const auto& f = t.fields();
  auto put = [&](int i, const Value& v) { ASSERT_TRUE(runtime::encodeField(f[i], v, rec.data()).ok()); };
  put(0, Value::num(c.ref));
  put(4, Value::date(kDay + c.day));
  put(5, Value::str("10:00:00"));
  put(6, Value::str(c.tech));
  put(7, Value::str(c.cat1));
  put(8, Value::str(c.cat2));
  put(10, Value::str(c.resolution));
  put(11, Value::logical(c.open));
  if (!c.open) {
    put(12, Value::date(kDay + c.day));
    char t[32];
    std::snprintf(t, sizeof t, "%02d:%02d:00", 10 + c.minutes / 60, c.minutes % 60);
    put(13, Value::str(t));
  }
  return rec;
}

class Tables {
 public:
  Tables() {
    EXPECT_TRUE(DbfFile::create(dir / "HISTORY.DBF", kCall, kDay).ok());
    EXPECT_TRUE(DbfFile::create(dir / "INCIDENT.DBF", kCall, kDay).ok());
  }
  Locate locate() {
    return [this](std::string_view f) {
      std::string p = dir / std::string(f);
      return std::filesystem::exists(p) ? p : std::string();
    };
  }
  std::uint32_t append(const std::string& table, const std::string& rec) {
    auto t = DbfFile::open(dir / table, runtime::OpenMode{true, false});
    EXPECT_TRUE(t.ok());
    auto r = (*t)->append(rec.data(), true);
    EXPECT_TRUE(r.ok());
    (void)(*t)->unlockAll();
    (void)(*t)->close(kDay);
    return r.value();
  }
  std::uint32_t add(const std::string& table, const CallSpec& c) {
    auto t = DbfFile::open(dir / table, runtime::OpenMode{true, true});
    std::string rec = record(**t, c);
    t->reset();
    return append(table, rec);
  }
  // Rewrites record n under its lock, as a station's edit does.
  void edit(const std::string& table, std::uint32_t n,
            const std::function<void(DbfFile&, std::string&)>& change) {
    auto t = DbfFile::open(dir / table, runtime::OpenMode{true, false});
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE((*t)->lockRecord(n).ok());
    std::string rec(static_cast<std::size_t>((*t)->recLen()), ' ');
    ASSERT_TRUE((*t)->read(n, rec.data()).ok());
    change(**t, rec);
    ASSERT_TRUE((*t)->write(n, rec.data()).ok());
    (void)(*t)->unlockAll();
    (void)(*t)->close(kDay);
  }
  void setText(const std::string& table, std::uint32_t n, int field, const char* text) {
    edit(table, n, [&](DbfFile& t, std::string& rec) {
      ASSERT_TRUE(runtime::encodeField(t.fields()[field], Value::str(text), rec.data()).ok());
    });
  }

  virivu::testing::TempDir dir;
};

Query everything() {
  Query q;
  q.from = kDay - 10;
  q.to = kDay + 400;
  q.today = kDay + 400;
  q.category = "PRINTING";
  return q;
}

// Every chart of `kept` equals the same chart of a fresh reading.
void expectAsFresh(const CallFigures& kept, Tables& tables, const char* after) {
  CallFigures fresh(tables.locate());
  fresh.refresh(0);
  for (const std::string& name : CallFigures::chartNames()) {
    Figure a, b;
    ASSERT_TRUE(kept.figure(name, everything(), a));
    ASSERT_TRUE(fresh.figure(name, everything(), b));
    EXPECT_EQ(a.labels, b.labels) << name << " after " << after;
    EXPECT_EQ(a.values, b.values) << name << " after " << after;
  }
}

double callsOf(const CallFigures& f, const char* chart, const std::string& label) {
  Figure fig;
  f.figure(chart, everything(), fig);
  for (std::size_t i = 0; i < fig.labels.size(); ++i)
    if (fig.labels[i] == label) return fig.values[0][i];
  return 0;
}

TEST(DashboardFigures, KeptUpToDateThroughEveryKindOfChangeAsAFreshReadingCountsThem) {
  Tables t;
  const char* techs[] = {"ANNA", "BORIS", "CHEN"};
  const char* cats[] = {"PRINTING", "NETWORK", "E-MAIL"};
  for (int i = 0; i < 40; ++i)
    t.add("HISTORY.DBF", {1000 + i, i % 9, techs[i % 3], cats[i % 3], i % 2 ? "FAULT" : "QUESTION",
                          "FIXED", false, 3 + i});
  CallFigures kept(t.locate());
  kept.setCheckBudget(3);  // the rolling check needs many refreshes to go round
  std::int64_t now = 1'000'000'000'000;
  kept.refresh(now);
  EXPECT_EQ(kept.historyRecords(), 40);
  EXPECT_EQ(callsOf(kept, "technicians", "ANNA"), 14);
  // Refreshes enough for the rolling check to go round (40 records, 3 a time).
  auto settle = [&] {
    for (int i = 0; i < 20; ++i) kept.refresh(now += 1'000'000'000);
  };

  // Calls closed at a station: appended.
  for (int i = 0; i < 5; ++i)
    t.add("HISTORY.DBF", {2000 + i, 30, "DANA", "PRINTING", "FAULT", "REPLACED"});
  kept.refresh(now += 1'000'000'000);
  EXPECT_EQ(callsOf(kept, "technicians", "DANA"), 5) << "appended calls count at the next refresh";
  expectAsFresh(kept, t, "appends");

  // A record appended blank and filled in a moment later under its lock (the closing
  // station's copy): one refresh later it counts as filled, long before the rolling
  // check could have come round to it.
  std::uint32_t blank;
  {
    auto h = DbfFile::open(t.dir / "HISTORY.DBF", runtime::OpenMode{true, true});
    blank = t.append("HISTORY.DBF", std::string(static_cast<std::size_t>((*h)->recLen()), ' '));
  }
  kept.refresh(now += 1'000'000'000);
  EXPECT_EQ(kept.historyRecords(), 46);  // a blank call: taken on no day, in no range
  {
    auto h = DbfFile::open(t.dir / "HISTORY.DBF", runtime::OpenMode{true, true});
    std::string rec = record(**h, {3000, 31, "ELLA", "NETWORK", "SLOW", "REBOOTED"});
    h->reset();
    t.edit("HISTORY.DBF", blank, [&](DbfFile&, std::string& r) { r = rec; });
  }
  kept.refresh(now += 1'000'000'000);
  EXPECT_EQ(callsOf(kept, "technicians", "ELLA"), 1) << "the filled-in record is read again while fresh";

  // An old record edited in place (its category), one marked deleted, one recalled.
  t.setText("HISTORY.DBF", 2, 7, "HARDWARE");
  t.edit("HISTORY.DBF", 3, [](DbfFile&, std::string& r) { r[0] = '*'; });
  settle();
  EXPECT_EQ(callsOf(kept, "categories", "HARDWARE"), 1)
      << "an edit of an old record is found by the rolling check";
  expectAsFresh(kept, t, "an edit and a deletion in place");
  t.edit("HISTORY.DBF", 3, [](DbfFile&, std::string& r) { r[0] = ' '; });
  settle();
  expectAsFresh(kept, t, "a recall");

  // The table cut short (a pack, a zap): counted again from scratch.
  {
    auto h = DbfFile::open(t.dir / "HISTORY.DBF", runtime::OpenMode{false, false});
    ASSERT_TRUE((*h)->truncateTo(10).ok());
    (void)(*h)->close(kDay);
  }
  RefreshStats rs = kept.refresh(now += 1'000'000'000);
  EXPECT_TRUE(rs.fullHistory);
  EXPECT_EQ(kept.historyRecords(), 10);
  expectAsFresh(kept, t, "a cut");

  // Another file put in its place with as many records (a backup restored).
  ASSERT_TRUE(DbfFile::create(t.dir / "NEW.DBF", kCall, kDay).ok());
  for (int i = 0; i < 10; ++i) t.add("NEW.DBF", {5000 + i, 50, "FRED", "BACKUPS", "OTHER", "RESTORED"});
  std::filesystem::rename(t.dir / "NEW.DBF", t.dir / "HISTORY.DBF");
  if (std::filesystem::exists(t.dir / "NEW.DBT"))
    std::filesystem::rename(t.dir / "NEW.DBT", t.dir / "HISTORY.DBT");
  rs = kept.refresh(now += 1'000'000'000);
  EXPECT_TRUE(rs.fullHistory) << "a replaced file is read whole";
  EXPECT_EQ(callsOf(kept, "technicians", "FRED"), 10);
  expectAsFresh(kept, t, "a replacement");
}

TEST(DashboardFigures, ACallIsCountedOnceWhileItsCloseIsUnderWay) {
  Tables t;
  t.add("HISTORY.DBF", {7, 1, "ANNA", "PRINTING", "FAULT", "FIXED"});
  // Closed and copied to the history, its call record not yet deleted: once.
  t.add("INCIDENT.DBF", {7, 1, "ANNA", "PRINTING", "FAULT", "FIXED"});
  // Open calls count as open, taken and per technician; a deleted one not at all.
  t.add("INCIDENT.DBF", {8, 2, "BORIS", "NETWORK", "SLOW", "", true});
  std::uint32_t gone = t.add("INCIDENT.DBF", {9, 2, "BORIS", "NETWORK", "SLOW", "", true});
  t.edit("INCIDENT.DBF", gone, [](DbfFile&, std::string& r) { r[0] = '*'; });
  CallFigures f(t.locate());
  f.refresh(0);
  EXPECT_EQ(callsOf(f, "technicians", "ANNA"), 1);
  EXPECT_EQ(callsOf(f, "open-per-technician", "BORIS"), 1);
  EXPECT_EQ(callsOf(f, "resolutions", "FIXED"), 1);
  EXPECT_EQ(callsOf(f, "resolutions", "(blank)"), 0) << "open calls have no resolution yet";
  Figure day;
  f.figure("calls-per-day", everything(), day);
  std::size_t d2 = static_cast<std::size_t>(kDay + 2 - everything().from);
  EXPECT_EQ(day.values[0][d2], 1);  // taken
  EXPECT_EQ(day.values[2][d2], 1);  // still open
  EXPECT_EQ(callsOf(f, "minutes", "10-15"), 1) << "12 minutes from taken to closed";
}

TEST(DashboardFigures, TimesOfDay) {
  struct Case {
    const char* text;
    int seconds;
  } cases[] = {{"00:00:00", 0},  {"12:30:30", 45030}, {"23:59:59", 86399}, {"24:00:00", -1},
               {"7:30:00 ", -1}, {"12:60:00", -1},    {"        ", -1},    {"1a:00:00", -1}};
  for (const Case& c : cases) EXPECT_EQ(timeSeconds(c.text), c.seconds) << c.text;
}

}  // namespace
}  // namespace virivu::dashboard
