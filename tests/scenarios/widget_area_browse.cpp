// The table browser over a work area: the rows the area's order, filter and
// deleted setting give, and never the end-of-file phantom.
#include <gtest/gtest.h>

#include "runtime/keys/key_codes.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/dbf_file.h"
#include "runtime/table/table_test_util.h"
#include "runtime/table/work_area.h"
#include "runtime/term/screen_driver.h"
#include "runtime/ui/area_browse.h"
#include "runtime/value/date.h"

namespace virivu::runtime {
namespace {

TEST(AreaBrowse, ShowsTheVisibleRecordsAndStopsAtTheLast) {
  testing::TempDir dir;
  Session s;
  ScreenDriver d(s);
  ASSERT_TRUE(DbfFile::create(dir / "LOG.DBF", {{"PIN", 'C', 11}, {"CALLS", 'N', 3}, {"OPEN", 'L', 1}},
                              julianFromYmd(2026, 12, 22))
                  .ok());
  ASSERT_TRUE(DBUSEAREA(s, false, "", dir / "LOG", "", false));
  const char* pins[] = {"11111111111", "22222222222", "33333333333"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(DBAPPEND(s));
    ASSERT_TRUE(FIELDPUT(s, FIELDPOS(s, "PIN"), Value::str(pins[i])));
    ASSERT_TRUE(FIELDPUT(s, FIELDPOS(s, "CALLS"), Value::num(i + 1)));
    ASSERT_TRUE(FIELDPUT(s, FIELDPOS(s, "OPEN"), Value::logical(i == 1)));
  }
  WorkArea& a = s.areas().current();
  // The second record is marked deleted and hidden.
  ASSERT_TRUE(a.goTo(2));
  ASSERT_TRUE(a.setDeleted(true));
  s.set().deleted = true;

  AreaSource src(a, {AreaSource::field(s, a, "PIN"), AreaSource::field(s, a, "CALLS"),
                     AreaSource::field(s, a, "OPEN")});
  Browse b;
  b.top = 1;
  b.left = 1;
  b.bottom = 8;
  b.right = 78;
  b.columns = {{"PIN", 11}, {"CALLS", 5}, {"OPEN", 4}};
  std::vector<int> modes;
  b.userFunc = [&](int mode, int) {
    modes.push_back(mode);
    return mode == kBrowseKey ? kBrowseEnd : kBrowseGoOn;
  };
  d.type({key::kDown, key::kDown, key::kDown, key::kEsc});
  browse(s, src, b);
  EXPECT_FALSE(src.failure());
  EXPECT_EQ(d.row(3).substr(1, 26), "11111111111 \xBA   1   \xBA F   ");
  EXPECT_EQ(d.row(4).substr(1, 11), "33333333333");
  EXPECT_EQ(d.row(5).substr(1, 11), std::string(11, ' '));
  EXPECT_EQ(a.recno(), 3u);  // on the last record, not the phantom
  EXPECT_FALSE(a.eof());
  EXPECT_EQ(modes, (std::vector<int>{kBrowseBottom, kBrowseBottom, kBrowseKey}));
}

// A browse that starts where its source stands begins on the area's record, and on
// the first one when the area stands at its end.
TEST(AreaBrowse, StartsOnTheAreasRecordWhenAskedAndOnTheFirstAtTheEnd) {
  testing::TempDir dir;
  Session s;
  ScreenDriver d(s);
  ASSERT_TRUE(DbfFile::create(dir / "LOG.DBF", {{"PIN", 'C', 11}}, julianFromYmd(2026, 12, 22)).ok());
  ASSERT_TRUE(DBUSEAREA(s, false, "", dir / "LOG", "", false));
  for (const char* pin : {"11111111111", "22222222222", "33333333333"}) {
    ASSERT_TRUE(DBAPPEND(s));
    ASSERT_TRUE(FIELDPUT(s, 1, Value::str(pin)));
  }
  WorkArea& a = s.areas().current();
  for (std::uint32_t start : {2u, 4u}) {  // 4: the phantom past the end
    SCOPED_TRACE(start);
    DBGOTO(s, start);
    AreaSource src(a, {AreaSource::field(s, a, "PIN")});
    Browse b;
    b.top = 1;
    b.left = 1;
    b.bottom = 8;
    b.right = 78;
    b.columns = {{"PIN", 11}};
    b.startHere = true;
    std::uint32_t seen = 0;
    b.userFunc = [&](int, int) {
      seen = a.recno();
      return kBrowseEnd;
    };
    browse(s, src, b);
    EXPECT_EQ(seen, start == 2 ? 2u : 1u);
    EXPECT_EQ(d.row(3).substr(1, 11), start == 2 ? "22222222222" : "11111111111");
  }
}

}  // namespace
}  // namespace virivu::runtime
