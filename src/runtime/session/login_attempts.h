// Wrong passwords counted per peer address, for log-ins over the network (browser
// stations, and any other log-in the server of browser stations offers). After
// kFreeAttempts wrong passwords in a row from one address, each further attempt from
// it waits longer: one second after the first of them, then doubling up to
// kLongestWait. A right password clears the address's count; so does a quiet
// kForgetAfter. Terminal stations have no peer and are never slowed.
//
// The counts live in one small file shared by every process of one server (the server
// makes it and hands it to each station it starts: the descriptor's number in the
// environment variable VIRIVU_LOGIN_ATTEMPTS_FD, the peer's address in VIRIVU_PEER),
// so that a peer gains nothing by opening more stations; each change is made under
// an exclusive lock of the whole file. Times are wall-clock milliseconds, the same in
// every process.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace virivu::runtime {

inline constexpr int kFreeAttempts = 3;
inline constexpr std::chrono::milliseconds kFirstWait{1000};
inline constexpr std::chrono::milliseconds kLongestWait{5 * 60 * 1000};
inline constexpr std::chrono::milliseconds kForgetAfter{30 * 60 * 1000};

// The wait owed before the next attempt after `failures` wrong passwords in a row.
std::chrono::milliseconds waitAfterFailures(int failures);

class LoginAttempts {
 public:
  using Millis = std::int64_t;  // wall clock, milliseconds since the epoch

  // A ledger in a fresh anonymous file (the server's); nothing when none can be made.
  static std::unique_ptr<LoginAttempts> create();
  // Takes over a ledger's descriptor (closed by the destructor).
  explicit LoginAttempts(int fd) : fd_(fd) {}
  ~LoginAttempts();
  LoginAttempts(const LoginAttempts&) = delete;
  LoginAttempts& operator=(const LoginAttempts&) = delete;
  int fd() const { return fd_; }

  // How long `peer` must still wait before its password may be checked; zero when it
  // may be checked now, and then the attempt is taken: another attempt from the same
  // peer (another of its stations) waits again from now.
  std::chrono::milliseconds begin(std::string_view peer, Millis now);
  // A wrong password: the count of wrong passwords in a row, this one included.
  int failed(std::string_view peer, Millis now);
  // A right password: the peer starts afresh.
  void succeeded(std::string_view peer);

  static Millis now();

 private:
  struct Entry;
  template <class F>
  auto update(F&& change);
  int fd_;
};

// The line the error log gets for a wrong password: local time with its zone, where
// the log-in was (e.g. "a browser station"), the peer, the count in a row and the wait
// the next attempt owes. `when` is wall-clock milliseconds.
std::string failureLogLine(std::string_view where, std::string_view peer, int failures,
                           LoginAttempts::Millis when);

// The ledger and peer of this station when the server of browser stations started
// it (from the environment); nothing at a terminal station.
struct NetworkPeer {
  std::string address;
  std::shared_ptr<LoginAttempts> attempts;
};
std::optional<NetworkPeer> networkPeer();

}  // namespace virivu::runtime
