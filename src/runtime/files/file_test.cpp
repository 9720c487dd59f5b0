#include "runtime/files/file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <thread>
#include <vector>

#include "runtime/files/dos_error.h"
#include "runtime/files/file_faults.h"
#include "support/temp_dir.h"

using namespace virivu::runtime;
namespace fs = std::filesystem;

using virivu::testing::TempDir;

TEST(File, ShareModesExcludeLikeDosShareModes) {
  TempDir d;
  std::string p = (d.path / "T.DBF").string();
  auto a = File::create(p, Share::Shared);
  ASSERT_TRUE(a.ok());
  // A second shared open is fine, an exclusive one is a sharing violation.
  auto b = File::open(p, Access::ReadWrite, Share::Shared);
  EXPECT_TRUE(b.ok());
  auto c = File::open(p, Access::ReadWrite, Share::Exclusive);
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.failure().kind, FailKind::Locked);
  EXPECT_EQ(c.failure().dosError, dos::kSharingViolation);
  // Both shared opens must be gone before the exclusive one can succeed.
  a->close();
  b->close();
  EXPECT_TRUE(File::open(p, Access::ReadWrite, Share::Exclusive).ok());
}

TEST(File, ByteRangeLocksHoldBetweenOpenFilesOfOneProcess) {
  TempDir d;
  std::string p = (d.path / "T.DBF").string();
  auto a = File::create(p, Share::Shared);
  auto b = File::open(p, Access::ReadWrite, Share::Shared);
  ASSERT_TRUE(a.ok() && b.ok());
  const std::uint64_t rec7 = 1000000000ull + 7;
  EXPECT_TRUE(*a->tryLock(rec7, 1));
  EXPECT_TRUE(*a->tryLock(rec7, 1));  // relocking one's own range
  EXPECT_FALSE(*b->tryLock(rec7, 1));
  EXPECT_TRUE(*b->lockedElsewhere(rec7, 1));
  EXPECT_TRUE(*b->tryLock(rec7 + 1, 1));  // the neighbouring record is free
  // Closing a third descriptor of the same file must not drop a's lock.
  {
    auto c = File::open(p, Access::Read, Share::Shared);
    ASSERT_TRUE(c.ok());
  }
  EXPECT_FALSE(*b->tryLock(rec7, 1));
  ASSERT_TRUE(a->unlock(rec7, 1).ok());
  EXPECT_TRUE(*b->tryLock(rec7, 1));
}

TEST(File, ReadsWritesAndReportsMissingFiles) {
  TempDir d;
  std::string p = (d.path / "x.bin").string();
  auto f = File::create(p, Share::None);
  ASSERT_TRUE(f.ok());
  ASSERT_TRUE(f->writeAt(10, "abc").ok());
  // Writing 3 bytes at offset 10 of an empty file makes it 10 + 3 long.
  EXPECT_EQ(*f->size(), 13u);
  char buf[8];
  // Only bytes 11 and 12 are left, so readAt returns a short count, while readExact treats the
  // same shortage as a failure.
  EXPECT_EQ(*f->readAt(11, buf, 8), 2u);
  EXPECT_FALSE(f->readExact(11, buf, 8).ok());
  EXPECT_TRUE(File::createNew(p, Share::None).failure().kind == FailKind::Exists);
  auto missing = File::open((d.path / "nope").string(), Access::Read, Share::None);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.failure().kind, FailKind::NotFound);
  EXPECT_EQ(missing.failure().dosError, dos::kFileNotFound);
  auto nodir = File::open((d.path / "no" / "x").string(), Access::Read, Share::None);
  // File alone answers 2 even when the directory is missing; the distinction of 3 is made in
  // Files.
  EXPECT_EQ(nodir.failure().dosError, dos::kFileNotFound);
}

TEST(DosError, TextsOfTheErrorBox) {
  EXPECT_STREQ(dosErrorText(2), "File not found");
  EXPECT_STREQ(dosErrorText(32), "Sharing violation");
  // A code without a text gives an empty string.
  EXPECT_STREQ(dosErrorText(14), "");
  EXPECT_STREQ(dosErrorText(50), "Network request not supported");
  EXPECT_STREQ(dosErrorText(65), "Access denied");
  EXPECT_STREQ(dosErrorText(80), "File already exists");
  EXPECT_STREQ(dosErrorText(88), "Network device fault");
  EXPECT_STREQ(dosErrorText(89), "");
  EXPECT_STREQ(dosErrorText(0), "");
}

TEST(File, ShareByteNeverMeetsTheStationsOwnLocks) {
  TempDir d;
  std::string p = (d.path / "T.DBF").string();
  for (Share mode : {Share::Shared, Share::Exclusive}) {
    auto a = File::create(p, mode);
    ASSERT_TRUE(a.ok());
    // Every lock the tables and call files take, then their release: the open's share
    // stays as it was (a whole-file lock must not take over or drop the share byte).
    EXPECT_TRUE(*a->tryLock(1000000000ull, 1));
    EXPECT_TRUE(*a->tryLock(1000000000ull + 5, 1));
    EXPECT_TRUE(*a->tryLock(1000000001ull, 1000000000ull));
    EXPECT_TRUE(*a->tryLock(0, 0));
    ASSERT_TRUE(a->unlock(0, 0).ok());
    ASSERT_TRUE(a->unlock(1000000001ull, 1000000000ull).ok());
    auto ex = File::open(p, Access::ReadWrite, Share::Exclusive);
    ASSERT_FALSE(ex.ok()) << "exclusive open granted beside a share mode";
    EXPECT_EQ(ex.failure().dosError, dos::kSharingViolation);
    EXPECT_EQ(File::open(p, Access::Read, Share::Shared).ok(), mode == Share::Shared);
  }
  // Another station's file lock and whole-file lock do not refuse a shared open.
  auto b = File::open(p, Access::ReadWrite, Share::None);
  ASSERT_TRUE(b.ok());
  EXPECT_TRUE(*b->tryLock(1000000001ull, 1000000000ull));
  EXPECT_TRUE(*b->tryLock(0, 0));
  EXPECT_TRUE(File::open(p, Access::ReadWrite, Share::Shared).ok());
}

namespace {

// A file system that refuses the no-replace rename, as GlusterFS does.
struct NoReplaceRefused : FileFaults {
  explicit NoReplaceRefused(int e) : err(e) {}
  int err;
  int before(FileOp op, std::string_view) override { return op == FileOp::Rename ? err : 0; }
};

}  // namespace

TEST(File, RenameNoReplaceWithAndWithoutTheFileSystemsHelp) {
  for (int refusal : {0, EINVAL, ENOSYS, EOPNOTSUPP}) {
    SCOPED_TRACE(refusal);
    TempDir d;
    std::string a = (d.path / "A").string(), b = (d.path / "B").string(), c = (d.path / "C").string();
    ASSERT_TRUE(File::create(a, Share::None)->writeAt(0, "one").ok());
    ASSERT_TRUE(File::create(c, Share::None)->writeAt(0, "other").ok());
    NoReplaceRefused plan(refusal);
    ScopedFileFaults seam(plan);
    ASSERT_TRUE(renameNoReplace(a, b).ok());
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(fs::file_size(b), 3u);
    // Never over a file already there; that file and the old name stay as they were.
    Status s = renameNoReplace(b, c);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.failure().kind, FailKind::Exists);
    EXPECT_EQ(fs::file_size(c), 5u);
    EXPECT_TRUE(fs::exists(b));
    EXPECT_EQ(renameNoReplace(a, c).failure().kind, FailKind::NotFound);
    // Of stations racing to move one file each to its own name, exactly one wins.
    for (int round = 0; round < 50; ++round) {
      std::string from = (d.path / ("CALL" + std::to_string(round))).string();
      ASSERT_TRUE(File::create(from, Share::None).ok());
      std::atomic<int> won{0};
      std::vector<std::thread> racers;
      for (int t = 0; t < 4; ++t)
        racers.emplace_back([&, t] {
          if (renameNoReplace(from, from + ".T" + std::to_string(t)).ok()) ++won;
        });
      for (auto& r : racers) r.join();
      EXPECT_EQ(won.load(), 1);
      int names = 0;
      for (int t = 0; t < 4; ++t) names += fs::exists(from + ".T" + std::to_string(t));
      EXPECT_EQ(names, 1);
      EXPECT_FALSE(fs::exists(from));
    }
  }
}
