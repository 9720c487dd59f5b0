/*
 * Runs a calculator that works from left to right, without operator precedence. CALCU draws the
 * window, then loops: it shows the state, waits for a key and gives it to Calculator::key, which
 * changes the state or refuses the key with false. An operator is not applied when it is pressed;
 * it waits in pending until the next operator or equals key supplies its second number, and MATH
 * then joins the two.
 */
#include "reports/calculator.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "desk/line24.h"
#include "desk/screen_text.h"
#include "desk/window.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/value/format.h"

namespace virivu::reports {

namespace key = runtime::key;

bool MATH(double& running, char op, double entry) {
  // An entry of 0 changes nothing, so a division by zero never takes place and an operator pressed
  // twice in a row leaves the value alone.
  if (entry == 0) return true;
  double r = running;
  switch (op) {
    case '+': r += entry; break;
    case '-': r -= entry; break;
    case '*': r *= entry; break;
    case '/': r /= entry; break;
    default: return true;
  }
  // The sum is done on a copy, so a result out of range leaves the running value as it was.
  if (std::fabs(r) > 9999999999.0) return false;
  running = r;
  return true;
}

double Calculator::entryValue() const {
  double v = entry.empty() ? 0 : std::strtod(entry.c_str(), nullptr);
  return negative ? -v : v;
}

bool Calculator::key(int k) {
  if (k >= 'a' && k <= 'z') k = std::toupper(k);
  if (k >= '0' && k <= '9') {
    std::size_t dot = entry.find('.');
    std::size_t ints = dot == std::string::npos ? entry.size() : dot;
    std::size_t decs = dot == std::string::npos ? 0 : entry.size() - dot - 1;
    // Ten digits before the point, six after it: 1234567890 refuses another digit but still takes
    // a point.
    if (dot == std::string::npos ? ints >= 10 : decs >= 6) return false;
    // A lone 0 is replaced, so 0 then 5 gives 5 and not 05.
    if (entry == "0") entry.clear();
    entry += static_cast<char>(k);
    return true;
  }
  switch (k) {
    case '.':
      if (entry.find('.') != std::string::npos) return false;
      entry += entry.empty() ? "0." : ".";
      return true;
    case key::kBackspace:
      if (!entry.empty()) entry.pop_back();
      return true;
    case '+':
    case '-':
    case '*':
    case '/': {
      bool ok = true;
      // For 2 + 3 * 4 = the plus stores 2, the star makes 5 and the equals key 20. With nothing
      // typed after a result, the operator carries on from that result.
      if (fresh) {
        if (!entry.empty()) running = entryValue();
      } else {
        ok = MATH(running, pending, entryValue());
      }
      pending = static_cast<char>(k);
      fresh = false;
      entry.clear();
      negative = false;
      return ok;
    }
    case '=':
    case key::kEnter: {
      bool ok = fresh ? true : MATH(running, pending, entryValue());
      if (fresh && !entry.empty()) running = entryValue();
      pending = 0;
      fresh = true;
      entry.clear();
      negative = false;
      return ok;
    }
    case 'E':
      entry.clear();
      negative = false;
      return true;
    case 'C': *this = Calculator{}; return true;
    case 'S':
      // The sign goes to the entry when it is not 0, otherwise to the running value.
      if (entryValue() != 0) negative = !negative;
      else running = -running;
      return true;
    case 'R': {
      double e = entryValue();
      if (e > 0) {
        char b[32];
        // The root becomes the entry as text, so the root of 2 reads 1.414214 and can be used like
        // a typed number.
        std::snprintf(b, sizeof b, "%.6f", std::sqrt(e));
        entry = b;
        negative = false;
      } else if (running > 0) {
        running = std::sqrt(running);
      } else {
        return false;
      }
      return true;
    }
    default: return false;
  }
}

void CALCU(runtime::Session& s) {
  runtime::ProcGuard pg(s, "CALCU");
  desk::Window w(s, 3, 27, 20, 52);
  runtime::Screen& scr = s.screen();
  desk::ColorScope colour(s, "N/BG");
  scr.clear(3, 27, 20, 52);
  scr.box(3, 27, 20, 52, runtime::kFrameDouble, scr.attr());
  scr.say(3, 33, "[ CALCULATOR ]");
  const char* pad[] = {"  7   8   9   /   C", "  4   5   6   *   E", "  1   2   3   -   S",
                       "  0   .   =   +   R"};
  for (int i = 0; i < 4; ++i) scr.say(10 + 2 * i, 29, pad[i]);
  scr.say(19, 29, " Esc (Exit)");
  Calculator c;
  for (;;) {
    std::string run, ent;
    runtime::transform(run, runtime::Value::num(c.running), "99999999999.999999", runtime::Settings{});
    std::string e = c.entry.empty() ? "0" : c.entry;
    ent = (c.negative ? "-" : "") + e;
    scr.say(5, 29, desk::PAD(run, 20));
    // With no operator pending the count is 0, which gives an empty string instead of a zero byte
    // on the screen.
    scr.say(6, 29, desk::PAD(std::string(c.pending ? 1 : 0, c.pending), 2));
    // Right-aligned in 20 columns; the max keeps the count of blanks from going negative.
    scr.say(7, 29, std::string(std::max(0, 20 - static_cast<int>(ent.size())), ' ') + ent);
    int k = s.keyboard().wait();
    if (k == key::kEsc) break;
    if (!c.key(k)) desk::TTONE(s, 250, 1);
  }
}

}  // namespace virivu::reports
