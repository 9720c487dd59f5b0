/*
 * Turns a PIN into its serial form: FSHOSER reads the ten codes, falling back to letters, and
 * hands them to serialForm, which does the text work alone.
 */
#include "data/serial_form.h"

#include "data/areas.h"
#include "data/catalogue.h"
#include "data/places.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"

namespace virivu::data {

std::string serialForm(std::string_view pin, const char (&codes)[10]) {
  std::string head(pin.substr(0, 5));
  // Digit by digit, as the codes are applied one after the other.
  for (int d = 0; d < 10; ++d) {
    if (codes[d] == ' ') continue;
    // Works on the result of earlier rounds: with code 0 = '1' and code 1 = 'X', a 0 becomes 1 and
    // then X.
    for (char& c : head)
      if (c == '0' + d) c = codes[d];
  }
  std::string tail(pin.size() > 5 ? pin.substr(5, 6) : std::string_view{});
  return head + tail;
}

std::string FSHOSER(runtime::Session& s, std::string_view pin) {
  char codes[10] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'};
  AreaGuard back(s);
  selectArea(s, kAreaWork);
  const TableSpec* t = findTable("CODES");
  if (USE_NET(s, prefixOf(s, t->place) + t->fileName(), false, 8)) {
    goTop(s);
    for (int d = 0; d < 10; ++d) {
      auto v = fieldValue(s, "CODE_" + std::to_string(d));
      // A table that opens but has no record gives ten blanks, so digits stay as they are.
      std::string c = !eof(s) && v && v->isStr() ? v->asStr() : std::string();
      codes[d] = c.empty() ? ' ' : c[0];
    }
    closeArea(s);
  }
  return serialForm(pin, codes);
}

}  // namespace virivu::data
