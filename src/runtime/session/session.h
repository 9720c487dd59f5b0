// Session: one workstation.
//
// A DOS program kept its state in globals; here all of it lives in one Session: the
// SET settings, the memory variables, the work areas, the screen and keyboard, the
// clock, the installed error handler and the procedure call chain. Every procedure
// takes Session& first. Two Sessions over the same directory are two stations and
// lock against each other exactly as two processes do.
//
// Each subsystem lives in its own library and attaches its state to the Session on
// first use (see Slot): the accessor is declared here and defined by the library
// that owns the type, so this header needs none of their definitions. Slots are
// destroyed in reverse order of declaration: work areas close before the screen.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/error/error.h"

namespace virivu::runtime {

class Clock;
class FieldAccess;
class Files;
class Memvars;
class WorkAreas;
class Screen;
class Keyboard;

// The SET settings that the runtime's operations consult.
struct Settings {
  bool exact = false;         // SET EXACT: "=" compares exactly; off: right side is a prefix
  bool deleted = false;       // SET DELETED: hide records marked for deletion
  bool softseek = false;      // SET SOFTSEEK: a failed seek stops at the next key
  bool exclusive = false;     // SET EXCLUSIVE: default open mode
  bool confirm = false;       // SET CONFIRM: a full entry field does not exit by itself
  bool escape = true;         // SET ESCAPE: Esc ends a read
  bool bell = true;           // SET BELL
  bool wrap = true;           // SET WRAP: menus wrap from last to first prompt
  bool scoreboard = false;    // SET SCOREBOARD
  bool century = false;       // SET CENTURY: four-digit years in date texts
  int epoch = 0;              // SET EPOCH: two-digit years count from here; 0: the hundred
                              // years ending twenty years after today (twoDigitYears)
  int decimals = 2;           // SET DECIMALS: decimals shown for computed numbers
  bool fixed = false;         // SET FIXED
  int messageRow = 24;        // SET MESSAGE TO row
  bool messageCenter = true;  // ... CENTER
  bool intensity = true;      // SET INTENSITY
  bool cursor = false;        // SET CURSOR
  bool console = true;        // SET CONSOLE
  bool insert = false;        // insert mode of entry fields and the memo editor (Ins)
  bool readExit = false;      // Up on the first / Down on the last entry field leave the form
};

// Owning pointer with a deleter chosen where T is complete.
template <class T>
class Slot {
 public:
  Slot() = default;
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
  ~Slot() { reset(); }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Takes ownership; `del` must be a function defined where T is complete.
  void reset(T* p = nullptr, void (*del)(T*) = nullptr) {
    if (p_) del_(p_);
    p_ = p;
    del_ = del;
  }

 private:
  T* p_ = nullptr;
  void (*del_)(T*) = nullptr;
};

// Makes the slot's object on first use. Call only where T is complete.
template <class T, class Make>
T& attach(Slot<T>& s, Make make) {
  if (!s) s.reset(make(), [](T* p) { delete p; });
  return *s.get();
}

// One entry of the procedure call chain (the error box's "Called from").
struct Frame {
  std::string_view proc;
  int line = 0;
};

// Thrown to end the program with an exit code (quit, abort, failed log-in).
struct QuitException {
  int code = 0;
};

class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Settings& set() { return set_; }
  const Settings& set() const { return set_; }

  // Each defined by the library that owns the type.
  Clock& clock();       // runtime/clock: the real clock unless a test installed one
  Files& files();       // runtime/files: current directory and drive table
  Memvars& memvars();   // runtime/memvar
  WorkAreas& areas() {  // runtime/table (made there on first use, makeAreas)
    if (WorkAreas* p = areasSlot.get()) return *p;
    return makeAreas();
  }
  WorkAreas& makeAreas();
  Screen& screen();      // runtime/screen
  Keyboard& keyboard();  // runtime/keys

  // Error handling: raise() hands the description to the installed handler and
  // returns its answer. With no handler installed the answer is Break.
  void setErrorHandler(ErrorHandler h) { handler_ = std::move(h); }
  const ErrorHandler& errorHandler() const { return handler_; }
  ErrorAction raise(const ErrorDescription& e);
  // raise() that throws BreakException on Break; returns true for Retry.
  bool raiseOrBreak(const ErrorDescription& e);

  // The procedure call chain, innermost last.
  std::vector<Frame>& callStack() { return calls_; }

  // The expression evaluator's state on this station: the nesting of evaluations
  // (macros within macros, blocks calling blocks) and whether TYPE() is evaluating
  // (errors then abort quietly instead of reaching the handler).
  struct Evaluation {
    int depth = 0;
    bool quiet = false;
  } evaluation;

  // The termination hook: up to kTerminationSlots routines, run once, in the order
  // registered, when the station ends (terminate(), or its destruction, whichever
  // comes first), however it ends. Registering answers false when the hook is full
  // or switched off; routines registered while it runs are not run.
  static constexpr std::size_t kTerminationSlots = 25;
  bool atTermination(std::function<void(Session&)> routine);
  void setTerminationEnabled(bool on) { terminationEnabled_ = on; }
  std::size_t terminationCount() const { return termination_.size(); }
  void terminate();

  // Fields for expressions (runtime/expr/expr.h): installed by the table layer,
  // which owns it; null until then (every unqualified name is a memory variable).
  FieldAccess* fieldAccess = nullptr;

  // State that the application's folders keep per station (the screen clock, the
  // open error log), by the owner's name; see appStateOf().
  std::map<std::string, std::shared_ptr<void>, std::less<>> appState;

  // Slots; public so that each owning library's accessor can reach its own.
  Slot<Clock> clockSlot;
  Slot<Files> filesSlot;
  Slot<Memvars> memvarSlot;
  Slot<Keyboard> keyboardSlot;
  Slot<Screen> screenSlot;
  Slot<WorkAreas> areasSlot;

 private:
  Settings set_;
  ErrorHandler handler_;
  std::vector<Frame> calls_;
  std::vector<std::function<void(Session&)>> termination_;
  bool terminationEnabled_ = true;
  bool terminated_ = false;
};

// The station's state of type T kept under `owner`, made on first use.
template <class T>
T& appStateOf(Session& s, std::string_view owner) {
  auto it = s.appState.find(owner);
  if (it == s.appState.end()) it = s.appState.emplace(std::string(owner), std::make_shared<T>()).first;
  return *static_cast<T*>(it->second.get());
}

// Pushes a procedure on the call chain for the lifetime of the guard.
class ProcGuard {
 public:
  // The line, unless given, is the source line where the procedure is entered
  // (__builtin_LINE() as a default argument: the caller's line, in GCC and clang).
  ProcGuard(Session& s, std::string_view proc, int line = __builtin_LINE()) : s_(s) {
    s_.callStack().push_back(Frame{proc, line});
  }
  ~ProcGuard() { s_.callStack().pop_back(); }
  ProcGuard(const ProcGuard&) = delete;
  ProcGuard& operator=(const ProcGuard&) = delete;
  void line(int l) { s_.callStack().back().line = l; }

 private:
  Session& s_;
};

}  // namespace virivu::runtime
