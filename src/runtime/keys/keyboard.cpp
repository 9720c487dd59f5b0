#include "runtime/keys/keyboard.h"

#include <algorithm>
#include <chrono>

#include "runtime/clock/clock.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/term/headless.h"

namespace virivu::runtime {

Keyboard::Keyboard(std::shared_ptr<Input> input)
    : input_(std::move(input)), now_([] {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
      }) {}

bool Keyboard::takeQueued(int& key) {
  if (held_) {
    key = held_;
    held_ = 0;
    return true;
  }
  if (!pushed_.empty()) {
    key = pushed_.front();
    pushed_.pop_front();
    return true;
  }
  if (!queue_.empty()) {
    key = queue_.front();
    queue_.pop_front();
    return true;
  }
  return false;
}

// Moves typed keys and mouse events that are already there into the queue; the
// number of events taken.
int Keyboard::fillFromBackend() {
  int n = 0;
  while (queue_.size() < kTypeAhead) {
    auto ev = input_->read(0, false);
    if (!ev) break;
    ++n;
    if (ev->kind == InputEvent::Kind::Mouse) {
      if (mouse_) mouse_(ev->mouse);
    } else {
      queue_.push_back(ev->key);
    }
  }
  return n;
}

int Keyboard::take(double seconds) {
  int key = 0;
  if (takeQueued(key)) return last_ = key;
  fillFromBackend();
  if (takeQueued(key)) return last_ = key;
  if (seconds == 0) return 0;
  if (beforeWait_) beforeWait_();
  double left = seconds;  // < 0: without limit
  double sinceTick = 0;   // time spent on mouse reports since the last tick
  for (;;) {
    double slice = left;
    if (tick_ && tickSeconds_ > 0) {
      double toTick = std::max(tickSeconds_ - sinceTick, 0.0);
      if (slice < 0 || slice > toTick) slice = toTick;
    }
    double started = now_();
    auto ev = input_->read(slice, left < 0);
    if (ev) {
      if (ev->kind == InputEvent::Kind::Key) return last_ = ev->key;
      if (mouse_) mouse_(ev->mouse);
      if (takeQueued(key)) return last_ = key;
      // Reports that give no key still use up the wait, and the tick still comes
      // while the mouse moves.
      double spent = std::max(now_() - started, 0.0);
      if (left >= 0) {
        left -= spent;
        if (left <= 1e-9) return 0;
      }
      sinceTick += spent;
      if (tick_ && tickSeconds_ > 0 && sinceTick >= tickSeconds_) {
        sinceTick = 0;
        tick_();
        if (beforeWait_) beforeWait_();
      }
      continue;
    }
    if (waited_) waited_(slice);
    if (left >= 0) {
      left -= slice;
      if (left <= 1e-9) return 0;
    }
    sinceTick = 0;
    if (tick_) {
      tick_();
      if (beforeWait_) beforeWait_();
    }
  }
}

void Keyboard::pump() {
  if (fillFromBackend() > 0) return;
  if (beforeWait_) beforeWait_();
  for (;;) {
    double slice = tick_ && tickSeconds_ > 0 ? tickSeconds_ : -1;
    auto ev = input_->read(slice, true);
    if (ev) {
      if (ev->kind == InputEvent::Kind::Mouse) {
        if (mouse_) mouse_(ev->mouse);
      } else {
        queue_.push_back(ev->key);  // a typed key is never lost
      }
      return;
    }
    if (waited_) waited_(slice);
    if (tick_) {
      tick_();
      if (beforeWait_) beforeWait_();
    }
  }
}

int Keyboard::poll() { return take(0); }
int Keyboard::wait() { return take(-1); }
int Keyboard::wait(double seconds) { return seconds > 0 ? take(seconds) : take(0); }

int Keyboard::waitHeld() {
  int k = take(-1);
  held_ = k;
  return k;
}

int Keyboard::peek() {
  if (held_) return held_;
  if (!pushed_.empty()) return pushed_.front();
  fillFromBackend();
  return queue_.empty() ? 0 : queue_.front();
}

void Keyboard::push(std::string_view bytes) {
  pushed_.clear();
  for (char c : bytes) pushed_.push_back(static_cast<unsigned char>(c));
}

void Keyboard::push(const std::vector<int>& codes) { pushed_.assign(codes.begin(), codes.end()); }

bool Keyboard::inject(int code, bool checkDuplicate) {
  if (checkDuplicate && !queue_.empty() && queue_.back() == code) return false;
  if (queue_.size() >= kTypeAhead) return false;
  queue_.push_back(code);
  return true;
}

void Keyboard::clear() {
  held_ = 0;
  pushed_.clear();
  queue_.clear();
  while (input_->read(0, false)) {
  }
}

void Keyboard::setKey(int code, HotKeyProc proc) {
  if (proc) hot_[code] = std::move(proc);
  else hot_.erase(code);
}

void Keyboard::clearKey(int code) { hot_.erase(code); }

HotKeyProc Keyboard::hotKey(int code) const {
  auto it = hot_.find(code);
  return it == hot_.end() ? HotKeyProc{} : it->second;
}

bool Keyboard::callHotKey(Session& s, int code, const HotKeyCall& call) {
  HotKeyProc p = hotKey(code);  // a copy: the procedure may rebind its own key
  if (!p) return false;
  p(s, call);
  return true;
}

void Keyboard::setTick(std::function<void()> tick, double seconds) {
  tick_ = std::move(tick);
  tickSeconds_ = seconds;
}

Keyboard* newSessionKeyboard(Session& s, std::shared_ptr<Input> input) {
  auto* k = new Keyboard(std::move(input));
  k->setBeforeWait([&s] {
    Screen& sc = s.screen();
    sc.flush();
    sc.newBurst();
  });
  // Time passes on a test clock only when the program waits: the headless backend
  // lets a wait run out at once, and the clock jumps by the time waited.
  k->setWaitObserver([&s](double seconds) {
    if (auto* t = dynamic_cast<TestClock*>(s.clockSlot.get()); t && seconds > 0) t->advance(seconds);
  });
  return k;
}

// The session's keyboard reads the same backend that shows its screen.
Keyboard& Session::keyboard() {
  return attach(keyboardSlot, [this] {
    auto input = std::dynamic_pointer_cast<Input>(screen().displayPtr());
    if (!input) input = std::make_shared<Headless>();
    return newSessionKeyboard(*this, std::move(input));
  });
}

}  // namespace virivu::runtime
