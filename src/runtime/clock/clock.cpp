/*
 * Supplies the session's time, sleeping and waiting, either from the system or from a clock that
 * tests move by hand. Time of day is counted in hundredths of a second since midnight, beside a
 * julian day number. SystemClock sleeps on the monotonic clock and waits in poll, while TestClock
 * jumps from one scheduled moment to the next and runs the actions due there. Both check the ready
 * condition first and again after each step of a wait.
 */
#include "runtime/clock/clock.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <ctime>
#include <stdexcept>

#include "runtime/session/session.h"
#include "runtime/value/date.h"

namespace virivu::runtime {

Clock& Session::clock() {
  return attach(clockSlot, []() -> Clock* { return new SystemClock(); });
}

// The slot receives the deleter together with the clock and owns it, so the returned reference
// lasts only as long as the slot keeps this clock.
TestClock& installTestClock(Session& s, std::int32_t julian, double secondsOfDay) {
  auto* c = new TestClock(julian, secondsOfDay);
  s.clockSlot.reset(c, [](Clock* p) { delete p; });
  return *c;
}

// An epoch of 0 stands for none set, and the window then moves along with today's date.
YearWindow twoDigitYears(Session& s) {
  int epoch = s.set().epoch;
  return epoch ? yearsFromEpoch(epoch) : yearsEndingTwentyYearsAfter(s.clock().today());
}

// Drops the hundredths and wraps after 24 hours: 4523456 is 45234 seconds and gives 12:33:54, and
// 8640000 gives 00:00:00.
std::string timeText(std::int32_t centis) {
  int secs = centis / 100;
  char buf[9];
  int h = secs / 3600 % 24, m = secs / 60 % 60, s = secs % 60;
  buf[0] = static_cast<char>('0' + h / 10);
  buf[1] = static_cast<char>('0' + h % 10);
  buf[2] = ':';
  buf[3] = static_cast<char>('0' + m / 10);
  buf[4] = static_cast<char>('0' + m % 10);
  buf[5] = ':';
  buf[6] = static_cast<char>('0' + s / 10);
  buf[7] = static_cast<char>('0' + s % 10);
  buf[8] = 0;
  return buf;
}

// About 18.2 ticks a second, rounded down: 100 hundredths give 18. The product needs 64 bits, as a
// full day of 8640000 already takes it past ten trillion.
std::int32_t biosTicks(std::int32_t centis) {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(centis) * 1193180 / (65536LL * 100));
}

// ---- SystemClock ------------------------------------------------------------------

SystemClock::SystemClock() { wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

SystemClock::~SystemClock() {
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

ClockReading SystemClock::now() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  ::localtime_r(&ts.tv_sec, &tm);
  ClockReading r;
  r.julian = julianFromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  // A leap second reported as 60 is held at 59, so centis stays below 8640000, the length of a
  // day.
  int secs = tm.tm_hour * 3600 + tm.tm_min * 60 + (tm.tm_sec > 59 ? 59 : tm.tm_sec);
  r.centis = secs * 100 + static_cast<std::int32_t>(ts.tv_nsec / 10000000);
  return r;
}

bool SystemClock::setNow(std::int32_t julian, std::int32_t centis) {
  Ymd ymd = ymdFromJulian(julian);
  std::tm tm{};
  tm.tm_year = ymd.year - 1900;
  tm.tm_mon = ymd.month - 1;
  tm.tm_mday = ymd.day;
  tm.tm_hour = centis / 360000;
  tm.tm_min = centis / 6000 % 60;
  tm.tm_sec = centis / 100 % 60;
  // Leaves it to mktime to find out whether daylight saving time applies on that date.
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return false;
  struct timespec ts {
    t, static_cast<long>(centis % 100) * 10000000L
  };
  // The system lets only a privileged process set its clock, so false is an ordinary result here.
  return ::clock_settime(CLOCK_REALTIME, &ts) == 0;
}

double SystemClock::monotonic() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

void SystemClock::sleep(double seconds) {
  // The end is fixed on the monotonic clock, so setting the date meanwhile neither shortens nor
  // stretches the sleep. A negative time counts as 0.
  double end = monotonic() + (seconds > 0 ? seconds : 0);
  for (;;) {
    double left = end - monotonic();
    if (left <= 0) return;
    struct timespec ts;
    ts.tv_sec = static_cast<time_t>(left);
    ts.tv_nsec = static_cast<long>((left - static_cast<double>(ts.tv_sec)) * 1e9);
    ::nanosleep(&ts, nullptr);  // an interruption just goes round again
  }
}

// A negative timeout waits without limit. Activity on fd gives no result of its own: it only ends
// the poll early so that ready is asked again.
WaitEnd SystemClock::wait(double timeout, const std::function<bool()>& ready, int fd) {
  const bool limited = timeout >= 0;
  const double end = monotonic() + (limited ? timeout : 0);
  for (;;) {
    if (ready && ready()) return WaitEnd::Ready;
    double slice = kPollSlice;
    if (limited) {
      double left = end - monotonic();
      if (left <= 0) return WaitEnd::TimedOut;
      if (left < slice) slice = left;
    }
    struct pollfd p[2];
    int n = 0;
    if (wakeFd_ >= 0) p[n++] = {wakeFd_, POLLIN, 0};
    if (fd >= 0) p[n++] = {fd, POLLIN, 0};
    // Rounded up, so a remainder of 0.4 ms polls for 1 ms instead of spinning with 0.
    int ms = static_cast<int>(std::ceil(slice * 1000));
    // The wake descriptor is added first, so when it exists it is p[0].
    if (::poll(p, static_cast<nfds_t>(n), ms) > 0 && wakeFd_ >= 0 && (p[0].revents & POLLIN)) {
      std::uint64_t v;
      // A read takes the whole count and the next one fails because the descriptor does not block.
      // Several calls of wake before this point therefore end one wait.
      while (::read(wakeFd_, &v, sizeof v) == static_cast<ssize_t>(sizeof v)) {
      }
      if (ready && ready()) return WaitEnd::Ready;
      return WaitEnd::Woken;
    }
  }
}

void SystemClock::wake() {
  std::uint64_t one = 1;
  if (wakeFd_ >= 0) {
    ssize_t r = ::write(wakeFd_, &one, sizeof one);  // async-signal-safe
    (void)r;
  }
}

// ---- TestClock --------------------------------------------------------------------

TestClock::TestClock(std::int32_t julian, double secondsOfDay) {
  set(julian, secondsOfDay);
  start_ = now_;
}

// Rounds to the nearest hundredth, 0.256 to 26, and turns negative times into 0, so advance and
// sleep cannot run the clock backwards.
std::int64_t TestClock::toCentis(double s) {
  return s <= 0 ? 0 : static_cast<std::int64_t>(std::llround(s * 100));
}

// Sets the time directly and runs no actions. Those that are due by then run at the next move.
void TestClock::set(std::int32_t julian, double secondsOfDay) {
  now_ = static_cast<std::int64_t>(julian) * kCentisPerDay + toCentis(secondsOfDay);
}

ClockReading TestClock::now() {
  ClockReading r;
  r.julian = static_cast<std::int32_t>(now_ / kCentisPerDay);
  r.centis = static_cast<std::int32_t>(now_ % kCentisPerDay);
  return r;
}

double TestClock::monotonic() { return static_cast<double>(now_ - start_) / 100.0; }

// Runs everything due up to t, earliest first, with the clock standing at each action's moment. If
// an action at 2 s schedules another one 1 s later, a move to 5 s runs both, at 2 s and 3 s.
void TestClock::moveTo(std::int64_t t) {
  // Actions may schedule further actions; each runs at its own moment.
  while (!due_.empty() && due_.begin()->first <= t) {
    auto it = due_.begin();
    if (it->first > now_) now_ = it->first;
    auto action = std::move(it->second);
    // Removed before it runs, so the action is free to change the schedule itself.
    due_.erase(it);
    action();
  }
  if (t > now_) now_ = t;
}

void TestClock::advance(double seconds) { moveTo(now_ + toCentis(seconds)); }

void TestClock::at(double afterSeconds, std::function<void()> action) {
  due_.emplace(now_ + toCentis(afterSeconds), std::move(action));
}

void TestClock::sleep(double seconds) {
  std::int64_t d = toCentis(seconds);
  // Sleeping and waiting add to this count, advance does not.
  waitedCentis_ += d;
  moveTo(now_ + d);
}

WaitEnd TestClock::wait(double timeout, const std::function<bool()>& ready, int) {
  const bool limited = timeout >= 0;
  const std::int64_t end = now_ + (limited ? toCentis(timeout) : 0);
  for (;;) {
    if (ready && ready()) return WaitEnd::Ready;
    // Asked after ready, so when both hold the wait reports Ready and the wake remains for the
    // next wait.
    if (woken_) {
      woken_ = false;
      return WaitEnd::Woken;
    }
    if (limited && now_ >= end) return WaitEnd::TimedOut;
    if (!limited && due_.empty())
      throw std::logic_error("test clock: the program waits without limit and nothing is scheduled");
    // Goes to the nearest of the time limit, the next action and one step. With a limit of 10 s,
    // an action in 3 s and a step of 1 s, it moves 1 s and then asks ready again.
    std::int64_t next = limited ? end : due_.begin()->first;
    if (!due_.empty() && due_.begin()->first < next) next = due_.begin()->first;
    if (step_ > 0 && now_ + step_ < next) next = now_ + step_;
    if (next <= now_) next = now_;  // an action due now: run it without moving
    waitedCentis_ += next - now_;
    moveTo(next);
  }
}

}  // namespace virivu::runtime
