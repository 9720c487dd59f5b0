#include "runtime/files/file_faults.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

#include "runtime/files/file.h"
#include "support/temp_dir.h"

namespace virivu::runtime {
namespace {

// One write to a new file of the directory; true when it went through.
bool writes(const testing::TempDir& d, const std::string& name) {
  Result<File> f = File::createNew(d / name, Share::None);
  return f && f->writeAt(0, "bytes").ok();
}

}  // namespace

// Two stations working at once, each on its own thread, each with its own plan: a
// disk that is full for one is not full for the other, and each plan counts only
// its own station's writes.
TEST(FileFaults, TwoStationsAtOnceMeetOnlyTheirOwnPlans) {
  testing::TempDir d;
  FailAt full(FileOp::Write, 1, ENOSPC);
  FailAt counting(FileOp::Write, 0);
  bool aWrote = true, bWrote = false, bLater = false;
  std::thread a([&] {
    StationFileFaults mine(full);
    aWrote = writes(d, "A1");
  });
  std::thread b([&] {
    StationFileFaults mine(counting);
    bWrote = writes(d, "B1");
    bLater = writes(d, "B2");
  });
  a.join();
  b.join();
  EXPECT_FALSE(aWrote);
  EXPECT_TRUE(full.fired());
  EXPECT_EQ(full.seen(FileOp::Write), 1u);
  EXPECT_TRUE(bWrote);
  EXPECT_TRUE(bLater);
  EXPECT_EQ(counting.seen(FileOp::Write), 2u);
  // The test's own thread has no station and no process plan: nothing fails.
  EXPECT_TRUE(writes(d, "T1"));
  EXPECT_EQ(counting.seen(FileOp::Write), 2u);
}

// Two stations worked in turn on one thread: the second's turn (with no plan) hides
// the first's plan, and the first's plan answers again when the turn ends. A station
// plan also hides the process plan, which still reaches a thread without a station.
TEST(FileFaults, StationsInTurnOnOneThreadAndTheProcessPlan) {
  testing::TempDir d;
  FailAt everyWrite = FailAt(FileOp::Write, 1, ENOSPC).fromThenOn();
  FailAt processWide = FailAt(FileOp::Write, 1, EACCES).fromThenOn();
  {
    StationFileFaults a(everyWrite);
    EXPECT_FALSE(writes(d, "A1"));
    {
      StationFileFaults b(nullptr);
      EXPECT_TRUE(writes(d, "B1"));
    }
    EXPECT_FALSE(writes(d, "A2"));
    ScopedFileFaults all(processWide);
    EXPECT_FALSE(writes(d, "A3"));
    EXPECT_EQ(processWide.seen(FileOp::Write), 0u) << "the process plan reached a station with its own";
    {
      StationFileFaults b(nullptr);
      EXPECT_TRUE(writes(d, "B2")) << "a station without a plan met the process plan";
    }
    bool elsewhere = true;
    std::thread other([&] { elsewhere = writes(d, "X1"); });
    other.join();
    EXPECT_FALSE(elsewhere);
    EXPECT_TRUE(processWide.fired());
  }
  // Every scope gone: the file layer is back to asking nothing.
  EXPECT_TRUE(writes(d, "T1"));
  EXPECT_EQ(everyWrite.seen(FileOp::Write), 3u);
}

}  // namespace virivu::runtime
