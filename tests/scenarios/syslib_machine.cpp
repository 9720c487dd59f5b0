// The machine facts, the date and time, the screen fill, the fonts and the screen
// clock's life, as the supervisor's pages and the main screen use them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "runtime/clock/clock.h"
#include "runtime/expr/expr.h"
#include "runtime/files/files.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/value/date.h"
#include "runtime/value/value.h"
#include "support/temp_dir.h"
#include "syslib/clock24.h"
#include "syslib/dos_files.h"
#include "syslib/fonts.h"
#include "syslib/sysinfo.h"

using namespace virivu;
using namespace virivu::syslib;
namespace fs = std::filesystem;

namespace {

void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// A machine of our own: /proc, /sys and /dev as files in a temporary directory
// (character devices are stood in by FIFOs where mknod is not allowed).
struct Machine : ::testing::Test {
  virivu::testing::TempDir root;
  runtime::Session s;
  void SetUp() override {
    MachinePaths& p = machinePaths(s);
    p.proc = root / "proc";
    p.sys = root / "sys";
    p.dev = root / "dev";
    put(root.path / "proc/meminfo",
        "MemTotal:       16318460 kB\nMemFree:         1000000 kB\n"
        "MemAvailable:    8000000 kB\nSwapTotal:       2097148 kB\n");
    put(root.path / "proc/sys/kernel/osrelease", "6.1.0-18-amd64\n");
    fs::create_directories(root.path / "dev");
  }
  bool device(const std::string& rel) {
    fs::create_directories((root.path / "dev" / rel).parent_path());
    std::string path = root / ("dev/" + rel);
    return ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  }
};

TEST_F(Machine, MemoryVersionAndProcessorFromTheKernel) {
  EXPECT_DOUBLE_EQ(DOSVERS(s), 6.01);
  put(root.path / "proc/sys/kernel/osrelease", "3.30\n");
  EXPECT_DOUBLE_EQ(DOSVERS(s), 3.3);
  put(root.path / "proc/sys/kernel/osrelease", "5.0\n");
  EXPECT_DOUBLE_EQ(DOSVERS(s), 5);
  EXPECT_EQ(DOSMEM(s), 16318460);
  EXPECT_EQ(FRE(s), 8000000.0 * 1024);
  EXPECT_EQ(EXTMEM(s), 16318460 - 1024);
  EXPECT_EQ(EXPMEM(s), 2097148);
  put(root.path / "proc/meminfo", "MemTotal: 900 kB\nMemFree: 10 kB\n");
  EXPECT_EQ(FRE(s), 10.0 * 1024);  // an older kernel without MemAvailable
  EXPECT_EQ(EXTMEM(s), 0);
  EXPECT_EQ(EXPMEM(s), 0);
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_EQ(CPUTYPE(s), 80386);
#endif

  runtime::Session real;  // this machine
  EXPECT_GT(DOSVERS(real), 2);
  EXPECT_GT(DOSMEM(real), 0);
  EXPECT_GT(FRE(real), 0);
  EXPECT_LE(FRE(real), DOSMEM(real) * 1024);
}

TEST_F(Machine, PortsAreTheDevicesThatExist) {
  put(root.path / "sys/class/tty/ttyS0/type", "4\n");
  put(root.path / "sys/class/tty/ttyS1/type", "0\n");  // a port with no hardware
  put(root.path / "sys/class/tty/ttyS2/type", "4\n");
  EXPECT_TRUE(ISCOM(s));
  EXPECT_TRUE(ISCOM(s, 2));
  EXPECT_FALSE(ISCOM(s, 3));  // two serial ports: COM3 is not there
  EXPECT_FALSE(ISCOM(s, 0));
  EXPECT_FALSE(ISLPT(s));
  if (!device("lp0") || !device("parport1")) GTEST_SKIP() << "mknod is not allowed here";
  device("lp3");
  EXPECT_TRUE(ISLPT(s));
  EXPECT_TRUE(ISLPT(s, 1));
  EXPECT_TRUE(ISLPT(s, 2));
  EXPECT_FALSE(ISLPT(s, 3));
  EXPECT_FALSE(ISLPT(s, 4));  // only LPT1 to LPT3
  ASSERT_TRUE(device("ttyUSB0"));
  EXPECT_TRUE(ISCOM(s, 3));
}

TEST_F(Machine, TheVolumeLabelIsTheLabelOfTheDrivesFileSystem) {
  std::string data = root / "mnt/data disk";
  fs::create_directories(data + "/DESK");
  fs::create_directories(root.path / "other");
  put(root.path / "proc/self/mountinfo",
      "28 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "40 28 8:18 / " +
          (root / "mnt/data\\040disk") +
          " rw - vfat /dev/sdb2 rw\n"
          "41 28 0:30 / " +
          (root / "mnt/tmp") + " rw - tmpfs tmpfs rw\n");
  put(root.path / "dev/sda1", "");
  put(root.path / "dev/sdb2", "");
  fs::create_directories(root.path / "dev/disk/by-label");
  fs::create_symlink("../../sda1", root.path / "dev/disk/by-label/ROOT\\x20DISK");
  fs::create_symlink("../../sdb2", root.path / "dev/disk/by-label/DESK_DATA_VOLUME");
  ASSERT_TRUE(s.files().mapDrive('C', root / "other").ok());
  ASSERT_TRUE(s.files().mapDrive('D', data + "/DESK").ok());
  fs::create_directories(root.path / "mnt/tmp");
  ASSERT_TRUE(s.files().mapDrive('E', root / "mnt/tmp").ok());
  ASSERT_TRUE(s.files().unmapDrive('Q').ok());
  EXPECT_EQ(GETVOLUME(s), "ROOT DISK");
  EXPECT_EQ(GETVOLUME(s, "d:"), "DESK_DATA_V");  // eleven characters at most
  EXPECT_EQ(GETVOLUME(s, "E"), "");              // a file system without a device
  EXPECT_EQ(FERROR(s), 18);
  EXPECT_EQ(GETVOLUME(s, "Q"), "");
  EXPECT_EQ(FERROR(s), 15);
}

// True when this process holds the capability to set the system time (bit 25 of
// the effective capabilities), or when that cannot be read.
bool maySetTheClock() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("CapEff:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> 25) & 1;
  return true;
}

TEST(MachineClock, DateAndTimeAreSetOnlyWhenValid) {
  runtime::Session s;
  auto* clock = new runtime::TestClock(runtime::julianFromYmd(2026, 12, 22), 10 * 3600.0);
  s.clockSlot.reset(clock, [](runtime::Clock* c) { delete c; });
  struct Case {
    const char* text;
    bool ok;
  } dates[] = {{"13/01/26", false}, {"02/30/26", false}, {"1/5/26", false},   {"ab/cd/ef", false},
               {"", false},         {"02/29/24", true},  {"02/29/23", false}, {"12/31/30", true},
               {"01/01/40", true},  {"06/15/26", true}};
  for (const Case& c : dates) EXPECT_EQ(SETDATE(s, c.text), c.ok) << c.text;
  EXPECT_EQ(s.clock().today(), runtime::julianFromYmd(2026, 6, 15));  // the last good one
  // The two-digit year: in the hundred years ending twenty years after the clock's
  // today (from 2026-06-15: up to 2046-06-15), a window that moves with the date it sets.
  EXPECT_TRUE(SETDATE(s, "06/15/46"));  // the window's last day
  EXPECT_EQ(s.clock().today(), runtime::julianFromYmd(2046, 6, 15));
  EXPECT_TRUE(SETDATE(s, "12/31/99"));
  EXPECT_EQ(s.clock().today(), runtime::julianFromYmd(1999, 12, 31));
  EXPECT_TRUE(SETDATE(s, "01/01/79"));
  EXPECT_EQ(s.clock().today(), runtime::julianFromYmd(1979, 1, 1));

  EXPECT_FALSE(SETTIME(s, "24:00:00"));
  EXPECT_FALSE(SETTIME(s, "12:60:00"));
  EXPECT_FALSE(SETTIME(s, "12:00:60"));
  EXPECT_TRUE(SETTIME(s, "23:59:58"));
  EXPECT_EQ(s.clock().time(), "23:59:58");
  EXPECT_EQ(s.clock().now().centis % 100, 99);
  EXPECT_EQ(s.clock().today(), runtime::julianFromYmd(1979, 1, 1));  // the date stays

  // The system clock: refused without the right to set the machine's time. Asked
  // only when the answer is certain to be a refusal, so no test moves this clock.
  if (!maySetTheClock()) {
    runtime::Session real;
    EXPECT_FALSE(SETTIME(real, "01:02:03"));
    EXPECT_FALSE(SETDATE(real, "01/02/03"));
  }
}

TEST(MachineScreen, ClsFillsEveryCellAndLeavesTheCursor) {
  runtime::Session s;
  runtime::Screen& scr = s.screen();
  scr.say(3, 4, "text", 0x1F);
  scr.setCursor(5, 6);
  CLS(s);
  EXPECT_EQ(scr.cell(3, 4), (runtime::Cell{' ', 7}));
  EXPECT_EQ(scr.cell(24, 79), (runtime::Cell{' ', 7}));
  EXPECT_EQ(scr.row(), 5);
  EXPECT_EQ(scr.col(), 6);
  CLS(s, 0x4E, "\xB0");
  EXPECT_EQ(scr.cell(0, 0), (runtime::Cell{0xB0, 0x4E}));
  EXPECT_EQ(scr.cell(24, 79), (runtime::Cell{0xB0, 0x4E}));
  CLS(s, -2, "ab");  // more than one character: spaces
  EXPECT_EQ(scr.cell(12, 40), (runtime::Cell{' ', 7}));
}

TEST(MachineScreen, NoFontCanBeLoadedAndTheDisplayCodeSaysSo) {
  runtime::Session s;
  runtime::FunctionRegistry& r = runtime::functions();
  addSystemFunctions(r);
  EXPECT_EQ(MONTYPE(s), 2);  // a colour adapter without fonts: the font list is refused
  EXPECT_LT(MONTYPE(s), 3);
  s.screen().say(2, 2, "kept", 0x1E);
  std::string before = s.screen().saveAll();
  for (const char* name : kDecorativeFonts) {
    runtime::Value out;
    std::vector<runtime::Value> args;
    runtime::Call c(s, args, name);
    ASSERT_NE(r.find(name), nullptr) << name;
    EXPECT_TRUE(r.find(name)->fn(c, out));
    EXPECT_FALSE(out.asLogical()) << name;
  }
  EXPECT_FALSE(FLRESET(s));
  for (int font = 1; font <= 18; ++font) FFONTS(s, font);
  EXPECT_EQ(s.screen().saveAll(), before);  // nothing changed
}

TEST(MachineScreen, TheClockIsStoppedOnTheWayOutAndNeverChainedTwice) {
  auto s = std::make_unique<runtime::Session>();
  s->clockSlot.reset(new runtime::TestClock(runtime::julianFromYmd(2026, 12, 22), 8 * 3600.0),
                     [](runtime::Clock* c) { delete c; });
  UNCLOCK24(*s);  // without a clock: nothing
  EXPECT_FALSE(CLOCK24(*s));
  EXPECT_EQ(s->terminationCount(), 0u);
  CLOCK24(*s, 9, 65, 31);
  CLOCK24(*s, 10, 60);  // moved and recoloured, not hooked again
  EXPECT_EQ(s->terminationCount(), 1u);
  EXPECT_EQ(s->screen().cell(10, 60).attr, 7);
  s->screen().say(9, 65, "        ");
  s->keyboard().wait(1.0);
  EXPECT_EQ(s->screen().text(9, 65, 8), "        ");  // only the new place is drawn
  EXPECT_EQ(s->screen().text(10, 60, 7), "08:00:0");
  UNCLOCK24(*s);
  CLOCK24(*s, 9, 65);
  EXPECT_EQ(s->terminationCount(), 1u);  // once per run
  s->terminate();
  EXPECT_FALSE(CLOCK24(*s));

  // By name: no arguments ask, arguments install (attribute missing: 7).
  runtime::Session t;
  runtime::FunctionRegistry& r = runtime::functions();
  addClockFunctions(r);
  auto call = [&](const char* name, std::vector<runtime::Value> args) {
    runtime::Value out;
    runtime::Call c(t, args, name);
    EXPECT_TRUE(r.find(name)->fn(c, out));
    return out;
  };
  EXPECT_FALSE(call("CLOCK24", {}).asLogical());
  EXPECT_TRUE(call("CLOCK24", {runtime::Value::num(3), runtime::Value::num(40)}).asLogical());
  EXPECT_TRUE(call("CLOCK24", {}).asLogical());
  EXPECT_EQ(t.screen().cell(3, 42).ch, ':');
  EXPECT_EQ(t.screen().cell(3, 42).attr, 7);
  EXPECT_TRUE(call("UNCLOCK24", {}).isNil());
  EXPECT_FALSE(call("CLOCK24", {}).asLogical());
}

}  // namespace
