/*
 * Stands in for a terminal: it stores presented frames and hands queued input events to the
 * program, while a test queues events and waits for the program to run out of them. One mutex
 * guards the state both threads share, and one condition variable carries wake-ups both ways
 * between read() and waitUntilWaiting(). read() looks at the queue before it looks at closing or
 * expiry, so keys typed before close() are still delivered.
 */
#include "runtime/term/headless.h"

#include <chrono>

namespace virivu::runtime {

void Headless::present(const ScreenFrame& f) {
  std::lock_guard l(m_);
  frame_ = f;
}

void Headless::bell() {
  std::lock_guard l(m_);
  ++bells_;
}

std::optional<InputEvent> Headless::read(double seconds, bool endless) {
  std::unique_lock l(m_);
  auto pop = [&] {
    InputEvent e = typed_.front();
    typed_.pop_front();
    return e;
  };
  if (!typed_.empty()) return pop();
  // A poll with zero seconds leaves before waits_ is raised, so it does not count as a wait.
  if (seconds == 0) return std::nullopt;
  ++waits_;
  if (!threaded_) {
    if (script_) {
      auto script = script_;
      // The script may call type(), which locks m_; the mutex is not recursive, so holding it here
      // would deadlock. The copy keeps the function alive if the script replaces itself through
      // onWait().
      l.unlock();
      script();
      l.lock();
      if (!typed_.empty()) return pop();
    }
    if (seconds > 0 && !endless) return std::nullopt;
    throw KeysExhausted();
  }
  waiting_ = true;
  cv_.notify_all();
  // An expiry ends only a wait with a positive time; other waits sleep on until an event or
  // close().
  cv_.wait(l, [&] { return !typed_.empty() || closed_ || (expire_ && seconds > 0); });
  waiting_ = false;
  if (closed_ && typed_.empty()) throw KeysExhausted();
  if (!typed_.empty()) return pop();
  expire_ = false;
  return std::nullopt;
}

void Headless::type(int key) {
  std::lock_guard l(m_);
  InputEvent e;
  e.key = key;
  typed_.push_back(e);
  cv_.notify_all();
}

// Keys typed together arrive together: a program that takes the first of them finds
// the others already waiting, as an operator's typed-ahead keys are.
void Headless::type(std::initializer_list<int> keys) {
  std::lock_guard l(m_);
  for (int k : keys) {
    InputEvent e;
    e.key = k;
    typed_.push_back(e);
  }
  cv_.notify_all();
}

void Headless::typeText(std::string_view cp437) {
  std::lock_guard l(m_);
  for (char c : cp437) {
    InputEvent e;
    // Through unsigned char, byte 0x82 gives key 130 even where char is signed, not a negative
    // code.
    e.key = static_cast<unsigned char>(c);
    typed_.push_back(e);
  }
  cv_.notify_all();
}

void Headless::typeMouse(const MouseEvent& m) {
  std::lock_guard l(m_);
  InputEvent e;
  e.kind = InputEvent::Kind::Mouse;
  e.mouse = m;
  typed_.push_back(e);
  cv_.notify_all();
}

void Headless::onWait(std::function<void()> script) {
  std::lock_guard l(m_);
  script_ = std::move(script);
}

void Headless::setThreaded(bool t) {
  std::lock_guard l(m_);
  threaded_ = t;
  closed_ = false;
}

bool Headless::waitUntilWaiting(const std::function<bool()>& done, double limitSeconds) {
  std::unique_lock l(m_);
  auto until = std::chrono::steady_clock::now() +
               std::chrono::milliseconds(static_cast<long>(limitSeconds * 1000));
  for (;;) {
    if (waiting_ && typed_.empty()) return true;
    l.unlock();
    bool finished = done();
    l.lock();
    if (finished) return waiting_ && typed_.empty();
    if (cv_.wait_until(l, until) == std::cv_status::timeout && !(waiting_ && typed_.empty())) {
      if (done()) return false;
      throw std::runtime_error("the program did not come back to a key wait");
    }
  }
}

void Headless::expireWait() {
  std::lock_guard l(m_);
  expire_ = true;
  // Otherwise a waitUntilWaiting() right after this could see the old wait and return before the
  // program has woken.
  waiting_ = false;  // until the program waits again
  cv_.notify_all();
}

void Headless::close() {
  std::lock_guard l(m_);
  closed_ = true;
  cv_.notify_all();
}

void Headless::notifyAll() {
  std::lock_guard l(m_);
  cv_.notify_all();
}

ScreenFrame Headless::frame() const {
  std::lock_guard l(m_);
  return frame_;
}

int Headless::bells() const {
  std::lock_guard l(m_);
  return bells_;
}

int Headless::waits() const {
  std::lock_guard l(m_);
  return waits_;
}

bool Headless::mouseReports() const {
  std::lock_guard l(m_);
  return mouse_;
}

void Headless::setMouseReports(bool on) {
  std::lock_guard l(m_);
  mouse_ = on;
}

bool Headless::suspend() {
  std::lock_guard l(m_);
  ++suspends_;
  // On false, runCommandLine() shows its pause text on the screen and does not call resume().
  return false;
}

void Headless::resume() {
  std::lock_guard l(m_);
  ++resumes_;
}

int Headless::suspends() const {
  std::lock_guard l(m_);
  return suspends_;
}

int Headless::resumes() const {
  std::lock_guard l(m_);
  return resumes_;
}

}  // namespace virivu::runtime
