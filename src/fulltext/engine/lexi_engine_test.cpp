#include "fulltext/engine/lexi_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fulltext/engine/lexi_codes.h"
#include "fulltext/engine/lexi_format.h"
#include "fulltext/engine/lexi_test_support.h"
#include "runtime/files/file.h"
#include "runtime/files/file_faults.h"

#include <algorithm>
#include <filesystem>

namespace virivu::fulltext {
namespace {

using testing::readAll;
using testing::TempDir;
using testing::writeAll;

std::uint32_t countOf(const std::vector<unsigned char>& f) {
  return std::uint32_t(f[0]) | std::uint32_t(f[1]) << 8 | std::uint32_t(f[2]) << 16 |
         std::uint32_t(f[3]) << 24;
}

std::vector<std::int32_t> allCandidates(LexiEngine& e, int h, const std::string& query) {
  e.set(h, query);
  std::vector<std::int32_t> out;
  for (std::int32_t r; (r = e.next(h)) > 0;) out.push_back(r);
  return out;
}

// A file of the given header and raw signatures, as another program might leave it.
std::vector<unsigned char> rawFile(std::uint32_t count, int level,
                                   const std::vector<std::string>& texts) {
  LexiHeader h = LexiHeader::make(level, true, 1);
  h.setCount(count);
  std::vector<unsigned char> f(h.bytes.begin(), h.bytes.end());
  SignParams p = SignParams::of(h);
  for (const std::string& t : texts) {
    std::vector<std::uint8_t> sig(p.sigSize);
    signText(p, t, sig.data());
    f.insert(f.end(), sig.begin(), sig.end());
  }
  return f;
}

TEST(LexiEngine, CreateWritesHeaderAndCloseWritesCount) {
  TempDir dir;
  LexiEngine e;
  const std::string path = dir.file("PIN.VEZ");
  int h = e.create(path, 32, 1, true, 1);
  ASSERT_EQ(h, 0);
  std::vector<unsigned char> f = readAll(path);
  ASSERT_EQ(f.size(), 512u);
  LexiHeader expect = LexiHeader::make(1, true, 1);
  EXPECT_TRUE(std::equal(f.begin(), f.end(), expect.bytes.begin()));
  EXPECT_EQ(e.add(h, "JOHN SMITH"), 1);
  EXPECT_EQ(e.add(h, "ANN JONES"), 2);
  EXPECT_EQ(readAll(path).size(), 512u);  // still in the buffer
  EXPECT_EQ(e.close(h), 1);
  f = readAll(path);
  ASSERT_EQ(f.size(), 512u + 2 * 16);
  EXPECT_EQ(countOf(f), 2u);
  EXPECT_FALSE(e.inUse(h));

  h = e.open(path, 32, true);
  ASSERT_GE(h, 0);
  EXPECT_EQ(allCandidates(e, h, "SMITH"), std::vector<std::int32_t>{1});
  EXPECT_EQ(e.add(h, "BOB SMITH"), 3);
  EXPECT_EQ(e.close(h), 1);
  EXPECT_EQ(countOf(readAll(path)), 3u);
}

TEST(LexiEngine, ExclusiveBufferFillsThenWritesAtOnce) {
  TempDir dir;
  LexiEngine e;
  const std::string path = dir.file("B1.VEZ");
  int h = e.create(path, 1, 2, true, 1);  // S = 32, C = 1024 / 32 = 32
  ASSERT_GE(h, 0);
  for (int i = 1; i <= 31; ++i) ASSERT_EQ(e.add(h, "TEXT " + std::to_string(i)), i);
  EXPECT_EQ(readAll(path).size(), 512u);
  EXPECT_EQ(e.add(h, "TEXT 32"), 32);
  std::vector<unsigned char> f = readAll(path);
  EXPECT_EQ(f.size(), 512u + 32 * 32);
  EXPECT_EQ(countOf(f), 0u);  // the count reaches the header at close
  EXPECT_EQ(e.add(h, "TEXT 33"), 33);
  EXPECT_EQ(e.close(h), 1);
  f = readAll(path);
  EXPECT_EQ(countOf(f), 33u);
  EXPECT_EQ(f.size(), 512u + 33 * 32);
}

TEST(LexiEngine, BufferSizeIsClamped) {
  TempDir dir;
  LexiEngine e;
  // B = 0 counts as 1: with S = 16, 64 signatures fill it.
  int h = e.create(dir.file("A.VEZ"), 0, 1, true, 1);
  for (int i = 1; i <= 63; ++i) ASSERT_EQ(e.add(h, "X" + std::to_string(i)), i);
  EXPECT_EQ(readAll(dir.file("A.VEZ")).size(), 512u);
  EXPECT_EQ(e.add(h, "LAST"), 64);
  EXPECT_EQ(readAll(dir.file("A.VEZ")).size(), 512u + 64 * 16);
  EXPECT_EQ(e.close(h), 1);
}

TEST(LexiEngine, SixtyFifthHandle) {
  TempDir dir;
  LexiEngine e;
  const std::string path = dir.file("ONE.VEZ");
  ASSERT_EQ(e.close(e.create(path, 1, 1, true, 1)), 1);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(e.open(path, 1, false), i);
  EXPECT_EQ(e.open(path, 1, false), lexi::kNoMoreHandles);
  EXPECT_EQ(e.create(dir.file("TWO.VEZ"), 1, 1, true, 1), lexi::kCreateFail);
  EXPECT_EQ(e.close(17), 1);
  EXPECT_EQ(e.open(path, 1, false), 17);  // the first free slot
}

TEST(LexiEngine, BadHandles) {
  TempDir dir;
  LexiEngine e;
  for (int h : {64, -1, 0, 63, 1000}) {
    EXPECT_EQ(e.add(h, "AB"), lexi::kBadHandle) << h;
    EXPECT_EQ(e.set(h, "AB"), lexi::kBadHandle) << h;
    EXPECT_EQ(e.next(h), lexi::kBadHandle) << h;
    EXPECT_EQ(e.verify(h, "AB", "AB", 4), lexi::kBadHandle) << h;
    EXPECT_EQ(e.close(h), lexi::kBadHandle) << h;
  }
}

TEST(LexiEngine, EmptyIndexAndPendingSignatures) {
  TempDir dir;
  LexiEngine e;
  int h = e.create(dir.file("E.VEZ"), 32, 1, true, 1);
  EXPECT_EQ(e.next(h), 0);  // no search yet
  EXPECT_EQ(e.set(h, "SMITH"), lexi::kNoRecs);
  EXPECT_EQ(e.next(h), 0);
  // Pending signatures are written by LEXISET and count.
  EXPECT_EQ(e.add(h, "JOHN SMITH"), 1);
  EXPECT_EQ(e.set(h, "SMITH"), 1);
  EXPECT_EQ(readAll(dir.file("E.VEZ")).size(), 512u + 16);
  EXPECT_EQ(e.next(h), 1);
  EXPECT_EQ(e.next(h), 0);
  EXPECT_EQ(e.next(h), 0);
  EXPECT_EQ(e.close(h), 1);
}

TEST(LexiEngine, ShortQueriesMatchAllButDeleted) {
  TempDir dir;
  const std::string path = dir.file("D.VEZ");
  std::vector<unsigned char> f = rawFile(4, 1, {"JOHN SMITH", "ANN JONES", "BOB", "EVE"});
  f[512 + 16 * 2] |= 0x80;  // record 3 deleted
  writeAll(path, f);
  LexiEngine e;
  int h = e.open(path, 32, true);
  ASSERT_GE(h, 0);
  const std::vector<std::int32_t> all = {1, 2, 4};
  EXPECT_EQ(allCandidates(e, h, "J"), all);
  EXPECT_EQ(allCandidates(e, h, "A B C"), all);
  EXPECT_EQ(allCandidates(e, h, ""), all);
  EXPECT_EQ(allCandidates(e, h, "BOB"), std::vector<std::int32_t>{});
  EXPECT_EQ(allCandidates(e, h, "JONES"), std::vector<std::int32_t>{2});
  EXPECT_EQ(e.close(h), 1);
  EXPECT_EQ(readAll(path), f);  // a read-only session rewrites nothing
}

TEST(LexiEngine, LargeIndexCandidatesAscendingOnceEach) {
  TempDir dir;
  LexiEngine e;
  const std::string path = dir.file("BIG.VEZ");
  int h = e.create(path, 63, 1, true, 1);
  const int n = 150000;  // several chunks and several buffer writes
  std::vector<std::int32_t> expected;
  for (int i = 1; i <= n; ++i) {
    const bool hit = i % 997 == 0 || i == 1 || i == n;
    ASSERT_EQ(e.add(h, (hit ? "QUIXOTE " : "PLAIN ") + std::to_string(i)), i);
    if (hit) expected.push_back(i);
  }
  ASSERT_EQ(e.close(h), 1);
  h = e.open(path, 32, false);
  for (int round = 0; round < 2; ++round) {  // the second search reads from memory
    std::vector<std::int32_t> got = allCandidates(e, h, "QUIXOTE");
    ASSERT_TRUE(std::is_sorted(got.begin(), got.end()));
    ASSERT_EQ(std::adjacent_find(got.begin(), got.end()), got.end());
    for (std::int32_t r : expected) ASSERT_TRUE(std::binary_search(got.begin(), got.end(), r)) << r;
    int verified = 0;
    for (std::int32_t r : got)
      verified +=
          e.verify(h, (r % 997 == 0 || r == 1 || r == n ? "QUIXOTE " : "PLAIN ") + std::to_string(r),
                   "QUIXOTE", 3);
    EXPECT_EQ(verified, int(expected.size()));
  }
  // The look-ahead shows what next() will give, without taking it.
  e.set(h, "QUIXOTE");
  EXPECT_TRUE(e.lookahead(h).empty());  // nothing scanned yet
  EXPECT_EQ(e.next(h), 1);
  ASSERT_FALSE(e.lookahead(h).empty());
  const std::uint32_t ahead = e.lookahead(h)[0];
  EXPECT_EQ(e.next(h), std::int32_t(ahead));
  // Asking for the look-ahead at every step, as fast find does (which scans on
  // ahead when it runs short), changes nothing that next() hands back; and each
  // look-ahead's front is the next candidate.
  const std::vector<std::int32_t> plain = allCandidates(e, h, "QUIXOTE");
  const std::size_t wants[] = {0, 1, 32, 5000};
  e.set(h, "QUIXOTE");
  std::vector<std::int32_t> stepped;
  for (std::size_t step = 0;; ++step) {
    const std::span<const std::uint32_t> shown = e.lookahead(h, wants[step % 4]);
    const std::uint32_t front = shown.empty() ? 0 : shown.front();
    const std::int32_t r = e.next(h);
    if (r <= 0) {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(front, 0u);
      break;
    }
    if (front) {
      ASSERT_EQ(std::uint32_t(r), front);
    }
    stepped.push_back(r);
  }
  EXPECT_EQ(stepped, plain);
  // A search interrupted by a new one starts over.
  e.set(h, "QUIXOTE");
  EXPECT_EQ(e.next(h), 1);
  e.set(h, "QUIXOTE");
  EXPECT_EQ(e.next(h), 1);
  EXPECT_EQ(e.close(h), 1);
}

TEST(LexiEngine, AdditionDuringSearchDoesNotDisturbIt) {
  TempDir dir;
  LexiEngine e;
  int h = e.create(dir.file("G.VEZ"), 1, 1, true, 1);
  for (int i = 0; i < 100; ++i) e.add(h, "ALPHA");
  EXPECT_EQ(e.set(h, "ALPHA"), 1);
  EXPECT_EQ(e.next(h), 1);
  for (int i = 0; i < 100; ++i) e.add(h, "ALPHA");  // 64 of them written at once
  int seen = 1;
  for (std::int32_t r; (r = e.next(h)) > 0; ++seen) ASSERT_EQ(r, seen + 1);
  EXPECT_EQ(seen, 100);
  EXPECT_EQ(allCandidates(e, h, "ALPHA").size(), 200u);
  EXPECT_EQ(e.close(h), 1);
}

TEST(LexiEngine, BadHeadersAreRefusedAndReleaseTheSlot) {
  TempDir dir;
  LexiEngine e;
  const std::string path = dir.file("BAD.VEZ");
  EXPECT_EQ(e.open(dir.file("NONE.VEZ"), 32, true), lexi::kOpenErr);
  writeAll(path, std::vector<unsigned char>(511, 0));
  EXPECT_EQ(e.open(path, 32, true), lexi::kBadRead);
  EXPECT_FALSE(e.inUse(0));
  struct Damage {
    std::size_t at;
    unsigned char value;
  };
  for (Damage d : {Damage{4, 20}, Damage{4, 0}, Damage{5, 1}, Damage{12, 2}, Damage{16, 7}}) {
    std::vector<unsigned char> f = rawFile(1, 1, {"ABC"});
    f[d.at] = d.value;
    writeAll(path, f);
    EXPECT_EQ(e.open(path, 32, true), lexi::kBadRead) << d.at << "=" << int(d.value);
    EXPECT_FALSE(e.inUse(0));
  }
  // Pair table claimed at S = 16: its bit numbers would fall outside the signature.
  std::vector<unsigned char> f = rawFile(1, 1, {"ABC"});
  f[16] = 1;
  writeAll(path, f);
  EXPECT_EQ(e.open(path, 32, true), lexi::kBadRead);
  // Reserved bytes are ignored.
  f = rawFile(1, 1, {"ABC"});
  f[13] = 0xFF;
  f[300] = 0x55;
  writeAll(path, f);
  int h = e.open(path, 32, true);
  ASSERT_EQ(h, 0);
  EXPECT_EQ(allCandidates(e, h, "ABC"), std::vector<std::int32_t>{1});
  EXPECT_EQ(e.close(h), 1);
}

TEST(LexiEngine, BytesBeyondTheCountAreIgnored) {
  TempDir dir;
  const std::string path = dir.file("LONG.VEZ");
  // Count 2, three signatures and a stray half signature: a station stopped early.
  std::vector<unsigned char> f = rawFile(2, 1, {"ANN", "BOB", "ANN"});
  f.insert(f.end(), 8, 0);
  writeAll(path, f);
  LexiEngine e;
  int h = e.open(path, 32, true);
  EXPECT_EQ(allCandidates(e, h, "ANN"), std::vector<std::int32_t>{1});
  EXPECT_EQ(allCandidates(e, h, "").size(), 2u);
  // The next signature takes number 3 and its place, over the stray bytes.
  EXPECT_EQ(e.add(h, "CAROL"), 3);
  EXPECT_EQ(allCandidates(e, h, "ANN"), std::vector<std::int32_t>{1});
  EXPECT_EQ(allCandidates(e, h, "CAROL"), std::vector<std::int32_t>{3});
  EXPECT_EQ(e.close(h), 1);
  // A count beyond the file: the search ends with the signatures.
  f = rawFile(1000, 1, {"ANN", "BOB"});
  writeAll(path, f);
  h = e.open(path, 32, true);
  EXPECT_EQ(allCandidates(e, h, "").size(), 2u);
  EXPECT_EQ(e.close(h), 1);
}

TEST(LexiEngine, ExclusiveOpenKeepsOthersOut) {
  TempDir dir;
  const std::string path = dir.file("X.VEZ");
  LexiEngine a, b;  // two stations
  ASSERT_EQ(a.close(a.create(path, 32, 1, true, 1)), 1);
  int h = a.open(path, 32, true);
  ASSERT_GE(h, 0);
  EXPECT_FALSE(a.isShared(h));
  EXPECT_EQ(b.open(path, 32, true), lexi::kOpenErr);
  EXPECT_EQ(b.open(path, 32, false), lexi::kOpenErr);
  EXPECT_EQ(a.close(h), 1);
  int s1 = a.open(path, 32, false), s2 = b.open(path, 32, false);
  EXPECT_TRUE(a.isShared(s1));
  EXPECT_GE(s2, 0);
  EXPECT_EQ(b.open(path, 32, true), lexi::kOpenErr);  // shared users keep exclusive out
}

TEST(LexiEngine, SharedHandlesAppendThroughEachOther) {
  TempDir dir;
  const std::string path = dir.file("S.VEZ");
  LexiEngine a, b;
  ASSERT_EQ(a.close(a.create(path, 32, 1, true, 1)), 1);
  int ha = a.open(path, 32, false), hb = b.open(path, 32, false);
  EXPECT_EQ(a.add(ha, "ALPHA ONE"), 1);  // written at once
  EXPECT_EQ(countOf(readAll(path)), 1u);
  EXPECT_EQ(b.add(hb, "BETA TWO"), 2);  // b read the count a raised
  EXPECT_EQ(a.add(ha, "ALPHA THREE"), 3);
  EXPECT_EQ(allCandidates(b, hb, "ALPHA"), (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(a.locksHeld(), 0);
  // A header lock held elsewhere: the addition fails, stays pending, and goes out
  // with the next one.
  runtime::Result<runtime::File> other =
      runtime::File::open(path, runtime::Access::ReadWrite, runtime::Share::None);
  ASSERT_TRUE(other.ok());
  ASSERT_TRUE(*other->tryLock(0, 512));
  // More refusals than the 1 KB buffer holds (64): none of the texts is dropped.
  for (int i = 0; i < 70; ++i) ASSERT_EQ(a.add(ha, "GAMMA " + std::to_string(i)), lexi::kLockFailed);
  EXPECT_EQ(countOf(readAll(path)), 3u);
  EXPECT_EQ(a.locksHeld(), 0);
  EXPECT_EQ(a.set(ha, "GAMMA"), lexi::kLockFailed);  // the search still runs
  EXPECT_EQ(a.next(ha), 0);
  ASSERT_TRUE(other->unlock(0, 512).ok());
  EXPECT_EQ(a.add(ha, "GAMMA LAST"), 74);
  std::vector<std::int32_t> gammas;
  for (int r = 4; r <= 74; ++r) gammas.push_back(r);
  EXPECT_EQ(allCandidates(b, hb, "GAMMA"), gammas);
  EXPECT_EQ(b.close(hb), 1);
  EXPECT_EQ(a.close(ha), 1);  // re-reads the count: nothing lost
  std::vector<unsigned char> f = readAll(path);
  EXPECT_EQ(countOf(f), 74u);
  EXPECT_EQ(f.size(), 512u + 74 * 16);
}

TEST(LexiEngine, MessagesOfTheCodes) {
  EXPECT_STREQ(lexiMessage(-1), "CREATEFAIL: file creation error");
  EXPECT_STREQ(lexiMessage(-13), "NORECS: LEXIset called with empty file");
  EXPECT_STREQ(lexiMessage(-15), "ILLEVEL: bad \"level\" parameter to LEXIfind");
  EXPECT_STREQ(lexiMessage(-16), "BADPARMS: illegal number or type of parameters");
  EXPECT_STREQ(lexiMessage(-22), "CANNOTUNLOCK: unable to unlock file");
  for (int c : {0, 1, -12, -14, -23}) EXPECT_EQ(lexiMessage(c), nullptr) << c;
  for (int c = -1; c >= -22; --c)
    if (c != -12 && c != -14) {
      EXPECT_NE(lexiMessage(c), nullptr) << c;
    }
}

}  // namespace
}  // namespace virivu::fulltext

namespace virivu::fulltext {
namespace {

std::string holder(int n) { return "HOLDER" + std::to_string(1000 + n) + " SMITH"; }

// Adds texts 101..300 to an index of 100 and closes it; the first failure's code
// (or the close's 1).
int addAndClose(const std::string& path, bool shared) {
  LexiEngine e;
  int h = e.open(path, 1, !shared);
  if (h < 0) return h;
  int first = 1;
  for (int n = 101; n <= 300; ++n)
    if (std::int32_t r = e.add(h, holder(n)); r < 1 && first == 1) first = r;
  int c = e.close(h);
  return first < 0 ? first : c;
}

}  // namespace

// A write of the signature file that fails at each point in turn: the engine answers
// with an error code, and the file opens afterwards with a count no larger than its
// whole signatures, each counted signature the one of its record.
TEST(LexiEngine, AFailingWriteIsReportedAndTheCountNeverRunsAhead) {
  for (bool shared : {false, true}) {
    std::uint64_t writes;
    TempDir dir;
    const std::string base = dir.file("BASE.VEZ");
    {
      LexiEngine e;
      int h = e.create(base, 32, 1, true, 1);
      ASSERT_GE(h, 0);
      for (int n = 1; n <= 100; ++n) ASSERT_EQ(e.add(h, holder(n)), n);
      ASSERT_EQ(e.close(h), 1);
    }
    const std::string path = dir.file("PIN.VEZ");
    {
      std::filesystem::copy_file(base, path, std::filesystem::copy_options::overwrite_existing);
      runtime::FailAt count = runtime::FailAt(runtime::FileOp::Write, 0).onFiles("PIN.VEZ");
      runtime::ScopedFileFaults on(count);
      ASSERT_EQ(addAndClose(path, shared), 1);
      writes = count.seen(runtime::FileOp::Write);
    }
    ASSERT_GT(writes, 2u);
    for (std::uint64_t k = 1; k <= writes; ++k) {
      SCOPED_TRACE((shared ? "shared, write " : "exclusive, write ") + std::to_string(k));
      std::filesystem::copy_file(base, path, std::filesystem::copy_options::overwrite_existing);
      {
        runtime::FailAt fail = runtime::FailAt(runtime::FileOp::Write, k).onFiles("PIN.VEZ");
        runtime::ScopedFileFaults on(fail);
        EXPECT_EQ(addAndClose(path, shared), lexi::kBadWrite);
      }
      std::vector<unsigned char> f = readAll(path);
      const std::uint32_t n = countOf(f);
      EXPECT_GE(n, 100u);
      EXPECT_LE(n, 300u);
      const std::size_t sigSize = SignParams::of(LexiHeader::make(1, true, 1)).sigSize;
      EXPECT_GE(f.size(), 512u + std::size_t(n) * sigSize);
      LexiEngine e;
      int h = e.open(path, 32, true);
      ASSERT_GE(h, 0);
      for (std::uint32_t r : {1u, 100u, n}) {
        std::vector<std::int32_t> c = allCandidates(e, h, holder(int(r)));
        EXPECT_NE(std::find(c.begin(), c.end(), std::int32_t(r)), c.end()) << r;
      }
      e.close(h);
    }
  }
}

}  // namespace virivu::fulltext
