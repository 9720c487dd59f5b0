// The start-up scenarios' station: standing in an installation as the desk started
// there stands (its current directory, drive C: the host's root), at 10:00 on the
// test calendar's day, running the test's desk (HooksGuard) and recording row 24 at
// every wait of the program.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "desk/desk.h"
#include "support/station.h"

namespace virivu::testing {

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

inline StationOptions startOptions(const std::filesystem::path& dir) {
  StationOptions o;
  o.secondsOfDay = 10 * 3600;
  o.standIn = dir;
  o.brightColors = false;  // the start-up sets the colours itself
  o.recordRow24 = true;
  return o;
}

struct StartStation : Station {
  explicit StartStation(const std::filesystem::path& dir) : Station(startOptions(dir)) {
    runDesk(HooksGuard::current() ? HooksGuard::current() : std::make_shared<desk::Desk>());
    started = s.clock().monotonic();
  }
  double started = 0;  // the test clock's monotonic reading at the start
};

}  // namespace virivu::testing
