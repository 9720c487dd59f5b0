// Headless: a backend that keeps the screen in memory and takes keys from a test.
//
// The display side stores the last presented frame and counts bells. The input side
// hands out typed keys in order. When the program waits and nothing is typed:
//  - in the program's own thread (no driver running it), the onWait script is
//    called and may type more; if it types nothing, a timed wait times out and an
//    endless wait throws KeysExhausted, so a test never hangs;
//  - under a ScreenDriver thread, the wait blocks until the test types a key, lets
//    the wait time out (expireWait) or closes the backend (the wait then throws
//    KeysExhausted). waitUntilWaiting() returns once the program waits again.
// All members are safe to call from the test thread while the program runs.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string_view>

#include "runtime/term/backend.h"

namespace virivu::runtime {

// Thrown into the program when it waits for a key that no test will type.
class KeysExhausted : public std::runtime_error {
 public:
  KeysExhausted() : std::runtime_error("the program waits for a key and no more keys come") {}
};

class Headless : public Display, public Input {
 public:
  explicit Headless(int maxRows = 50) : maxRows_(maxRows) {}

  int maxRows() const override { return maxRows_; }
  void present(const ScreenFrame& f) override;
  void bell() override;
  std::optional<InputEvent> read(double seconds, bool endless) override;
  bool mouseReports() const override;
  void setMouseReports(bool on);
  // There is no terminal to give (suspend() answers false); the calls are counted.
  bool suspend() override;
  void resume() override;

  // Test side.
  void type(int key);
  void type(std::initializer_list<int> keys);
  void typeText(std::string_view cp437);  // each byte one key
  void typeMouse(const MouseEvent& m);
  void onWait(std::function<void()> script);
  void setThreaded(bool t);
  // Waits (up to `limitSeconds` of real time, a guard against a hung program) until
  // the program waits for a key with nothing typed or `done()` says it ended.
  // True when it waits.
  bool waitUntilWaiting(const std::function<bool()>& done, double limitSeconds = 20);
  void expireWait();
  void close();

  ScreenFrame frame() const;
  int bells() const;
  int waits() const;  // how many times the program waited with nothing typed
  // How often the program asked to give the terminal away and to take it back.
  int suspends() const;
  int resumes() const;
  void notifyAll();

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  int maxRows_;
  ScreenFrame frame_;
  int bells_ = 0;
  std::deque<InputEvent> typed_;
  std::function<void()> script_;
  bool threaded_ = false;
  bool waiting_ = false;
  bool expire_ = false;
  bool closed_ = false;
  int waits_ = 0;
  int suspends_ = 0;
  int resumes_ = 0;
  bool mouse_ = true;
};

}  // namespace virivu::runtime
