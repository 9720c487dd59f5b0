#include "runtime/clock/clock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <stdexcept>
#include <thread>

#include "runtime/session/session.h"
#include "runtime/value/date.h"

using namespace virivu::runtime;

TEST(ClockText, HoursMinutesSeconds) {
  EXPECT_EQ(timeText(0), "00:00:00");
  EXPECT_EQ(timeText(99), "00:00:00");
  EXPECT_EQ(timeText(360000 + 6100), "01:01:01");
  EXPECT_EQ(timeText(kCentisPerDay - 1), "23:59:59");
  EXPECT_EQ(biosTicks(0), 0);
  EXPECT_EQ(biosTicks(5), 0);  // the first tick comes after 55 ms
  EXPECT_EQ(biosTicks(6), 1);
  EXPECT_EQ(biosTicks(100), 18);                          // 18.2 ticks a second
  EXPECT_EQ(biosTicks(kCentisPerDay - 1), 0x1800B0 - 1);  // the count wraps at 1800B0h
}

TEST(TestClock, JumpsWhenTheProgramWaits) {
  const std::int32_t day = julianFromYmd(1996, 12, 31);
  TestClock c(day, 23 * 3600 + 59 * 60 + 58.5);
  EXPECT_EQ(c.today(), day);
  EXPECT_EQ(c.time(), "23:59:58");
  EXPECT_DOUBLE_EQ(c.seconds(), 86398.5);

  int asked = 0;
  EXPECT_EQ(c.wait(3,
                   [&] {
                     ++asked;
                     return false;
                   }),
            WaitEnd::TimedOut);
  EXPECT_GE(asked, 1);
  EXPECT_DOUBLE_EQ(c.waited(), 3);
  // Past midnight: the next day, and the year turns over.
  EXPECT_EQ(c.today(), julianFromYmd(1997, 1, 1));
  EXPECT_EQ(c.time(), "00:00:01");
  EXPECT_DOUBLE_EQ(c.seconds(), 1.5);
  c.sleep(60);
  EXPECT_EQ(c.time(), "00:01:01");
  EXPECT_DOUBLE_EQ(c.monotonic(), 63);
  EXPECT_DOUBLE_EQ(c.waited(), 63);
  c.advance(3600);  // moving the clock is not waiting
  EXPECT_DOUBLE_EQ(c.waited(), 63);
  EXPECT_EQ(c.time(), "01:01:01");
}

TEST(TestClock, ScheduledActionsEndWaitsAtTheirMoment) {
  TestClock c(julianFromYmd(2001, 3, 1), 9 * 3600);
  bool key = false;
  c.at(2, [&] { key = true; });
  // "Wait up to 6 seconds or a key": the key comes after 2 seconds.
  EXPECT_EQ(c.wait(6, [&] { return key; }), WaitEnd::Ready);
  EXPECT_DOUBLE_EQ(c.monotonic(), 2);
  // Ready at once: no time passes.
  EXPECT_EQ(c.wait(6, [&] { return key; }), WaitEnd::Ready);
  EXPECT_DOUBLE_EQ(c.monotonic(), 2);
  // A wait without limit ends with the key that comes later.
  key = false;
  c.at(30, [&] { key = true; });
  EXPECT_EQ(c.wait(kForever, [&] { return key; }), WaitEnd::Ready);
  EXPECT_DOUBLE_EQ(c.monotonic(), 32);
  // ... and one with nothing scheduled fails the test instead of hanging it.
  key = false;
  EXPECT_THROW(c.wait(kForever, [&] { return key; }), std::logic_error);
  // wake() ends a wait that is not ready.
  c.at(1, [&] { c.wake(); });
  EXPECT_EQ(c.wait(10, [] { return false; }), WaitEnd::Woken);
  EXPECT_DOUBLE_EQ(c.monotonic(), 33);
  // An action during a sleep runs at its moment; the sleep goes on.
  double seenAt = -1;
  c.at(4, [&] { seenAt = c.monotonic(); });
  c.sleep(10);
  EXPECT_DOUBLE_EQ(seenAt, 37);
  EXPECT_DOUBLE_EQ(c.monotonic(), 43);
}

TEST(TestClock, StepsLetTheWaiterLookAroundWhileWaiting) {
  TestClock c(julianFromYmd(2001, 3, 1), 0);
  c.setStep(0.5);
  std::vector<std::string> shown;  // what a screen clock would show at each look
  EXPECT_EQ(c.wait(2,
                   [&] {
                     shown.push_back(c.time());
                     return false;
                   }),
            WaitEnd::TimedOut);
  EXPECT_EQ(shown.size(), 5u);  // at 0, 0.5, 1, 1.5, 2 seconds
  EXPECT_EQ(shown.back(), "00:00:02");
}

TEST(Session, ClockIsTheSystemClockUnlessATestInstallsOne) {
  Session s;
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  std::int32_t today = julianFromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  std::int32_t got = s.clock().today();
  EXPECT_TRUE(got == today || got == today + 1);  // midnight may pass in between
  EXPECT_EQ(s.clock().time().size(), 8u);

  TestClock& tc = installTestClock(s, julianFromYmd(2000, 1, 1), 12 * 3600);
  EXPECT_EQ(&s.clock(), &tc);
  EXPECT_EQ(s.clock().today(), 2451545);  // the Julian day of 1 January 2000
  EXPECT_EQ(s.clock().time(), "12:00:00");
}

TEST(SystemClock, WaitsEndOnReadinessWakeOrDescriptor) {
  SystemClock c;
  // A zero timeout is a poll.
  EXPECT_EQ(c.wait(0, [] { return false; }), WaitEnd::TimedOut);
  EXPECT_EQ(c.wait(0, [] { return true; }), WaitEnd::Ready);
  // Woken from another thread long before the timeout.
  std::thread t([&] { c.wake(); });
  EXPECT_EQ(c.wait(30, [] { return false; }), WaitEnd::Woken);
  t.join();
  // A readable descriptor makes the waiter look again at once.
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(write(p[1], "k", 1), 1);
  int looks = 0;
  EXPECT_EQ(c.wait(
                30, [&] { return ++looks == 2; }, p[0]),
            WaitEnd::Ready);
  close(p[0]);
  close(p[1]);
}

TEST(Calendar, DaysFollowEachOtherThroughTwoCenturies) {
  // The clock counts days as Julian day numbers; every day from 1900 to 2100 must
  // come back as its own date, and each date must follow the one before.
  const std::int32_t first = julianFromYmd(1900, 1, 1), last = julianFromYmd(2100, 12, 31);
  ASSERT_EQ(first, 2415021);
  ASSERT_EQ(last - first + 1, 201 * 365 + 49);  // 1900 and 2100 are not leap years
  Ymd prev = ymdFromJulian(first - 1);
  EXPECT_EQ(prev.year, 1899);
  for (std::int32_t j = first; j <= last; ++j) {
    Ymd d = ymdFromJulian(j);
    ASSERT_EQ(julianFromYmd(d.year, d.month, d.day), j);
    bool nextDay = d.year == prev.year && d.month == prev.month && d.day == prev.day + 1;
    bool nextMonth = d.day == 1 && ((d.year == prev.year && d.month == prev.month + 1) ||
                                    (d.year == prev.year + 1 && d.month == 1 && prev.month == 12));
    ASSERT_TRUE(nextDay || nextMonth) << d.year << "-" << d.month << "-" << d.day;
    prev = d;
  }
  EXPECT_EQ(dayOfWeek(julianFromYmd(2000, 1, 1)), 7);   // a Saturday
  EXPECT_EQ(dayOfWeek(julianFromYmd(1996, 2, 29)), 5);  // a Thursday
}
