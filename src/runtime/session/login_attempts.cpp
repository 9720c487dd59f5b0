/*
 * Counts wrong passwords per peer in a small text ledger, held in an anonymous memory file, and
 * turns the count into a wait. begin() belongs before the password check, failed() or succeeded()
 * after it. All three go through update(), which reads the whole ledger, lets a lambda edit the
 * entries and writes the text back. networkPeer() takes the ledger's descriptor from the
 * environment or makes a private ledger.
 */
#include "runtime/session/login_attempts.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <vector>

namespace virivu::runtime {

namespace {

// The ledger keeps at most this many peers; the quietest go first.
constexpr std::size_t kMaxPeers = 4096;

}  // namespace

// Three failures owe 1 s, four owe 2 s and eleven 256 s; twelve would give 512 s and are cut to
// 300 s. The loop stops doubling once the limit is reached, so a huge count cannot overflow.
std::chrono::milliseconds waitAfterFailures(int failures) {
  if (failures < kFreeAttempts) return std::chrono::milliseconds(0);
  int doublings = failures - kFreeAttempts;
  auto wait = kFirstWait;
  for (int i = 0; i < doublings && wait < kLongestWait; ++i) wait *= 2;
  return std::min(wait, kLongestWait);
}

// One line per peer: address, wrong passwords in a row, when the last attempt was
// taken (the time further waits count from).
struct LoginAttempts::Entry {
  std::string peer;
  int failures = 0;
  Millis last = 0;
};

LoginAttempts::~LoginAttempts() {
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<LoginAttempts> LoginAttempts::create() {
  // The server hands it to each station it starts as a descriptor of its own.
  int fd = ::memfd_create("virivu-login-attempts", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<LoginAttempts>(fd);
}

LoginAttempts::Millis LoginAttempts::now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Reads the ledger under an exclusive lock, lets `change` alter it and writes it back.
template <class F>
auto LoginAttempts::update(F&& change) {
  while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
  }
  std::string text;
  char buf[4096];
  // pread() with its own offset leaves the file position alone, which duplicated descriptors of
  // one ledger share.
  for (off_t at = 0;;) {
    ssize_t n = ::pread(fd_, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    at += n;
  }
  std::vector<Entry> entries;
  std::istringstream in(text);
  Entry e;
  while (in >> e.peer >> e.failures >> e.last) entries.push_back(e);
  auto result = change(entries);
  if (entries.size() > kMaxPeers) {
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.last > b.last; });
    entries.resize(kMaxPeers);
  }
  std::string out;
  for (const Entry& x : entries)
    out += x.peer + " " + std::to_string(x.failures) + " " + std::to_string(x.last) + "\n";
  // A call that altered nothing, such as begin() during a wait, skips the write.
  if (out != text) {
    // Emptied first, or a shorter text would leave the tail of the old one behind it.
    if (::ftruncate(fd_, 0) == 0) {
      std::size_t done = 0;
      while (done < out.size()) {
        ssize_t w = ::pwrite(fd_, out.data() + done, out.size() - done, static_cast<off_t>(done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += static_cast<std::size_t>(w);
      }
    }
  }
  ::flock(fd_, LOCK_UN);
  return result;
}

namespace {

// A peer's address as one word of the ledger.
std::string word(std::string_view peer) {
  std::string w(peer.empty() ? "-" : peer);
  // Entries are read back with >>, which splits at blanks, so a blank inside the name would shift
  // the fields after it. The unsigned cast keeps bytes from 0x80 up, which a signed char would
  // compare as negative.
  for (char& c : w)
    if (static_cast<unsigned char>(c) <= ' ') c = '_';
  return w;
}

}  // namespace

std::chrono::milliseconds LoginAttempts::begin(std::string_view peer, Millis now) {
  std::string key = word(peer);
  return update([&](std::vector<Entry>& entries) {
    // Quiet peers are forgotten.
    std::erase_if(entries, [&](const Entry& x) { return now - x.last > kForgetAfter.count(); });
    for (Entry& x : entries) {
      if (x.peer != key) continue;
      auto due = x.last + waitAfterFailures(x.failures).count();
      // With three failures and last at 1000000 the peer is due at 1001000, so asking at 1000400
      // returns 600. The entry stays as it was: asking too early does not lengthen the wait.
      if (now < due) return std::chrono::milliseconds(due - now);
      x.last = now;
      return std::chrono::milliseconds(0);
    }
    return std::chrono::milliseconds(0);
  });
}

// Does not check kForgetAfter itself: an old count goes on from where it was unless begin() has
// dropped it first.
int LoginAttempts::failed(std::string_view peer, Millis now) {
  std::string key = word(peer);
  return update([&](std::vector<Entry>& entries) {
    for (Entry& x : entries) {
      if (x.peer != key) continue;
      x.failures += 1;
      x.last = now;
      return x.failures;
    }
    entries.push_back(Entry{key, 1, now});
    return 1;
  });
}

void LoginAttempts::succeeded(std::string_view peer) {
  std::string key = word(peer);
  update([&](std::vector<Entry>& entries) {
    std::erase_if(entries, [&](const Entry& x) { return x.peer == key; });
    // update() stores the lambda's result, so it has to return something; the value is not used.
    return 0;
  });
}

std::string failureLogLine(std::string_view where, std::string_view peer, int failures,
                           LoginAttempts::Millis when) {
  std::time_t secs = static_cast<std::time_t>(when / 1000);
  std::tm tm{};
  ::localtime_r(&secs, &tm);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S %z", &tm);
  auto wait = waitAfterFailures(failures).count();
  std::string line = "virivu: " + std::string(stamp) + " wrong password at " + std::string(where) +
                     " from " + std::string(peer.empty() ? "an unknown peer" : peer) + " (" +
                     std::to_string(failures) + " in a row";
  if (wait > 0) line += "; the next attempt waits " + std::to_string((wait + 999) / 1000) + " s";
  return line + ")";
}

std::optional<NetworkPeer> networkPeer() {
  // Worked out once per process: later changes to the environment have no effect, and the copies
  // returned share one ledger.
  static std::optional<NetworkPeer> found = []() -> std::optional<NetworkPeer> {
    const char* peer = std::getenv("VIRIVU_PEER");
    if (!peer || !*peer) return std::nullopt;
    NetworkPeer p;
    p.address = peer;
    if (const char* fd = std::getenv("VIRIVU_LOGIN_ATTEMPTS_FD")) {
      char* end = nullptr;
      long n = std::strtol(fd, &end, 10);
      // Accepted only as a whole number above the three standard streams that names an open
      // descriptor.
      if (end && !*end && n >= 3 && n < 1024 && ::fcntl(static_cast<int>(n), F_GETFD) != -1) {
        ::fcntl(static_cast<int>(n), F_SETFD, FD_CLOEXEC);  // not passed on to programs the desk runs
        p.attempts = std::make_shared<LoginAttempts>(static_cast<int>(n));
      }
    }
    // create() can fail too, so attempts may still be null in the result.
    if (!p.attempts) p.attempts = LoginAttempts::create();  // this station's own count, at least
    return p;
  }();
  return found;
}

}  // namespace virivu::runtime
