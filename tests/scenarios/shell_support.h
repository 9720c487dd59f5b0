// Shared fixture of the shell scenarios: a station whose drive C: is a fresh
// temporary directory (its current directory), a test clock, a headless screen and
// the bright colour scheme in the eighteen public colour variables.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/clock/clock.h"
#include "runtime/files/files.h"
#include "runtime/memvar/memvar.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/term/screen_driver.h"
#include "runtime/value/date.h"

namespace virivu::testing {

namespace fs = std::filesystem;

struct ShellTempDir {
  fs::path path;
  ShellTempDir() {
    std::string tmpl = (fs::temp_directory_path() / "virivu-shell-XXXXXX").string();  // TMPDIR
    path = fs::canonical(mkdtemp(tmpl.data()));
  }
  ~ShellTempDir() {
    std::error_code ec;
    fs::permissions(path, fs::perms::all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
  }
  ShellTempDir(const ShellTempDir&) = delete;
  ShellTempDir& operator=(const ShellTempDir&) = delete;
  void write(const std::string& rel, const std::string& bytes) const {
    fs::create_directories((path / rel).parent_path());
    std::ofstream(path / rel, std::ios::binary) << bytes;
  }
  std::string read(const std::string& rel) const {
    std::ifstream in(path / rel, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool has(const std::string& rel) const { return fs::exists(path / rel); }
};

inline void setBrightColors(runtime::Session& s) {
  static const char* const kScheme[][2] = {
      {"INVERSE", "W+/R,n/w,n/w,,n/w"},   {"BINVERSE", "W+*/R,n/w,n/w,,n/w"},
      {"BINVERSE2", "W+*/B,n/w,n/w,,n/w"}, {"INVERSE1", "N/R,n/w,n/w,,n/w"},
      {"INVERSE2", "W+/B,n/w,n/w,,n/w"},  {"YELLOW", "RG+/n,n/w,n/w,,n/w"},
      {"CYAN", "BG+/n,n/w,n/w,,n/w"},     {"RED", "R+/n,n/W,n/w,,n/w"},
      {"BLUE", "B+/n,n/w,n/w,,n/w"},      {"WHITE", "W+/n,n/w,n/w,,n/w"},
      {"RBLINK", "R+*/n,n/w,n/w,,n/w"},   {"WBLINK", "W+*/n,n/w,n/w,,n/w"},
      {"MBLINK", "BR+*/n,n/w,n/w,,n/w"},  {"GBLINK", "G+*/n,n/w,n/w,,n/w"},
      {"YBLINK", "RG+*/n,n/w,n/w,,n/w"},  {"CBLINK", "BG+*/n,n/w,n/w,,n/w"},
      {"GREEN", "G+/n,n/w,n/w,,n/w"},     {"MAGENTA", "BR+/n,n/w,n/w,,n/w"}};
  for (const auto& c : kScheme) {
    s.memvars().declarePublic(c[0]);
    s.memvars().assign(c[0], runtime::Value::str(c[1]));
  }
}

// A station standing in a fresh directory on drive C:, on 12/21/2026 at 23:00:00.
struct ShellStation {
  ShellTempDir dir;
  runtime::Session s;
  runtime::ScreenDriver driver{s};
  runtime::TestClock* clock = nullptr;

  explicit ShellStation(std::int32_t julian = runtime::julianFromYmd(2026, 12, 21),
                        double secondsOfDay = 23 * 3600.0) {
    clock = &runtime::installTestClock(s, julian, secondsOfDay);
    EXPECT_TRUE(s.files().mapDrive('C', dir.path.string()).ok());
    setBrightColors(s);
  }
  // A row of the session's screen as it stands now (code page 437).
  std::string row(int r) { return s.screen().text(r); }
  std::string at(int r, int c, int len) { return s.screen().text(r, c, len); }
};

}  // namespace virivu::testing
