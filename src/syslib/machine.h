// Facts about the machine and the process that the desk's screens show or act on:
// the account running the desk, the memory figures of the kernel, the processor,
// the kernel's name, the serial and parallel ports, the process's memory limit.
//
// Each answers plainly and never raises: a fact that cannot be read is "" or -1
// (as each function says), and the screen shows it as unknown. The /proc, /sys and
// /dev roots are parameters so that a test can point them at a fixture; the
// screens pass machinePaths(s) (syslib/sysinfo.h), whose defaults are the real ones.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace virivu::syslib {

// The name of the account the process runs as (its effective user), as the system's
// user database has it; "" when it has none.
std::string accountName();

// A "Name:   1234 kB" figure of a /proc file of such lines (meminfo, self/status),
// in kilobytes; -1 when the file or the line is not there.
long procKilobytes(const std::string& file, std::string_view name);

// A figure of <proc>/meminfo (MemTotal, SwapFree...), in kilobytes; -1 when unknown.
long memInfoKilobytes(std::string_view name, const std::string& proc = "/proc");

// The memory available to programs (MemAvailable of <proc>/meminfo; MemFree on a
// kernel without it), in kilobytes; -1 when unknown.
long availableMemoryKilobytes(const std::string& proc = "/proc");

// A figure of this process's <proc>/self/status (VmSize, VmRSS), in kilobytes; -1 when
// unknown.
long processKilobytes(std::string_view name, const std::string& proc = "/proc");

// The process's address-space limit (RLIMIT_AS) in kilobytes; -1 when unlimited or
// unknown.
long addressSpaceLimitKilobytes();

// The processor's model name (/proc/cpuinfo), else the machine's hardware name
// (uname); "???" when neither is known.
std::string processorName(const std::string& proc);

// The kernel's name and release ("Linux", "6.1.0-18-amd64"); none when uname fails.
struct KernelName {
  std::string system, release;
};
std::optional<KernelName> kernelName();

// The serial port ttyS<n> (n from 0) has hardware behind it: the kernel gave it a
// UART type (/sys/class/tty/ttyS<n>/type is not 0).
bool serialHardware(const std::string& sys, int n);

// The parallel printer device lp<n> (n from 0) can be opened for reading.
bool parallelDevice(const std::string& dev, int n);

}  // namespace virivu::syslib
