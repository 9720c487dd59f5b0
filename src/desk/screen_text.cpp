/*
 * Centres text on an 80-column row, supplies the shared key prompt and fits text to a width.
 */
#include "desk/screen_text.h"

#include "runtime/screen/screen.h"

namespace virivu::desk {

using namespace runtime;

std::string CENTER1(Session& s, std::string_view text, int row) {
  int col = (80 - static_cast<int>(text.size())) / 2;
  if (col < 0) col = 0;
  s.screen().say(row, col, text);
  return "";
}

std::string PRESSKEY() { return "Press any key to continue..."; }

std::string PAD(std::string_view text, int length) {
  // A negative length must stop here, since cast to size_t it would become huge.
  if (length <= 0) return "";
  std::string out(text.substr(0, static_cast<std::size_t>(length)));
  out.resize(static_cast<std::size_t>(length), ' ');
  return out;
}

}  // namespace virivu::desk
