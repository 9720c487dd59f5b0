/*
 * Carries the desk's screen, sound and input calls over one socket. The output methods encode
 * their arguments and hand them to send(), while read() waits for a record and decodes it. Both
 * directions share closed_: a failed send or an unusable record sets it, and read() throws at the
 * top of its loop once it is set.
 */
#include "runtime/term/web_backend.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "runtime/term/web_protocol.h"

namespace virivu::runtime {

WebStation::WebStation(int fd) : fd_(fd) {}

WebStation::~WebStation() {
  if (fd_ >= 0) ::close(fd_);
}

void WebStation::send(const std::string& msg) {
  // present() passes an empty message when nothing changed; sent as a record, it would reach the
  // peer's recv as 0 bytes, just like a closed socket.
  if (closed_ || msg.empty()) return;
  for (;;) {
    ssize_t w = ::send(fd_, msg.data(), msg.size(), MSG_NOSIGNAL);
    if (w >= 0) return;
    if (errno == EINTR) continue;
    closed_ = true;  // the server is gone: the next read ends the station
    return;
  }
}

void WebStation::present(const ScreenFrame& f) {
  send(web::encodeFrame(haveShown_ ? &shown_ : nullptr, f));
  shown_ = f;
  haveShown_ = true;
}

void WebStation::bell() { send(std::string(1, static_cast<char>(web::kBell))); }

void WebStation::tone(double hz, double ticks) { send(web::encodeTone(hz, ticks)); }

bool WebStation::loadFont(int block, const std::uint8_t* shapes) {
  if (block < 1 || block > 4 || !shapes || closed_) return false;
  send(web::encodeFont(block, shapes));
  return !closed_;
}

bool WebStation::resetFont() {
  if (closed_) return false;
  send(web::encodeFont(0, nullptr));
  return !closed_;
}

std::optional<InputEvent> WebStation::read(double seconds, bool) {
  using Clock = std::chrono::steady_clock;
  auto until = Clock::now() + std::chrono::microseconds(static_cast<long long>(seconds * 1e6));
  for (;;) {
    if (closed_) throw StationClosed();
    int ms = -1;
    // A negative `seconds` leaves ms at -1 and waits without limit, and zero polls once. A
    // positive wait is measured again on each pass, so a signal does not lengthen it.
    if (seconds >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0 && seconds > 0) return std::nullopt;
      ms = seconds == 0 ? 0 : static_cast<int>(left);
    }
    struct pollfd p = {fd_, POLLIN, 0};
    int n = ::poll(&p, 1, ms);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (seconds == 0 || n < 0) return std::nullopt;
      continue;
    }
    char buf[64];
    // A record over 64 bytes is cut to 64, which decodeInput still refuses by its size.
    ssize_t r = ::recv(fd_, buf, sizeof buf, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      closed_ = true;
      continue;
    }
    auto e = web::decodeInput(std::string_view(buf, static_cast<std::size_t>(r)));
    if (!e) {
      closed_ = true;  // the server passes only key and mouse events
      continue;
    }
    return e;
  }
}

}  // namespace virivu::runtime
