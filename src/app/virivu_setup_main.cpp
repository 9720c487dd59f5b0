// virivu-setup: makes a complete installation of the desk in a directory.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "setup/installation.h"

namespace {

// Goes to stdout for --help and to stderr when no directory was given.
const char* kUsage =
    "Usage: virivu-setup DIR [--demo] [--pins N] [--supervisor-password-file FILE]\n"
    "\n"
    "Makes a complete installation of the VIRIVU help desk in DIR: every table an\n"
    "installation supplies, the drop directory LOG and the manual VIRIVU.DOC. The\n"
    "desk writes its configuration and builds the indexes on its first start.\n"
    "\n"
    "  --demo        add a sample: customers, 300 PIN holders, pick lists, users,\n"
    "                open and closed calls, and call files waiting in LOG\n"
    "  --pins N      make N PIN holders (for load and benchmark runs)\n"
    "  --supervisor-password-file FILE\n"
    "                the supervisor's password, the first line of FILE (at most\n"
    "                7 characters: what the log-in box takes)\n"
    "  --help, --version\n"
    "\n"
    "The supervisor's password may also come from the environment variable\n"
    "VIRIVU_SUPERVISOR_PASSWORD. It is stored as a salted hash; without one the\n"
    "supervisor has no usable password. An existing installation is never\n"
    "overwritten.\n";

// Returns the exit code so that main can write "return fail(...)". The value 2 marks a problem
// with the arguments or the password file; an installation that could not be made ends with 1
// instead.
int fail(const std::string& msg) {
  std::cerr << "virivu-setup: " << msg << "\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  virivu::setup::SetupOptions opt;
  std::string passwordFile;
  // Arguments are handled from left to right, so --help or --version answers as soon as it is
  // reached, and an error in an earlier word wins over it.
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (a == "--version") {
      std::cout << "virivu-setup 4.00\n";
      return 0;
    } else if (a == "--demo") {
      opt.demo = true;
    } else if (a == "--pins" || a.rfind("--pins=", 0) == 0) {
      // Both spellings end up in v: "--pins 300" takes the next word, "--pins=300" the text after
      // its 7 leading characters. A missing number leaves v empty, which the check below turns
      // down.
      std::string v = a == "--pins" ? (i + 1 < argc ? argv[++i] : "") : a.substr(7);
      char* end = nullptr;
      long n = std::strtol(v.c_str(), &end, 10);
      // *end is not zero when something follows the digits, so "12x" is refused rather than read
      // as 12.
      if (v.empty() || *end || n < 0 || n > 999999)
        return fail("--pins needs a number from 0 to 999999");
      opt.pins = static_cast<int>(n);
    } else if (a == "--supervisor-password-file") {
      if (i + 1 >= argc) return fail("--supervisor-password-file needs a file");
      passwordFile = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      return fail("unknown option " + a + " (see --help)");
    } else if (dir.empty()) {
      dir = a;
    } else {
      return fail("one directory only (see --help)");
    }
  }
  if (dir.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  // The file goes before the environment: once one is named, the variable is not consulted, even
  // if the file's first line is empty.
  if (!passwordFile.empty()) {
    std::ifstream in(passwordFile);
    if (!in) return fail("cannot read " + passwordFile);
    std::getline(in, opt.supervisorPassword);
    // getline drops the line feed but keeps the carriage return of a file with DOS line ends,
    // which would otherwise become the last character of the password.
    if (!opt.supervisorPassword.empty() && opt.supervisorPassword.back() == '\r')
      opt.supervisorPassword.pop_back();
  } else if (const char* env = std::getenv("VIRIVU_SUPERVISOR_PASSWORD")) {
    opt.supervisorPassword = env;
  }
  // Nothing has been made up to here, so every argument error above leaves the directory as it
  // was.
  auto r = virivu::setup::makeInstallation(dir, opt);
  if (!r) {
    const auto& f = r.failure();
    std::cerr << "virivu-setup: " << dir << ": " << f.message << "\n";
    return 1;
  }
  std::cout << "Installation made in " << dir << ": " << r->written.size() << " files, " << r->pins
            << " PIN holders, " << r->customers << " customers, " << r->callFiles
            << " call files waiting.\n";
  // Tests the final value, so an empty file or an empty variable brings this reminder just as
  // giving neither does.
  if (opt.supervisorPassword.empty())
    std::cout << "The supervisor has no password yet (set VIRIVU_SUPERVISOR_PASSWORD or use\n"
                 "--supervisor-password-file to give one).\n";
  return 0;
}
