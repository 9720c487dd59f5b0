/*
 * Reads facts about the process and the machine from system calls and from small text files under
 * roots given by the caller. The memory functions all go through one line parser, procKilobytes().
 */
#include "syslib/machine.h"

#include <pwd.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "runtime/value/text.h"

namespace virivu::syslib {

std::string accountName() {
  struct passwd pw;
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  // The strings of pw point into buf, so the name is copied into the returned string before buf
  // goes away.
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_name)
    return "";
  return found->pw_name;
}

long procKilobytes(const std::string& file, std::string_view name) {
  std::ifstream in(file);
  std::string line;
  // The colon makes the match exact: "MemTotal:" does not match a line "MemTotalHuge:".
  std::string k = std::string(name) + ":";
  while (std::getline(in, line))
    if (line.compare(0, k.size(), k) == 0) {
      std::istringstream ss(line.substr(k.size()));
      // With nothing after the colon the extraction stops before storing, so v stays -1.
      long v = -1;
      ss >> v;
      return v;
    }
  return -1;
}

long memInfoKilobytes(std::string_view name, const std::string& proc) {
  return procKilobytes(proc + "/meminfo", name);
}

long availableMemoryKilobytes(const std::string& proc) {
  long avail = memInfoKilobytes("MemAvailable", proc);
  return avail >= 0 ? avail : memInfoKilobytes("MemFree", proc);
}

long processKilobytes(std::string_view name, const std::string& proc) {
  return procKilobytes(proc + "/self/status", name);
}

long addressSpaceLimitKilobytes() {
  struct rlimit lim;
  // Checked before the division, which would turn "unlimited" into a large but ordinary figure.
  if (getrlimit(RLIMIT_AS, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return -1;
  return static_cast<long>(lim.rlim_cur / 1024);
}

std::string processorName(const std::string& proc) {
  std::ifstream in(proc + "/cpuinfo");
  std::string line;
  // The first "model name" line that has a colon wins; later processors are not looked at.
  while (std::getline(in, line))
    if (line.rfind("model name", 0) == 0) {
      std::size_t c = line.find(':');
      if (c != std::string::npos) return runtime::trimmed(line.substr(c + 1));
    }
  struct utsname u;
  return uname(&u) == 0 ? u.machine : "???";
}

std::optional<KernelName> kernelName() {
  struct utsname u;
  if (uname(&u) != 0) return std::nullopt;
  return KernelName{u.sysname, u.release};
}

bool serialHardware(const std::string& sys, int n) {
  std::ifstream in(sys + "/class/tty/ttyS" + std::to_string(n) + "/type");
  int type = 0;
  // A file that is absent or holds no number fails the extraction and counts as no hardware.
  return (in >> type) && type != 0;
}

bool parallelDevice(const std::string& dev, int n) {
  std::ifstream in(dev + "/lp" + std::to_string(n));
  return in.good();
}

}  // namespace virivu::syslib
