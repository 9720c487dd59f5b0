// ScreenDriver: runs a procedure against a headless screen, for tests.
//
//   Session s;
//   ScreenDriver d(s);
//   d.start([](Session& s) { ... a widget ... });
//   d.waitUntilWaiting();             // the program now waits for a key
//   EXPECT_EQ(d.row(3), "...");       // what the operator would see
//   d.type({key::kDown, key::kEnter});
//   d.waitUntilWaiting();
//   d.finish();                       // joins; rethrows the procedure's exception
//
// Without start(), keys typed beforehand feed a procedure run in the test's own
// thread, and onWait() scripts the keys at each wait (see Headless).
// Screen reads show the last frame the program presented (it presents before each
// wait and when it ends); without start() they show the screen as it is now. tones() reads the session's screen: call it only while
// the program waits or after it ended.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/screen/screen.h"
#include "runtime/term/headless.h"

namespace virivu::runtime {

class Session;

class ScreenDriver {
 public:
  explicit ScreenDriver(Session& s, int maxRows = 50);
  ~ScreenDriver();
  ScreenDriver(const ScreenDriver&) = delete;
  ScreenDriver& operator=(const ScreenDriver&) = delete;

  Headless& headless() { return *h_; }

  void type(int key) { h_->type(key); }
  void type(std::initializer_list<int> keys) { h_->type(keys); }
  void typeText(std::string_view cp437) { h_->typeText(cp437); }
  void onWait(std::function<void()> script) { h_->onWait(std::move(script)); }

  void start(std::function<void(Session&)> proc);
  // True when the program waits for a key; false when it has ended.
  bool waitUntilWaiting();
  void expireWait() { h_->expireWait(); }
  bool finished() const { return done_; }
  // Ends the run: a program still waiting gets KeysExhausted. Rethrows anything
  // else the procedure threw.
  void finish();

  // The presented screen.
  std::string row(int r) const;         // code page 437 bytes of a row
  std::string rowUtf8(int r) const;     // the same as the terminal shows it
  std::string trimmedRow(int r) const;  // without trailing blanks
  Cell cell(int r, int c) const;
  std::uint8_t attr(int r, int c) const { return cell(r, c).attr; }
  CursorState cursor() const;
  int rows() const;
  // Where a text first appears on the screen; {-1, -1} when it does not.
  std::pair<int, int> find(std::string_view cp437) const;

  const std::vector<Tone>& tones() const;
  int bells() const { return h_->bells(); }

 private:
  void sync() const;
  Session& s_;
  std::shared_ptr<Headless> h_;
  std::thread thread_;
  std::atomic<bool> done_{false};
  std::exception_ptr error_;
};

}  // namespace virivu::runtime
