// Appends in bulk: the same file as one by one, the records always before the count
// that covers them, and what another station sees meanwhile.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/table/coding.h"
#include "runtime/table/dbf_file.h"
#include "runtime/table/table_test_util.h"
#include "runtime/value/date.h"

namespace virivu::runtime {
namespace {

using testing::slurp;
using testing::TempDir;

const std::int32_t kToday = julianFromYmd(2026, 12, 22);

// Record i: its number in the first field, a text that changes with it after.
std::string recordOf(const DbfFile& t, int i) {
  std::string rec(static_cast<std::size_t>(t.recLen()), ' ');
  char num[16];
  std::snprintf(num, sizeof num, "%8d", i);
  rec.replace(1, 8, num);
  for (std::size_t k = 9; k < rec.size(); ++k) rec[k] = static_cast<char>('A' + (i + k) % 26);
  return rec;
}

std::vector<FieldDef> fields() { return {{"NUM", 'N', 8}, {"TEXT", 'C', 291}}; }  // 300 bytes

// Builds a table of n records, in bulk or not; on the way it changes record 5 and
// reads record 7 back (both still collected when in bulk), and marks record 2.
std::string build(const std::string& path, int n, bool bulk, bool shared) {
  EXPECT_TRUE(DbfFile::create(path, fields(), kToday).ok());
  auto t = DbfFile::open(path, OpenMode{shared, false});
  EXPECT_TRUE(t.ok());
  DbfFile& f = **t;
  f.setToday(kToday);
  if (shared) {
    EXPECT_TRUE(*f.lockFile());
  }
  if (bulk) f.beginBulk();
  for (int i = 1; i <= n; ++i) {
    std::string rec = recordOf(f, i);
    EXPECT_EQ(*f.append(rec.data(), false), static_cast<std::uint32_t>(i));
    if (i == 8) {
      std::string five = recordOf(f, 500);
      EXPECT_TRUE(f.write(5, five.data()).ok());
      std::string back(rec.size(), '?');
      EXPECT_TRUE(f.read(7, back.data()).ok());
      EXPECT_EQ(back, recordOf(f, 7));
    }
  }
  if (n >= 2) {
    std::string two = recordOf(f, 2);
    two[0] = '*';
    EXPECT_TRUE(f.write(2, two.data()).ok());
  }
  if (bulk) {
    EXPECT_TRUE(f.endBulk().ok());
  }
  EXPECT_TRUE(f.unlockAll().ok());
  EXPECT_TRUE(f.close(kToday).ok());
  return slurp(path);
}

TEST(BulkAppend, TheSameFileAsOneByOne) {
  TempDir d;
  for (bool shared : {false, true})
    for (int n : {0, 1, 20, 3000}) {  // 3000 records of 300 bytes: several pieces
      SCOPED_TRACE(std::string(shared ? "shared " : "exclusive ") + std::to_string(n));
      const std::string one = build(d / "ONE.DBF", n, false, shared);
      const std::string bulk = build(d / "BULK.DBF", n, true, shared);
      EXPECT_EQ(one.size(), bulk.size());
      EXPECT_TRUE(one == bulk);
    }
}

std::uint32_t headerCount(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char b[8] = {};
  in.read(reinterpret_cast<char*>(b), sizeof b);
  return getU32(b + 4);
}

TEST(BulkAppend, SharedTheCountFollowsItsRecordsAndOthersSeeWholePieces) {
  TempDir d;
  const std::string path = d / "T.DBF";
  ASSERT_TRUE(DbfFile::create(path, fields(), kToday).ok());
  auto a = DbfFile::open(path, OpenMode{true, false});
  auto b = DbfFile::open(path, OpenMode{true, true});
  ASSERT_TRUE(a.ok() && b.ok());
  DbfFile& t = **a;
  ASSERT_TRUE(*t.lockFile());
  BulkAppends bulk(t);
  const std::uint32_t headerLen = t.header().headerLen;
  std::uint32_t seenByOther = 0;
  for (int i = 1; i <= 2000; ++i) {
    std::string rec = recordOf(t, i);
    ASSERT_TRUE(t.append(rec.data(), false).ok());
    // On disk the count never runs ahead of the whole records.
    const std::uint32_t count = headerCount(path);
    const std::uint64_t size = std::filesystem::file_size(path);
    ASSERT_LE(headerLen + std::uint64_t(count) * 300, size) << "after record " << i;
    // The other station sees the records a piece at a time, each readable.
    ASSERT_TRUE((*b)->refresh().ok());
    ASSERT_GE((*b)->count(), seenByOther);
    for (std::uint32_t r = seenByOther + 1; r <= (*b)->count(); ++r) {
      std::string got(300, '?');
      ASSERT_TRUE((*b)->read(r, got.data()).ok());
      ASSERT_EQ(got, recordOf(t, static_cast<int>(r)));
    }
    seenByOther = (*b)->count();
  }
  EXPECT_GT(seenByOther, 0u);     // pieces went out while appending
  EXPECT_LT(seenByOther, 2000u);  // ... and not record by record
  ASSERT_TRUE(bulk.end().ok());
  ASSERT_TRUE((*b)->refresh().ok());
  EXPECT_EQ((*b)->count(), 2000u);
  EXPECT_EQ(headerCount(path), 2000u);
}

TEST(BulkAppend, AStationThatDiesLeavesWholeRecordsOnly) {
  TempDir d;
  const std::string path = d / "T.DBF";
  ASSERT_TRUE(DbfFile::create(path, fields(), kToday).ok());
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto t = DbfFile::open(path, OpenMode{false, false});
    if (!t.ok()) ::_exit(2);
    (*t)->beginBulk();
    for (int i = 1; i <= 2500; ++i) {
      std::string rec = recordOf(**t, i);
      if (!(*t)->append(rec.data(), false).ok()) ::_exit(3);
    }
    ::_exit(0);  // no close: the last records collected are never written
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto t = DbfFile::open(path, OpenMode{false, true});
  ASSERT_TRUE(t.ok());
  const std::uint32_t n = (*t)->count();
  EXPECT_GT(n, 0u);
  EXPECT_LT(n, 2500u);
  EXPECT_LE(headerCount(path), n);
  for (std::uint32_t r = 1; r <= n; ++r) {
    std::string got(300, '?');
    ASSERT_TRUE((*t)->read(r, got.data()).ok());
    ASSERT_EQ(got, recordOf(**t, static_cast<int>(r))) << r;
  }
}

}  // namespace
}  // namespace virivu::runtime
