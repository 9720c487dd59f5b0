#include "runtime/session/login_attempts.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace virivu::runtime {
namespace {

using std::chrono::milliseconds;

TEST(LoginAttempts, WaitsDoubleFromOneSecondAfterTheFreeAttempts) {
  EXPECT_EQ(waitAfterFailures(0), milliseconds(0));
  EXPECT_EQ(waitAfterFailures(kFreeAttempts - 1), milliseconds(0));
  EXPECT_EQ(waitAfterFailures(kFreeAttempts), milliseconds(1000));
  EXPECT_EQ(waitAfterFailures(kFreeAttempts + 1), milliseconds(2000));
  EXPECT_EQ(waitAfterFailures(kFreeAttempts + 3), milliseconds(8000));
  EXPECT_EQ(waitAfterFailures(kFreeAttempts + 40), kLongestWait);
}

TEST(LoginAttempts, APeersWrongPasswordsSlowOnlyThatPeerAndEveryOneOfItsStations) {
  auto ledger = LoginAttempts::create();
  ASSERT_TRUE(ledger);
  // A second station of the same server reads the same ledger through its own
  // descriptor, as a station started by the server does.
  LoginAttempts other(::dup(ledger->fd()));
  LoginAttempts::Millis t = 1'000'000;
  for (int i = 1; i <= kFreeAttempts; ++i) {
    EXPECT_EQ(ledger->begin("10.0.0.5", t), milliseconds(0)) << i;
    EXPECT_EQ(ledger->failed("10.0.0.5", t), i);
    t += 10;
  }
  // The next attempt waits a second from the last failure, at either station.
  EXPECT_EQ(other.begin("10.0.0.5", t), milliseconds(990));
  EXPECT_EQ(other.begin("10.0.0.9", t), milliseconds(0)) << "another peer is not slowed";
  t += 990;
  EXPECT_EQ(other.begin("10.0.0.5", t), milliseconds(0));
  // That attempt is taken: the peer's other station waits again from now.
  EXPECT_EQ(ledger->begin("10.0.0.5", t + 1), milliseconds(999));
  EXPECT_EQ(other.failed("10.0.0.5", t), kFreeAttempts + 1);
  EXPECT_EQ(ledger->begin("10.0.0.5", t), milliseconds(2000));
  // A right password starts the peer afresh.
  ledger->succeeded("10.0.0.5");
  EXPECT_EQ(other.begin("10.0.0.5", t), milliseconds(0));
}

TEST(LoginAttempts, AQuietPeerIsForgotten) {
  auto ledger = LoginAttempts::create();
  ASSERT_TRUE(ledger);
  LoginAttempts::Millis t = 5'000'000;
  for (int i = 0; i < kFreeAttempts + 5; ++i) ledger->failed("192.0.2.1", t);
  EXPECT_GT(ledger->begin("192.0.2.1", t + 1), milliseconds(0));
  EXPECT_EQ(ledger->begin("192.0.2.1", t + kForgetAfter.count() + 1), milliseconds(0));
  EXPECT_EQ(ledger->failed("192.0.2.1", t + kForgetAfter.count() + 2), 1);
}

}  // namespace
}  // namespace virivu::runtime
