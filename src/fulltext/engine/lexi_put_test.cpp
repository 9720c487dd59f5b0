// Keeping an index in step with its table: put() rewrites a signature in place or
// appends the next one, and a second station's next search sees either at once.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "fulltext/engine/lexi_codes.h"
#include "fulltext/engine/lexi_engine.h"
#include "fulltext/engine/lexi_format.h"
#include "fulltext/engine/lexi_test_support.h"
#include "runtime/files/file.h"
#include "runtime/files/file_faults.h"

namespace virivu::fulltext {
namespace {

std::vector<std::int32_t> search(LexiEngine& e, int h, const std::string& q) {
  std::vector<std::int32_t> out;
  e.set(h, q);
  for (std::int32_t r; (r = e.next(h)) > 0;) out.push_back(r);
  return out;
}

// An index of the texts, its file dated an hour back (a file long settled, whose
// signatures a shared handle keeps between searches).
std::string makeIndex(testing::TempDir& dir, const std::vector<std::string>& texts) {
  std::string path = dir.file("PIN.VEZ");
  LexiEngine e;
  const int h = e.create(path, 32, 1, true, 1);
  for (const std::string& t : texts) EXPECT_GT(e.add(h, t), 0);
  EXPECT_EQ(e.close(h), 1);
  std::filesystem::last_write_time(
      path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  return path;
}

TEST(LexiPut, RewritesInPlaceAppendsTheNextAndRefusesAGap) {
  testing::TempDir dir;
  const std::string path = makeIndex(dir, {"30191006001 SMITH JOHN", "30191006002 JONES MARY"});
  for (bool exclusive : {false, true}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    LexiEngine e;
    const int h = e.open(path, 32, exclusive);
    ASSERT_GE(h, 0);
    EXPECT_EQ(e.count(h), 2);
    EXPECT_EQ(e.put(h, 4, "GAP"), lexi::kRecBound);
    EXPECT_EQ(e.put(h, 0, "NONE"), lexi::kRecBound);
    EXPECT_EQ(e.put(h, 2, exclusive ? "30191006002 JONES MARIA" : "30191006002 JONES MARGARET"), 2);
    EXPECT_EQ(e.put(h, 3, "30191006003 BAKER PAUL"), 3);
    EXPECT_EQ(e.put(h, 3, "NOT WRITTEN", true), 3);  // there already: left alone
    EXPECT_EQ(e.count(h), 3);
    EXPECT_EQ(search(e, h, exclusive ? "MARIA" : "MARGARET"), std::vector<std::int32_t>{2});
    EXPECT_EQ(search(e, h, "BAKER"), std::vector<std::int32_t>{3});
    EXPECT_TRUE(search(e, h, "WRITTEN").empty());
    EXPECT_EQ(e.locksHeld(), 0);
    EXPECT_EQ(e.close(h), 1);
    // Reopened: the count and the signatures are the file's.
    LexiEngine again;
    const int h2 = again.open(path, 32, true);
    EXPECT_EQ(again.count(h2), 3);
    EXPECT_EQ(search(again, h2, "BAKER"), std::vector<std::int32_t>{3});
    again.close(h2);
    // The second round starts from two records again.
    testing::writeAll(path, [&] {
      auto b = testing::readAll(path);
      b.resize(512 + 2 * 16);
      LexiHeader hd;
      std::copy(b.begin(), b.begin() + 512, hd.bytes.begin());
      hd.setCount(2);
      std::copy(hd.bytes.begin(), hd.bytes.begin() + 4, b.begin());
      return b;
    }());
  }
}

// Station B has searched (and keeps the signatures it read); station A rewrites one
// and appends one: B's next search finds both by their new words.
TEST(LexiPut, AnotherStationsNextSearchSeesRewritesAndAppends) {
  testing::TempDir dir;
  const std::string path = makeIndex(dir, {"30191006001 SMITH JOHN", "30191006002 JONES MARY"});
  LexiEngine a, b;
  const int hb = b.open(path, 32, false);
  ASSERT_GE(hb, 0);
  EXPECT_EQ(search(b, hb, "JONES"), std::vector<std::int32_t>{2});
  EXPECT_EQ(search(b, hb, "SMITH"), std::vector<std::int32_t>{1});  // from what B keeps
  const int ha = a.open(path, 32, false);
  ASSERT_GE(ha, 0);
  EXPECT_EQ(a.put(ha, 1, "30191006001 SMYTHE JOHN"), 1);
  EXPECT_EQ(a.put(ha, 3, "30191006003 WALKER ANN"), 3);
  EXPECT_EQ(search(b, hb, "SMYTHE"), std::vector<std::int32_t>{1});
  EXPECT_TRUE(search(b, hb, "SMITH").empty());
  EXPECT_EQ(search(b, hb, "WALKER"), std::vector<std::int32_t>{3});
  EXPECT_EQ(b.count(hb), 3);
  EXPECT_EQ(a.close(ha), 1);
  EXPECT_EQ(b.close(hb), 1);
}

// A station holding the header lock makes put() answer LOCKFAILED, with nothing
// written and no lock left behind; the caller asks again.
TEST(LexiPut, AHeldHeaderLockIsRefusedAndNothingWritten) {
  testing::TempDir dir;
  const std::string path = makeIndex(dir, {"30191006001 SMITH JOHN"});
  LexiEngine a, b;
  const int ha = a.open(path, 32, false);
  const int hb = b.open(path, 32, false);
  runtime::Result<runtime::File> holder =
      runtime::File::open(path, runtime::Access::ReadWrite, runtime::Share::Shared);
  ASSERT_TRUE(holder);
  ASSERT_TRUE(*holder->tryLock(0, 512));
  EXPECT_EQ(a.put(ha, 1, "30191006001 BROWN JOHN"), lexi::kLockFailed);
  EXPECT_EQ(a.put(ha, 2, "30191006002 GREEN ANN"), lexi::kLockFailed);
  EXPECT_EQ(a.locksHeld(), 0);
  ASSERT_TRUE(holder->unlock(0, 512));
  EXPECT_EQ(b.count(hb), 1);
  EXPECT_EQ(search(b, hb, "SMITH"), std::vector<std::int32_t>{1});
  EXPECT_EQ(a.put(ha, 2, "30191006002 GREEN ANN"), 2);
  EXPECT_EQ(search(b, hb, "GREEN"), std::vector<std::int32_t>{2});
  a.close(ha);
  b.close(hb);
}

// Every way out of a shared handle's write gives its locks back, the early ones
// (a gap, a failed read or write) as well as the normal one: another station can
// take the header lock at once and append.
TEST(LexiPut, EveryWayOutOfAWriteGivesItsLocksBack) {
  testing::TempDir dir;
  const std::string path = makeIndex(dir, {"30191006001 SMITH JOHN", "30191006002 JONES MARY"});
  struct Case {
    const char* what;
    runtime::FileOp failing;  // Write or Read on PIN.VEZ, the nth of them
    std::uint64_t nth;        // 0: nothing fails
    std::uint32_t record;     // 0: the next after the last (an append)
    bool add;                 // LEXIADD (flush) instead of put
    std::int32_t want;
  };
  const Case cases[] = {
      {"a gap", runtime::FileOp::Write, 0, 99, false, lexi::kRecBound},
      {"the signature's write", runtime::FileOp::Write, 1, 1, false, lexi::kBadWrite},
      {"the count's write", runtime::FileOp::Write, 2, 0, false, lexi::kBadWrite},
      {"the count's read", runtime::FileOp::Read, 1, 2, false, lexi::kBadRead},
      {"an addition's write", runtime::FileOp::Write, 1, 0, true, lexi::kBadWrite},
      {"an addition's read", runtime::FileOp::Read, 1, 0, true, lexi::kBadRead},
      {"a rewrite", runtime::FileOp::Write, 0, 1, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LexiEngine a, b;
    const int ha = a.open(path, 32, false);
    const int hb = b.open(path, 32, false);
    ASSERT_GE(ha, 0);
    ASSERT_GE(hb, 0);
    const std::uint32_t record = c.record ? c.record : std::uint32_t(a.count(ha) + 1);
    std::int32_t got;
    {
      runtime::FailAt fail = runtime::FailAt(c.failing, c.nth ? c.nth : 1000).onFiles("PIN.VEZ");
      runtime::ScopedFileFaults on(fail);
      got = c.add ? a.add(ha, "30191006009 GREEN ANN") : a.put(ha, record, "30191006001 SMITH JOHN");
    }
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(a.locksHeld(), 0);
    runtime::Result<runtime::File> other =
        runtime::File::open(path, runtime::Access::ReadWrite, runtime::Share::Shared);
    ASSERT_TRUE(other);
    EXPECT_TRUE(*other->tryLock(0, 512));
    ASSERT_TRUE(other->unlock(0, 512));
    const std::int32_t n = b.count(hb);
    EXPECT_EQ(b.put(hb, std::uint32_t(n + 1), "30191006008 WHITE TOM"), n + 1);
    a.close(ha);
    b.close(hb);
  }
}

}  // namespace
}  // namespace virivu::fulltext
