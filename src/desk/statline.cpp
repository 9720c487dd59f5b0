/*
 * Draws the insert flag and the record position on row 24. STATLINE2 and TOG_INS2 note the
 * cursor's place first and put it back afterwards; SHOW_INS2 alone does not.
 */
#include "desk/statline.h"

#include <string>

#include "desk/screen_text.h"
#include "runtime/screen/screen.h"
#include "runtime/table/work_area.h"

namespace virivu::desk {

using namespace runtime;

int SHOW_INS2(Session& s) {
  s.screen().say(24, 4, s.set().insert ? "<INSERT ON>" : std::string(11, ' '));
  return 0;
}

int TOG_INS2(Session& s) {
  s.set().insert = !s.set().insert;
  Screen& sc = s.screen();
  sc.setCursorShape(CursorShape::None);
  int r = sc.row(), c = sc.col();
  SHOW_INS2(s);
  sc.setCursor(r, c);
  sc.setCursorShape(CursorShape::Underline);
  return 0;
}

int STATLINE2(Session& s) {
  Screen& sc = s.screen();
  int r = sc.row(), c = sc.col();
  SHOW_INS2(s);
  WorkArea& a = s.areas().current();
  // An area with no table in use counts as empty, so it shows <NONE>.
  std::uint32_t count = a.used() ? a.recCount() : 0;
  if (count == 0) {
    sc.say(24, 58, "<NONE>               ");
  } else if (a.eof()) {
    sc.say(24, 28, std::string(9, ' '));
    sc.say(24, 58, "                <EOF>");
  } else {
    sc.say(24, 28, a.deleted() ? "<DELETED>" : std::string(9, ' '));
    // Record 12 of 340 gives "12/340" and 15 blanks, filling columns 58 to 78 over a longer
    // earlier text.
    sc.say(24, 58, PAD(std::to_string(a.recno()) + "/" + std::to_string(count), 21));
  }
  sc.setCursor(r, c);
  return 0;
}

}  // namespace virivu::desk
