/*
 * Draws a running time of day from the keyboard's tick callback. Installing stores position and
 * colour in a per-session state and hooks the callback; each tick then redraws from that state,
 * turning the session clock's hundredths into ticks and the ticks into text. Removal unhooks the
 * callback but leaves the last text on the screen.
 */
#include "syslib/clock24.h"

#include <cmath>

#include "runtime/clock/clock.h"
#include "runtime/expr/expr.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/value/value.h"

namespace virivu::syslib {

using namespace runtime;

namespace {

struct ClockState {
  bool installed = false;
  bool exitRegistered = false;
  int row = 0;
  int col = 0;
  std::uint8_t attr = 7;
  // Ticks left before the text is recomputed; 18 ticks last about 0.99 seconds.
  int countdown = 18;
  std::string text = "00:00:00";
};

ClockState& state(Session& s) { return appStateOf<ClockState>(s, "syslib.clock24"); }

void tick(Session& s) {
  ClockState& c = state(s);
  if (--c.countdown <= 0) {
    c.countdown = 18;
    c.text = clockText(ticksOfCentis(s.clock().now().centis));
  }
  s.screen().put(c.row, c.col, c.text, c.attr);
}

void twoDigits(std::string& t, int pos, int v) {
  t[static_cast<std::size_t>(pos)] = static_cast<char>('0' + v / 10 % 10);
  t[static_cast<std::size_t>(pos + 1)] = static_cast<char>('0' + v % 10);
}

}  // namespace

// The carries matter because an hour holds slightly more than 60 x 1092 ticks: 65543 ticks (3600
// seconds) first give 0 hours, 60 minutes and 1 second, then 01:00:01. Just before midnight the
// same carry reaches hour 24, which wraps to 0.
std::string clockText(std::uint32_t ticks) {
  std::uint32_t half = ticks / 2;
  int h = static_cast<int>(half / 32772);
  std::uint32_t r = half % 32772;
  int m = static_cast<int>((2 * r) / 1092);
  int q = static_cast<int>((2 * r) % 1092);
  int sec = q / 18;
  if (sec >= 60) {
    sec = 0;
    ++m;
  }
  if (m >= 60) {
    m = 0;
    ++h;
  }
  if (h >= 24) h = 0;
  std::string t = "00:00:00";
  twoDigits(t, 0, h);
  twoDigits(t, 3, m);
  twoDigits(t, 6, sec);
  return t;
}

std::uint32_t ticksOfCentis(std::int32_t centis) {
  return static_cast<std::uint32_t>(static_cast<double>(centis) / 100.0 * kTicksPerSecond);
}

bool CLOCK24(Session& s, int row, int col, int attr) {
  ClockState& c = state(s);
  c.row = row;
  c.col = col;
  c.attr = attr >= 0 ? static_cast<std::uint8_t>(attr & 0xFF) : 7;
  c.countdown = 1;  // the next tick computes the text
  // An installed clock needs no new callback, since the running one reads the changed position and
  // colour from the state.
  if (!c.installed) {
    // This flag outlives UNCLOCK24, so installing again adds no second exit handler.
    if (!c.exitRegistered) {
      // Once per run: the clock is stopped on every way out.
      c.exitRegistered = true;
      s.atTermination([](Session& st) { UNCLOCK24(st); });
    }
    s.keyboard().setTick([&s] { tick(s); }, 1.0 / kTicksPerSecond);
    c.installed = true;
  }
  tick(s);  // shows at once rather than one tick later
  return true;
}

bool CLOCK24(Session& s) { return state(s).installed; }

void addClockFunctions(FunctionRegistry& r) {
  r.add("CLOCK24", [](Call& c, Value& out) {
    if (c.count() == 0) {
      out.setLogical(CLOCK24(c.session()));
      return true;
    }
    auto num = [&c](int i, int dflt) {
      return c.arg(i).isNum() ? static_cast<int>(std::trunc(c.arg(i).asNum())) : dflt;
    };
    out.setLogical(CLOCK24(c.session(), num(0, 0), num(1, 0), num(2, -1)));
    return true;
  });
  r.add("UNCLOCK24", [](Call& c, Value& out) {
    UNCLOCK24(c.session());
    out = Value();
    return true;
  });
}

void UNCLOCK24(Session& s) {
  ClockState& c = state(s);
  // Without this test, a call with no clock installed would clear a tick callback belonging to
  // someone else.
  if (!c.installed) return;
  s.keyboard().setTick({}, 0);
  c.installed = false;
}

}  // namespace virivu::syslib
