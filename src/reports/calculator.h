// The four-function calculator of the reports menu: a running value, the entry being
// typed (up to 10 integer digits and 6 decimals) and the pending operator.
#pragma once

#include <string>

#include "runtime/session/session.h"

namespace virivu::reports {

struct Calculator {
  double running = 0;
  std::string entry;  // digits typed, with a "." once decimals started; "" is 0
  bool negative = false;
  char pending = 0;   // '+', '-', '*', '/' or 0
  bool fresh = true;  // after "=" or C the next operator takes the entry as the running value

  double entryValue() const;
  // One key ('0'-'9', '.', '+', '-', '*', '/', '=', 'S', 'R', 'C', 'E', Backspace 8);
  // false when it is refused (the caller sounds 250 Hz).
  bool key(int k);
};

// MATH: applies op with the entry to the running value when the entry is not 0; false
// (the running value kept) when the result exceeds 9,999,999,999 in magnitude.
bool MATH(double& running, char op, double entry);

void CALCU(runtime::Session& s);

}  // namespace virivu::reports
