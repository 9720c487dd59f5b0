// Option 22: the system page, with this machine's own figures: the kernel, the memory
// and swap, the parallel and serial ports the system has, the processor, the screen
// class, the drives and the disk of the current drive, the date and the time (which
// the supervisor may set).
#include <sys/utsname.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "desk/line24.h"
#include "desk/screen_text.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "runtime/clock/clock.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/ui/entry_field.h"
#include "runtime/value/date.h"
#include "supervisor/dialogs.h"
#include "supervisor/options.h"
#include "syslib/dos_files.h"
#include "syslib/sysinfo.h"

namespace virivu::supervisor {

using runtime::Value;

namespace {

// "MemTotal:  1234 kB" figures of /proc/meminfo, in bytes; -1 when absent.
double memInfo(const char* key) {
  std::ifstream in("/proc/meminfo");
  // The colon is part of the key, so a longer name that merely begins with the same letters does
  // not match.
  std::string line, k = std::string(key) + ":";
  while (std::getline(in, line))
    if (line.compare(0, k.size(), k) == 0) {
      std::istringstream ss(line.substr(k.size()));
      double v = -1;
      ss >> v;
      // The file counts in units of 1024 bytes: 1234 kB becomes 1,263,616.
      return v < 0 ? -1 : v * 1024;
    }
  return -1;
}

std::string cpuName() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("model name", 0) == 0) {
      std::size_t c = line.find(':');
      if (c != std::string::npos) return desk::trimmed(line.substr(c + 1));
    }
  struct utsname u;
  return uname(&u) == 0 ? u.machine : "???";
}

// A serial port the kernel found hardware for (its UART type is not 0, unknown).
bool serialPort(int n) {
  std::ifstream in("/sys/class/tty/ttyS" + std::to_string(n) + "/type");
  int type = 0;
  // A missing or unreadable type file makes the extraction fail, which counts as no port.
  return (in >> type) && type != 0;
}

// Tests by opening the device for reading, so a port this process may not open is also left out.
bool parallelPort(int n) {
  std::ifstream in("/dev/lp" + std::to_string(n));
  return in.good();
}

// A number with thousands separators ("1,234,567"); "???" when unknown.
std::string withCommas(double v) {
  // The memory and disk functions return -1 on failure, which ends up here.
  if (v < 0) return "???";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f", v);
  std::string digits = buf, out;
  int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    out += digits[static_cast<std::size_t>(i)];
    // A comma follows a digit when the digits still to come are a multiple of three, but not after
    // the last one. For 1234567 that is after the 1 (six left) and after the 4 (three left).
    if ((n - i - 1) % 3 == 0 && i != n - 1) out += ',';
  }
  return out;
}

// The kernel's version as a number (5.10 for "5.10.0-18-amd64").
double kernelVersion(const std::string& release) {
  int major = 0, minor = 0;
  if (std::sscanf(release.c_str(), "%d.%d", &major, &minor) < 1) return 0;
  return major + minor / (minor >= 100 ? 1000.0 : minor >= 10 ? 100.0 : 10.0);
}

}  // namespace

// Collects the labels and values first, draws them in one pass, then offers to change the date and
// time. The drawing relies on the number and order of the rows, since later lines use fixed screen
// rows.
void systemPage(Session& s) {
  runtime::Screen& sc = s.screen();
  optionBox(s, 1, 23, "[ SYSTEM ]");
  std::vector<std::pair<const char*, std::string>> rows;
  struct utsname u;
  std::string release = uname(&u) == 0 ? std::string(u.sysname) + " " + u.release : "???";
  // Shared locks of byte ranges on open file descriptions need 3.15.
  double version = uname(&u) == 0 ? kernelVersion(u.release) : 0;
  rows.push_back({"     DOS Version: ",
                  release + (version > 0 && version < 3.15 ? " Must be 3.15+ !!!!!!" : "")});
  rows.push_back({"      DOS Memory: ", withCommas(memInfo("MemTotal"))});
  rows.push_back({" Free DOS Memory: ", withCommas(memInfo("MemAvailable"))});
  rows.push_back({" Extended Memory: ", withCommas(memInfo("SwapTotal"))});
  rows.push_back({" Expanded Memory: ", withCommas(memInfo("SwapFree"))});
  std::string lpt, com;
  // Devices count from 0 and the labels from 1: lp0 shows as LPT1 and ttyS0 as COM1. With no port
  // found the value stays blank.
  for (int i = 0; i < 3; ++i) {
    if (parallelPort(i)) lpt += "LPT" + std::to_string(i + 1) + ": ";
    if (serialPort(i)) com += "COM" + std::to_string(i + 1) + ": ";
  }
  rows.push_back({"  Parallel Ports: ", lpt});
  rows.push_back({"    Serial Ports: ", com});
  rows.push_back({"        CPU Type: ", cpuName()});
  const int mon = syslib::MONTYPE(s);
  rows.push_back({"    Monitor Type: ", mon < 1    ? "???"
                                        : mon == 1 ? "MDA"
                                        : mon == 2 ? "CGA"
                                        : mon <= 5 ? "EGA"
                                        : mon == 6 ? "PGA"
                                        : mon <= 9 ? "VGA"
                                                   : "MCGA"});
  rows.push_back({"Available Drives: ", syslib::DRIVESTR(s)});
  rows.push_back({"   Current Drive: ", syslib::CURDRIVE(s)});
  rows.push_back({"     Volume Name: ", syslib::GETVOLUME(s)});
  // Kept as numbers because the percentage below needs them as well as the formatted rows.
  double size = syslib::DISKSIZE(s), space = syslib::DISKSPACE(s);
  rows.push_back({"       Disk Size: ", withCommas(size)});
  rows.push_back({" Available Space: ", withCommas(space)});
  rows.push_back({"   Disk Clusters: ", withCommas(syslib::CLUSTERS(s))});
  rows.push_back({"    Cluster Size: ", withCommas(syslib::CLUSTSIZE(s))});
  rows.push_back({"         Sectors: ", withCommas(syslib::SECTORS(s))});
  rows.push_back({"     Sector Size: ", withCommas(syslib::SECTORSIZE(s))});
  // The 18 entries fill rows 2 to 19. A new entry would run into the date on row 20, and one
  // placed before "Available Space" would part it from its percentage on row 15.
  int row = 2;
  std::string before = desk::useColor(s, "CYAN");
  for (const auto& [label, value] : rows) {
    desk::useColor(s, "CYAN");
    sc.say(row, 5, label);
    desk::useColor(s, "GREEN");
    // Values start right after the 18-character labels and are cut at 54 characters, so they end
    // at column 76 at the latest.
    sc.say(row, 23, value.substr(0, 54));
    ++row;
  }
  // The free share of the disk, blinking red at 10 per cent or less.
  if (size > 0 && space >= 0) {
    double share = space / size * 100;
    char pct[16];
    std::snprintf(pct, sizeof pct, "%.0f", share);
    // The colour goes by the exact share, the text by the rounded one: 10.4 shows as "10%" but
    // stays green.
    desk::useColor(s, share <= 10 ? "RBLINK" : "GREEN");
    // Row 15 holds "Available Space". The text starts five columns past the end of its number:
    // with "1,234,567" that is 23 + 9 + 5 = 37.
    sc.say(15, 23 + static_cast<int>(withCommas(space).size()) + 5,
           std::string(pct) + "% of Disk Open...");
  }
  desk::useColor(s, "CYAN");
  sc.say(20, 5, "            Date: ");
  sc.say(21, 5, "            Time: ");
  Value date = Value::date(s.clock().today());
  Value time = Value::str(s.clock().time());
  desk::useColor(s, "GREEN");
  sc.say(20, 23, runtime::dateToText(date.asDate(), s.set().century));
  sc.say(21, 23, time.asStr());
  desk::restoreColor(s, before);

  if (yesNo(s, 22, "Change Date and/or Time?  (Y/N)", 32, 34, false) != 1) return;
  // The form edits date and time themselves, so the old values are kept to tell what changed.
  Value oldDate = date, oldTime = time;
  std::vector<runtime::EntryField> form{runtime::EntryField::over("DATE", 20, 23, date),
                                        runtime::EntryField::over("TIME", 21, 23, time, "99:99:99")};
  // Accepts a time only when three numbers can be read and each is in range; 24:00:00 and a time
  // without seconds are refused. It reads the variable the field is laid over.
  form[1].valid = [&](runtime::EntryField&) {
    int h = 0, m = 0, sec = 0;
    return std::sscanf(time.asStr().c_str(), "%d:%d:%d", &h, &m, &sec) == 3 && h >= 0 &&
           h < 24 && m >= 0 && m < 60 && sec >= 0 && sec < 60;
  };
  if (!readForm(s, form)) return;
  // A cleared date is 0 and counts as no change.
  bool dateChanged = date.asDate() != oldDate.asDate() && date.asDate() != 0;
  bool timeChanged = time.asStr() != oldTime.asStr();
  if (!dateChanged && !timeChanged) return;
  // The clock is read again because time has passed during the editing: if only the date was
  // changed, the time set is the present one, not the one drawn on the page.
  runtime::ClockReading now = s.clock().now();
  std::int32_t julian = dateChanged ? date.asDate() : now.julian;
  std::int32_t centis = now.centis;
  if (timeChanged) {
    int h = 0, m = 0, sec = 0;
    std::sscanf(time.asStr().c_str(), "%d:%d:%d", &h, &m, &sec);
    // Hundredths of a second since midnight: 13:05:30 is 47,130 seconds, so 4,713,000.
    centis = (h * 3600 + m * 60 + sec) * 100;
  }
  if (!s.clock().setNow(julian, centis))
    desk::LINE24(s, "The system refused to set the date and time (it needs the privilege).");
}

}  // namespace virivu::supervisor
