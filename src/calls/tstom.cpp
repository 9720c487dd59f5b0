/*
 * Converts a fixed-width clock text to minutes and formats the difference of two such times; the
 * expression function is a thin wrapper over the same conversion, so both give the same minutes.
 */
#include "calls/tstom.h"

#include "runtime/expr/expr.h"
#include "runtime/session/session.h"
#include "runtime/value/format.h"

namespace virivu::calls {

namespace {

bool digitIn(char c, char lo, char hi) { return c >= lo && c <= hi; }

}  // namespace

double TSTOM(std::string_view t) {
  if (t.size() != 8 || t[2] != ':' || t[5] != ':') return 0;
  bool hourOk =
      (t[0] == '2' && digitIn(t[1], '0', '3')) || (digitIn(t[0], '0', '1') && digitIn(t[1], '0', '9'));
  if (!hourOk || !digitIn(t[3], '0', '5') || !digitIn(t[4], '0', '9') || !digitIn(t[6], '0', '5') ||
      !digitIn(t[7], '0', '9'))
    return 0;
  // The checks above leave a digit at each index read here: "12:30:30" gives 36000 + 7200 + 1800 +
  // 0 + 30 + 0 = 45030 seconds, or 750.5 minutes.
  auto d = [&](int i) { return t[static_cast<std::size_t>(i)] - '0'; };
  int seconds = 36000 * d(0) + 3600 * d(1) + 600 * d(3) + 60 * d(4) + 10 * d(6) + d(7);
  return seconds / 60.0;
}

std::string minutesActive(runtime::Session& s, std::string_view now, std::string_view start) {
  double m = TSTOM(now) - TSTOM(start);
  std::string text = runtime::strOf(m, 20, s.set().decimals);
  std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? text : text.substr(first);
}

void registerTstom() {
  runtime::functions().add("TSTOM", [](runtime::Call& c, runtime::Value& out) {
    out.setNum(c.count() == 1 && c.arg(0).isStr() ? TSTOM(c.arg(0).asStr()) : 0.0);
    return true;
  });
}

}  // namespace virivu::calls
