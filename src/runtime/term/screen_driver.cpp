/*
 * Runs a procedure on its own thread against an in-memory backend and lets the test read the
 * resulting screen. The session's screen belongs to that thread until it is joined; meanwhile the
 * test reads copies of the last presented frame. A run goes from start() through
 * waitUntilWaiting() to finish(), which joins the thread and passes on a stored exception.
 */
#include "runtime/term/screen_driver.h"

#include "runtime/screen/cp437.h"
#include "runtime/session/session.h"

namespace virivu::runtime {

ScreenDriver::ScreenDriver(Session& s, int maxRows) : s_(s), h_(std::make_shared<Headless>(maxRows)) {
  installBackend(s, Backend{h_, h_});
}

ScreenDriver::~ScreenDriver() {
  if (thread_.joinable()) {
    // Closing makes a blocked key wait throw, so join() can return; destroying a joinable
    // std::thread would end the process.
    h_->close();
    thread_.join();
  }
}

void ScreenDriver::start(std::function<void(Session&)> proc) {
  // Set before the thread exists, so that its first key wait already blocks; this also clears an
  // earlier close().
  h_->setThreaded(true);
  done_ = false;
  error_ = nullptr;
  thread_ = std::thread([this, proc = std::move(proc)] {
    try {
      proc(s_);
    } catch (const KeysExhausted&) {
      // the test closed the run while the program waited
    } catch (...) {
      error_ = std::current_exception();
    }
    // The last frame must be out before done_ is set, since the test may read the screen as soon
    // as it sees the end.
    s_.screen().flush();
    done_ = true;
    h_->notifyAll();
  });
}

bool ScreenDriver::waitUntilWaiting() {
  if (!thread_.joinable()) return false;
  return h_->waitUntilWaiting([this] { return done_.load(); });
}

void ScreenDriver::finish() {
  if (thread_.joinable()) {
    h_->close();
    thread_.join();
  }
  h_->setThreaded(false);
  if (error_) {
    auto e = error_;
    // Cleared first, so a second finish() does not throw the same exception again.
    error_ = nullptr;
    std::rethrow_exception(e);
  }
}

// Run in the test's own thread, the program is not running now: show the latest.
void ScreenDriver::sync() const {
  // While the thread is unjoined, flushing here could touch the screen from two threads at once.
  if (!thread_.joinable()) s_.screen().flush();
}

std::string ScreenDriver::row(int r) const {
  sync();
  ScreenFrame f = h_->frame();
  std::string s;
  if (r < 0 || r >= f.rows || f.cells.empty()) return s;
  for (int c = 0; c < f.cols; ++c) s += static_cast<char>(f.cells[r * f.cols + c].ch);
  return s;
}

std::string ScreenDriver::rowUtf8(int r) const { return cp437ToUtf8(row(r)); }

std::string ScreenDriver::trimmedRow(int r) const {
  std::string s = row(r);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

Cell ScreenDriver::cell(int r, int c) const {
  sync();
  ScreenFrame f = h_->frame();
  if (r < 0 || r >= f.rows || c < 0 || c >= f.cols || f.cells.empty()) return Cell{};
  return f.cells[r * f.cols + c];
}

CursorState ScreenDriver::cursor() const {
  sync();
  return h_->frame().cursor;
}
int ScreenDriver::rows() const { return h_->frame().rows; }

std::pair<int, int> ScreenDriver::find(std::string_view cp437) const {
  ScreenFrame f = h_->frame();
  for (int r = 0; r < f.rows; ++r) {
    std::string s = row(r);
    // A row holds one byte per cell, so the offset is the column; text running over two rows is
    // not found.
    auto p = s.find(cp437);
    if (p != std::string::npos) return {r, static_cast<int>(p)};
  }
  return {-1, -1};
}

const std::vector<Tone>& ScreenDriver::tones() const { return s_.screen().tones(); }

}  // namespace virivu::runtime
