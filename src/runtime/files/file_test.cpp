/*
 * Checks File directly on host paths in a temporary directory, and the table of DOS error texts.
 * Several File objects on one path play the part of several stations, since share modes and range
 * locks must hold even between opens in one process. Failures are checked by kind and often by DOS
 * number.
 */
#include "runtime/files/file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/files/dos_error.h"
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
  // The offset lies far past the end of the empty file: a lock needs no bytes under it.
  const std::uint64_t rec7 = 1000000000ull + 7;
  EXPECT_TRUE(*a->tryLock(rec7, 1));
  EXPECT_TRUE(*a->tryLock(rec7, 1));  // relocking one's own range
  EXPECT_FALSE(*b->tryLock(rec7, 1));
  EXPECT_TRUE(*b->lockedElsewhere(rec7, 1));
  EXPECT_TRUE(*b->tryLock(rec7 + 1, 1));  // the neighbouring record is free
  // Closing a third descriptor of the same file must not drop a's lock.
  { auto c = File::open(p, Access::Read, Share::Shared); ASSERT_TRUE(c.ok()); }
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
