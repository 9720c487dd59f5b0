// Keyboard: the session's key queue in front of the backend.
//
// Keys reach the program from three places, read in this order: keys pushed by the
// program (push(); a push replaces pushed keys not yet read), then the type-ahead
// queue, which holds injected keys (the mouse layer's, with the duplicate check
// against the newest entry and the drop when 15 are waiting) and typed keys in the
// order they arrived. Typed keys are taken from the backend as the queue has room.
//
// Hot keys bind a key code to a procedure. The keyboard only keeps the table: the
// widgets' wait states look a key up and call it with the caller's procedure name,
// line and variable; a plain wait (wait(), poll()) returns every key as it is.
//
// Before every real wait the keyboard flushes the screen and ends the tone burst
// (through the hook the session installs); while waiting it calls the tick callback
// at its interval (the screen clock).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/term/backend.h"

namespace virivu::runtime {

class Session;

// What a hot-key procedure is told: who was waiting for the key.
struct HotKeyCall {
  std::string proc;  // calling procedure ("DBEDIT", "MEMOEDIT", "ACHOICE", or the caller)
  int line = 0;
  std::string var;  // the variable being read, upper case, may be empty
};

using HotKeyProc = std::function<void(Session&, const HotKeyCall&)>;

class Keyboard {
 public:
  static constexpr std::size_t kTypeAhead = 15;  // entries the type-ahead queue holds

  explicit Keyboard(std::shared_ptr<Input> input);

  // The next key without waiting, 0 when none.
  int poll();
  // Waits for a key without limit.
  int wait();
  // Waits up to `seconds` (> 0) for a key; 0 when the time passed.
  int wait(double seconds);
  // The next key without taking it, 0 when none (looks at the backend too).
  int peek();
  // Waits for a key and leaves it to be read next (a message shown "until a key").
  int waitHeld();
  // The last key taken by a wait or poll (or set by a widget).
  int lastKey() const { return last_; }
  void setLastKey(int k) { last_ = k; }

  // Pushes keys for the program to read next; replaces pushed keys not yet read.
  void push(std::string_view bytes);
  void push(const std::vector<int>& codes);
  // Injects a key at the end of the type-ahead queue. False when the queue's newest
  // entry is the same key (if `checkDuplicate`) or the queue is full.
  bool inject(int code, bool checkDuplicate = true);
  // Drops everything waiting: pushed, queued and typed keys.
  void clear();

  // Hot keys.
  void setKey(int code, HotKeyProc proc);
  void clearKey(int code);
  // The procedure bound to a key; empty when none.
  HotKeyProc hotKey(int code) const;
  // Calls the key's procedure when one is bound; true when it did.
  bool callHotKey(Session& s, int code, const HotKeyCall& call);

  // Called while waiting, every `seconds`; an empty function removes it.
  void setTick(std::function<void()> tick, double seconds);
  // Called before each real wait (the session flushes the screen here).
  void setBeforeWait(std::function<void()> f) { beforeWait_ = std::move(f); }
  // Told how long the program waited without a key (the session clock listens).
  void setWaitObserver(std::function<void(double)> f) { waited_ = std::move(f); }
  // Where the time spent on mouse reports that give no key is read (seconds on a
  // steady clock; a test may give its own).
  void setTimeSource(std::function<double()> now) { now_ = std::move(now); }
  // Receives the backend's mouse events (the mouse layer injects keys from them).
  void setMouseHandler(std::function<void(const MouseEvent&)> f) { mouse_ = std::move(f); }
  // True when the backend reports the mouse.
  bool mouseReports() const { return input_->mouseReports(); }
  // Takes in what the backend has (keys into the type-ahead queue, mouse events to
  // the mouse handler), waiting without limit for one event when there is none yet;
  // takes no key.
  void pump();

 private:
  // Takes the next key, reading the backend for up to `seconds`; 0 when none.
  int take(double seconds);
  bool takeQueued(int& key);
  int fillFromBackend();

  std::shared_ptr<Input> input_;
  int held_ = 0;  // a key waitHeld() saw, read before anything else
  std::deque<int> pushed_;
  std::deque<int> queue_;
  int last_ = 0;
  std::map<int, HotKeyProc> hot_;
  std::function<void()> tick_;
  double tickSeconds_ = 0;
  std::function<void()> beforeWait_;
  std::function<void(double)> waited_;
  std::function<void(const MouseEvent&)> mouse_;
  std::function<double()> now_;
};

// A keyboard over `input` whose waits flush the session's screen (used by the
// session accessor and by installBackend).
Keyboard* newSessionKeyboard(Session& s, std::shared_ptr<Input> input);

}  // namespace virivu::runtime
