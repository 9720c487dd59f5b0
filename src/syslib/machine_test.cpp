/*
 * Checks the machine facts mostly against small fixture trees that stand in for /proc, /sys and
 * /dev, with a few looks at the real system where a fixture cannot help. The real checks ask only
 * for plausible values, such as a figure above 0, because the numbers differ between machines.
 */
#include "syslib/machine.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace virivu::syslib {
namespace {

namespace fs = std::filesystem;

// Creates the missing directories and replaces an existing file, so a test can call it again to
// change a fixture halfway.
void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

TEST(MachineFacts, ProcFiguresByExactNameInKilobytes) {
  testing::TempDir d;
  // "MemTotalHuge" comes first on purpose: a match on the bare prefix would answer 7 for MemTotal.
  // "Broken:" has no figure and must give -1.
  put(d.path / "meminfo",
      "MemTotalHuge:   7 kB\nMemTotal:       16318460 kB\nMemAvailable:    8000000 kB\n"
      "Broken:\n");
  const std::string file = d / "meminfo";
  struct Case {
    const char* name;
    long want;
  } cases[] = {
      {"MemTotal", 16318460}, {"MemAvailable", 8000000}, {"MemFree", -1}, {"Broken", -1}, {"Mem", -1}};
  for (const Case& c : cases) EXPECT_EQ(procKilobytes(file, c.name), c.want) << c.name;
  EXPECT_EQ(procKilobytes(d / "missing", "MemTotal"), -1);
  // This machine's own figures are there.
  EXPECT_GT(procKilobytes("/proc/meminfo", "MemTotal"), 0);
  EXPECT_GT(processKilobytes("VmRSS"), 0);
  EXPECT_GT(availableMemoryKilobytes(), 0);
}

TEST(MachineFacts, AvailableMemoryFallsBackToTheFreeMemoryOfOlderKernels) {
  testing::TempDir d;
  // MemFree stands before MemAvailable, so 700 shows that the choice goes by name and not by the
  // order of the lines.
  put(d.path / "meminfo", "MemTotal: 900 kB\nMemFree: 10 kB\nMemAvailable: 700 kB\n");
  EXPECT_EQ(availableMemoryKilobytes(d.path.string()), 700);
  EXPECT_EQ(memInfoKilobytes("MemTotal", d.path.string()), 900);
  put(d.path / "meminfo", "MemTotal: 900 kB\nMemFree: 10 kB\n");
  EXPECT_EQ(availableMemoryKilobytes(d.path.string()), 10);
  put(d.path / "meminfo", "MemTotal: 900 kB\n");
  EXPECT_EQ(availableMemoryKilobytes(d.path.string()), -1);
  put(d.path / "self/status", "Name: virivu\nVmSize:   123456 kB\nVmRSS:  2048 kB\n");
  EXPECT_EQ(processKilobytes("VmSize", d.path.string()), 123456);
  EXPECT_EQ(processKilobytes("VmRSS", d.path.string()), 2048);
  EXPECT_EQ(processKilobytes("VmSwap", d.path.string()), -1);
}

TEST(MachineFacts, ProcessorNameFromCpuinfoElseTheHardwareName) {
  testing::TempDir d;
  // The tab before the colon, the blanks around the name and the second entry check the trimming
  // and that the first entry wins.
  put(d.path / "cpuinfo",
      "processor\t: 0\nmodel name\t:   Example CPU @ 2.00GHz  \nmodel name\t: second\n");
  EXPECT_EQ(processorName(d.path.string()), "Example CPU @ 2.00GHz");
  testing::TempDir none;  // no cpuinfo: the machine's hardware name (x86_64, aarch64...)
  auto k = kernelName();
  ASSERT_TRUE(k);
  EXPECT_EQ(k->system, "Linux");
  EXPECT_FALSE(k->release.empty());
  std::string hw = processorName(none.path.string());
  EXPECT_FALSE(hw.empty());
  EXPECT_NE(hw, "???");
}

TEST(MachineFacts, PortsOnlyWithHardwareBehindThem) {
  testing::TempDir d;
  put(d.path / "sys/class/tty/ttyS0/type", "4\n");
  put(d.path / "sys/class/tty/ttyS1/type", "0\n");
  // An empty regular file is enough, as the function only tests whether the path opens for
  // reading.
  put(d.path / "dev/lp1", "");
  const std::string sys = d / "sys", dev = d / "dev";
  EXPECT_TRUE(serialHardware(sys, 0));
  EXPECT_FALSE(serialHardware(sys, 1));  // a port the kernel knows no UART for
  EXPECT_FALSE(serialHardware(sys, 2));  // no such port
  EXPECT_FALSE(parallelDevice(dev, 0));
  EXPECT_TRUE(parallelDevice(dev, 1));
}

TEST(MachineFacts, AccountNameIsTheEffectiveUsers) {
  std::string name = accountName();
  ASSERT_FALSE(name.empty());
  // Looks the name up again and compares user ids, so the test holds for whichever account runs
  // it.
  struct passwd* pw = getpwnam(name.c_str());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(pw->pw_uid, geteuid());
}

// The limit is the process's own: a child sets one and reads it back.
TEST(MachineFacts, AddressSpaceLimitInKilobytes) {
  // The limit is set in a child because it would otherwise stay on the test process and the tests
  // after it. The child leaves through _exit, which skips the parent's exit handlers and buffered
  // output, and each failing step has its own code from 2 to 5.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    struct rlimit lim;
    if (getrlimit(RLIMIT_AS, &lim) != 0) _exit(2);
    if (lim.rlim_cur == RLIM_INFINITY && addressSpaceLimitKilobytes() != -1) _exit(3);
    lim.rlim_cur = 64UL << 30;  // 64 GB, above what the child uses
    // A soft limit above the hard one is refused by setrlimit, so it is lowered to fit. Unlowered,
    // 64 GB reads back as 67108864 kilobytes.
    if (lim.rlim_max != RLIM_INFINITY && lim.rlim_max < lim.rlim_cur) lim.rlim_cur = lim.rlim_max;
    if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(4);
    _exit(addressSpaceLimitKilobytes() == static_cast<long>(lim.rlim_cur / 1024) ? 0 : 5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The exit code means something only after a normal exit, so this is checked first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace virivu::syslib
