/*
 * Checks that recordInPlace(), which points into the mapped file, shows the same bytes as read()
 * after appends, writes and truncation, and gives null after close or for a number outside the
 * records the handle counts. The second test opens one shared file twice, to separate what the
 * mapping shows at once from what needs refresh().
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/table/dbf_file.h"
#include "runtime/table/table_test_util.h"

namespace virivu::runtime {
namespace {

using testing::TempDir;

std::string recordOf(const DbfFile& f, std::uint32_t n) {
  std::string r(std::size_t(f.recLen()), '\0');
  EXPECT_TRUE(f.read(n, r.data()).ok());
  return r;
}

// Copies the bytes out at once, so no pointer is held while the table changes. The six characters
// of (none) cannot equal a record, which is nine bytes here.
std::string inPlace(DbfFile& f, std::uint32_t n) {
  const char* p = f.recordInPlace(n);
  return p ? std::string(p, std::size_t(f.recLen())) : std::string("(none)");
}

// The leading blank is the deletion mark left unset; with the eight bytes of NAME it makes a whole
// record.
std::string rec(char fill) { return std::string(" ") + std::string(8, fill); }

TEST(RecordInPlace, ShowsWhatReadShowsAsTheTableChanges) {
  TempDir dir;
  const std::string path = dir / "T.DBF";
  ASSERT_TRUE(DbfFile::create(path, {{"NAME", 'C', 8}}, 2461000).ok());
  auto f = DbfFile::open(path, OpenMode{false, false});
  ASSERT_TRUE(f.ok());
  DbfFile& t = **f;
  EXPECT_EQ(t.recordInPlace(1), nullptr);  // an empty table
  for (char c : {'a', 'b', 'c'}) ASSERT_TRUE(t.append(rec(c).data(), false).ok());
  for (std::uint32_t n = 1; n <= 3; ++n) EXPECT_EQ(inPlace(t, n), recordOf(t, n)) << n;
  EXPECT_EQ(t.recordInPlace(0), nullptr);
  EXPECT_EQ(t.recordInPlace(4), nullptr);
  // A write shows through the mapping; an appended record extends it.
  ASSERT_TRUE(t.write(2, rec('x').data()).ok());
  EXPECT_EQ(inPlace(t, 2), rec('x'));
  ASSERT_TRUE(t.append(rec('d').data(), false).ok());
  EXPECT_EQ(inPlace(t, 4), rec('d'));
  EXPECT_EQ(inPlace(t, 1), rec('a'));
  // Truncation drops the mapping; what is left is mapped again.
  ASSERT_TRUE(t.truncateTo(1).ok());
  EXPECT_EQ(t.recordInPlace(2), nullptr);
  EXPECT_EQ(inPlace(t, 1), rec('a'));
  ASSERT_TRUE(t.close(2461000).ok());
  EXPECT_EQ(t.recordInPlace(1), nullptr);
}

TEST(RecordInPlace, ASharedTableSeesAnotherStationsAppend) {
  TempDir dir;
  const std::string path = dir / "T.DBF";
  ASSERT_TRUE(DbfFile::create(path, {{"NAME", 'C', 8}}, 2461000).ok());
  auto a = DbfFile::open(path, OpenMode{true, false});
  auto b = DbfFile::open(path, OpenMode{true, false});
  ASSERT_TRUE(a.ok() && b.ok());
  ASSERT_TRUE((*a)->append(rec('a').data(), false).ok());
  ASSERT_TRUE((*b)->refresh().ok());
  EXPECT_EQ(inPlace(**b, 1), rec('a'));
  ASSERT_TRUE((*a)->append(rec('b').data(), false).ok());
  ASSERT_TRUE((*a)->write(1, rec('z').data()).ok());
  // b has not refreshed since the rewrite, yet sees it, because the bytes come from the file
  // itself. Its record count is still 1.
  EXPECT_EQ(inPlace(**b, 1), rec('z'));
  EXPECT_EQ((*b)->recordInPlace(2), nullptr);  // not counted until refreshed
  ASSERT_TRUE((*b)->refresh().ok());
  EXPECT_EQ(inPlace(**b, 2), rec('b'));
}

}  // namespace
}  // namespace virivu::runtime
