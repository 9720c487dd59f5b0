// Running another program from a test: its standard output alone, or its output
// with its errors and whether it exited 0 (or its exit status); and where the desk's
// own programs were built.
#pragma once

#include <stdio.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

namespace virivu::testing {

// The command's standard output (what it wrote before it ended or failed).
inline std::string run(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Runs the command; its output with its standard error in `out`; true when it exited 0.
inline bool run(const std::string& cmd, std::string& out) {
  out.clear();
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return false;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int st = pclose(p);
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// Runs the command; its output with its standard error in `out`; its exit status,
// -1 when it did not exit (a signal) or could not start.
inline int exitStatus(const std::string& cmd, std::string& out) {
  out.clear();
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int st = pclose(p);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The directory of the desk's programs: VIRIVU_BINARY_DIR from the environment, else
// the build directory the tests were built for.
inline std::string binaryDir() {
  const char* bin = std::getenv("VIRIVU_BINARY_DIR");
  return bin ? bin : VIRIVU_BINARY_DIR;
}

}  // namespace virivu::testing
