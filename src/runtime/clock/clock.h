// Clock: the station's sense of time. Dates (DATE()), times (TIME(), SECONDS()), the
// screen clock and every wait of the program (INKEY(n), "wait up to 3 seconds or a
// key", pauses) ask the session's Clock, never the system directly.
//
// Two clocks:
//  - SystemClock reads the system time in the local time zone; its waits really wait.
//  - TestClock starts at a set date and time and jumps forward when the program
//    waits, so no test waits in real time. Actions scheduled with at() run when the
//    clock passes their moment (a key "typed" after two seconds).
//
// The wait primitive, wait(timeout, ready, fd): returns Ready as soon as ready()
// answers true, Woken when wake() was called, TimedOut when the timeout passed.
// ready() is asked at the start (so wait(0, ready) is a poll), after every wake(),
// whenever fd becomes readable, and at least every kPollSlice of real time, so a
// caller may also refresh the screen clock from it. wake() may be called from another
// thread or from a signal handler. A negative timeout waits without limit. The
// keyboard waits as wait(n, keyArrived, terminalFd); keyArrived() reads what the
// descriptor has (a readable descriptor that ready() leaves unread wakes it again).
//
// Session::clock() gives the system clock unless a test installed a TestClock
// (installTestClock).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "runtime/value/date.h"

namespace virivu::runtime {

class Session;

constexpr double kForever = -1;      // a wait without time limit
constexpr double kPollSlice = 0.05;  // seconds between polls of ready() while waiting
constexpr std::int32_t kCentisPerDay = 24 * 60 * 60 * 100;

// Local date and time of day read at one instant.
struct ClockReading {
  std::int32_t julian = 0;  // Julian day number (runtime/value/date.h)
  std::int32_t centis = 0;  // hundredths of a second since midnight, 0 .. kCentisPerDay-1
};

enum class WaitEnd { Ready, Woken, TimedOut };

// The window two-digit years are read in on this station: SET EPOCH's when one is set,
// otherwise the hundred years ending twenty years after the station's today.
YearWindow twoDigitYears(Session& s);

// "HH:MM:SS" of hundredths since midnight.
std::string timeText(std::int32_t centis);

// The PC timer's tick count since midnight for a time of day (1,193,180 / 65,536
// ticks a second, 1800B0h ticks a day): what the screen clock counts in.
std::int32_t biosTicks(std::int32_t centis);

class Clock {
 public:
  virtual ~Clock() = default;

  virtual ClockReading now() = 0;
  // Seconds that have passed on this clock, from an arbitrary start; never goes back
  // (unaffected by changes of the system time). Deadlines are computed on it.
  virtual double monotonic() = 0;
  // Waits the given seconds (wake() does not cut it short).
  virtual void sleep(double seconds) = 0;
  virtual WaitEnd wait(double timeout, const std::function<bool()>& ready, int fd = -1) = 0;
  virtual void wake() = 0;
  // Sets the local date and time of day (the system clock needs the privilege to set
  // the machine's time); false with errno when it cannot be set.
  virtual bool setNow(std::int32_t julian, std::int32_t centis) = 0;

  std::int32_t today() { return now().julian; }
  double seconds() { return now().centis / 100.0; }      // SECONDS(): with hundredths
  std::string time() { return timeText(now().centis); }  // TIME(): "HH:MM:SS"
};

class SystemClock final : public Clock {
 public:
  SystemClock();
  ~SystemClock() override;
  SystemClock(const SystemClock&) = delete;
  SystemClock& operator=(const SystemClock&) = delete;

  ClockReading now() override;
  double monotonic() override;
  void sleep(double seconds) override;
  WaitEnd wait(double timeout, const std::function<bool()>& ready, int fd = -1) override;
  void wake() override;
  bool setNow(std::int32_t julian, std::int32_t centis) override;

 private:
  int wakeFd_ = -1;  // eventfd: wake() writes, wait() polls and drains it
};

class TestClock final : public Clock {
 public:
  // Starts at the given date (Julian day) and time of day (seconds since midnight).
  TestClock(std::int32_t julian, double secondsOfDay);

  ClockReading now() override;
  double monotonic() override;
  void sleep(double seconds) override;
  // Jumps to the next scheduled action, the next step (setStep) or the deadline,
  // whichever comes first, runs the actions due and asks ready() again. A wait
  // without limit with nothing left scheduled would never end: it throws
  // std::logic_error, so a test that forgot to feed a key fails instead of hanging.
  WaitEnd wait(double timeout, const std::function<bool()>& ready, int fd = -1) override;
  void wake() override { woken_ = true; }
  bool setNow(std::int32_t julian, std::int32_t centis) override {
    set(julian, centis / 100.0);
    return true;
  }

  void set(std::int32_t julian, double secondsOfDay);
  // Moves time forward, running the actions that fall due.
  void advance(double seconds);
  // Runs `action` when the clock has moved `afterSeconds` beyond now.
  void at(double afterSeconds, std::function<void()> action);
  // Largest jump of one wait step (0: jump straight to the deadline or next action).
  void setStep(double seconds) { step_ = toCentis(seconds); }
  // Total seconds spent in sleep() and wait() so far.
  double waited() const { return waitedCentis_ / 100.0; }

 private:
  static std::int64_t toCentis(double s);
  void moveTo(std::int64_t t);  // sets now_ and runs the actions due, in time order
  std::int64_t now_ = 0;        // hundredths since the start of day 0
  std::int64_t start_ = 0;
  std::int64_t step_ = 0;
  std::int64_t waitedCentis_ = 0;
  bool woken_ = false;
  std::multimap<std::int64_t, std::function<void()>> due_;
};

// Installs a TestClock in the session (replacing its clock) and returns it.
TestClock& installTestClock(Session& s, std::int32_t julian, double secondsOfDay);

}  // namespace virivu::runtime
