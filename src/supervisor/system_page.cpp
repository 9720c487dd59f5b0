// Option 22: the system page, with this machine's own figures: the kernel, the memory
// and swap, the parallel and serial ports the system has, the processor, the screen
// class, the drives and the disk of the current drive, the date and the time (which
// the supervisor may set).
#include <cstdio>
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
#include "syslib/machine.h"
#include "syslib/sysinfo.h"

namespace virivu::supervisor {

using runtime::Value;

namespace {

// A figure of the kernel's memory information in bytes; -1 when absent.
double memInfo(Session& s, const char* key) {
  long kb = syslib::memInfoKilobytes(key, syslib::machinePaths(s).proc);
  return kb < 0 ? -1 : static_cast<double>(kb) * 1024;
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

// The page's rows 2 to 19 (a label and this machine's figure), and the disk's size
// and free space they show.
struct Figures {
  std::vector<std::pair<const char*, std::string>> rows;
  double size = 0, space = 0;
};

Figures machineFigures(Session& s) {
  Figures f;
  auto& rows = f.rows;
  auto kernel = syslib::kernelName();
  std::string release = kernel ? kernel->system + " " + kernel->release : "???";
  // Shared locks of byte ranges on open file descriptions need 3.15.
  double version = kernel ? kernelVersion(kernel->release) : 0;
  rows.push_back(
      {"     DOS Version: ", release + (version > 0 && version < 3.15 ? " Must be 3.15+ !!!!!!" : "")});
  rows.push_back({"      DOS Memory: ", withCommas(memInfo(s, "MemTotal"))});
  rows.push_back({" Free DOS Memory: ", withCommas(memInfo(s, "MemAvailable"))});
  rows.push_back({" Extended Memory: ", withCommas(memInfo(s, "SwapTotal"))});
  rows.push_back({" Expanded Memory: ", withCommas(memInfo(s, "SwapFree"))});
  const syslib::MachinePaths& machine = syslib::machinePaths(s);
  std::string lpt, com;
  for (int i = 0; i < 3; ++i) {
    if (syslib::parallelDevice(machine.dev, i)) lpt += "LPT" + std::to_string(i + 1) + ": ";
    if (syslib::serialHardware(machine.sys, i)) com += "COM" + std::to_string(i + 1) + ": ";
  }
  rows.push_back({"  Parallel Ports: ", lpt});
  rows.push_back({"    Serial Ports: ", com});
  rows.push_back({"        CPU Type: ", syslib::processorName(machine.proc)});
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
  f.size = syslib::DISKSIZE(s);
  f.space = syslib::DISKSPACE(s);
  rows.push_back({"       Disk Size: ", withCommas(f.size)});
  rows.push_back({" Available Space: ", withCommas(f.space)});
  rows.push_back({"   Disk Clusters: ", withCommas(syslib::CLUSTERS(s))});
  rows.push_back({"    Cluster Size: ", withCommas(syslib::CLUSTSIZE(s))});
  rows.push_back({"         Sectors: ", withCommas(syslib::SECTORS(s))});
  rows.push_back({"     Sector Size: ", withCommas(syslib::SECTORSIZE(s))});
  return f;
}

// The figures, the free share of the disk and the station's date and time.
void showPage(Session& s, const Figures& f, const Value& date, const Value& time) {
  runtime::Screen& sc = s.screen();
  desk::ColorScope color(s, "CYAN");
  int row = 2;
  for (const auto& [label, value] : f.rows) {
    color.set("CYAN");
    sc.say(row, 5, label);
    color.set("GREEN");
    sc.say(row, 23, value.substr(0, 54));
    ++row;
  }
  // The free share of the disk, blinking red at 10 per cent or less.
  if (f.size > 0 && f.space >= 0) {
    double share = f.space / f.size * 100;
    char pct[16];
    std::snprintf(pct, sizeof pct, "%.0f", share);
    color.set(share <= 10 ? "RBLINK" : "GREEN");
    sc.say(15, 23 + static_cast<int>(withCommas(f.space).size()) + 5,
           std::string(pct) + "% of Disk Open...");
  }
  color.set("CYAN");
  sc.say(20, 5, "            Date: ");
  sc.say(21, 5, "            Time: ");
  color.set("GREEN");
  sc.say(20, 23, runtime::dateToText(date.asDate(), s.set().century));
  sc.say(21, 23, time.asStr());
}

}  // namespace

void systemPage(Session& s) {
  optionBox(s, 1, 23, "[ SYSTEM ]");
  Figures figures = machineFigures(s);
  Value date = Value::date(s.clock().today());
  Value time = Value::str(s.clock().time());
  showPage(s, figures, date, time);

  if (yesNo(s, 22, "Change Date and/or Time?  (Y/N)", 32, 34, false) != 1) return;
  Value oldDate = date, oldTime = time;
  std::vector<runtime::EntryField> form{runtime::EntryField::over("DATE", 20, 23, date),
                                        runtime::EntryField::over("TIME", 21, 23, time, "99:99:99")};
  form[1].valid = [&](runtime::EntryField&) {
    int h = 0, m = 0, sec = 0;
    return std::sscanf(time.asStr().c_str(), "%d:%d:%d", &h, &m, &sec) == 3 && h >= 0 && h < 24 &&
           m >= 0 && m < 60 && sec >= 0 && sec < 60;
  };
  if (!readForm(s, form)) return;
  bool dateChanged = date.asDate() != oldDate.asDate() && date.asDate() != 0;
  bool timeChanged = time.asStr() != oldTime.asStr();
  if (!dateChanged && !timeChanged) return;
  runtime::ClockReading now = s.clock().now();
  std::int32_t julian = dateChanged ? date.asDate() : now.julian;
  std::int32_t centis = now.centis;
  if (timeChanged) {
    int h = 0, m = 0, sec = 0;
    std::sscanf(time.asStr().c_str(), "%d:%d:%d", &h, &m, &sec);
    centis = (h * 3600 + m * 60 + sec) * 100;
  }
  if (!s.clock().setNow(julian, centis))
    desk::LINE24(s, "The system refused to set the date and time (it needs the privilege).");
}

}  // namespace virivu::supervisor
