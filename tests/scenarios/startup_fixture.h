// Fixtures of the start-up scenarios: a fresh installation directory per test, and a
// station (Session) standing in it with a test clock and a headless screen.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/clock/clock.h"
#include "runtime/files/files.h"
#include "runtime/keys/keyboard.h"
#include "runtime/session/session.h"
#include "runtime/term/screen_driver.h"
#include "runtime/value/date.h"
#include "setup/installation.h"
#include "desk/desk.h"

#include "support/temp_dir.h"

namespace virivu::testing {

namespace fs = std::filesystem;

inline constexpr int kTestYear = 2026, kTestMonth = 12, kTestDay = 21;
inline std::int32_t testToday() { return runtime::julianFromYmd(kTestYear, kTestMonth, kTestDay); }


// The directory as a DOS path on drive C (which maps to the host's root).
inline std::string dosPathOf(const std::string& host) {
  std::string d = "C:";
  for (char c : host) d += c == '/' ? '\\' : c;
  return d;
}

// The desk of one test: while it lives, the stations the test makes run it, so a
// test's hooks never reach another test's stations nor the program's desk.
class HooksGuard {
 public:
  HooksGuard() : prev_(current()) { current() = desk_; }
  ~HooksGuard() { current() = prev_; }
  HooksGuard(const HooksGuard&) = delete;
  HooksGuard& operator=(const HooksGuard&) = delete;
  static std::shared_ptr<desk::Desk>& current() {
    thread_local std::shared_ptr<desk::Desk> d;
    return d;
  }

 private:
  std::shared_ptr<desk::Desk> desk_ = std::make_shared<desk::Desk>();
  std::shared_ptr<desk::Desk> prev_;
};

// The hooks of the test's desk (a HooksGuard must be alive).
inline desk::DeskHooks& testHooks() {
  if (!HooksGuard::current()) throw std::logic_error("testHooks() without a HooksGuard");
  return HooksGuard::current()->hooks;
}

struct Station {
  explicit Station(const std::string& dir) : driver(s) {
    desk::attachDesk(s, HooksGuard::current() ? HooksGuard::current()
                                              : std::make_shared<desk::Desk>());
    runtime::installTestClock(s, testToday(), 10 * 3600);
    auto st = s.files().chdir(dosPathOf(dir));
    if (!st) throw std::runtime_error("cannot stand in " + dir);
    driver.onWait([this] { row24.push_back(driver.trimmedRow(24)); });
    started = s.clock().monotonic();
  }
  int countRow24(const std::string& text) const {
    int n = 0;
    for (const std::string& r : row24) n += r.find(text) != std::string::npos;
    return n;
  }
  runtime::Session s;
  runtime::ScreenDriver driver;
  std::vector<std::string> row24;  // row 24 at every wait of the program
  double started = 0;              // the test clock's monotonic reading at the start
};

// Makes an installation with the kit (a few PIN holders by default).
inline void makeInstallation(const std::string& dir, bool demo = false, int pins = 12) {
  setup::SetupOptions o;
  o.demo = demo;
  o.pins = pins;
  o.today = testToday();
  auto r = setup::makeInstallation(dir, o);
  if (!r) throw std::runtime_error("setup failed: " + r.failure().message);
}

}  // namespace virivu::testing
