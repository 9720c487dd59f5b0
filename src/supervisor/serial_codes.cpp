// Option 12: the serial-number codes, one replacement character per digit, kept in
// the one record of CODES.CFG.
#include <vector>

#include "data/areas.h"
#include "data/catalogue.h"
#include "data/locks.h"
#include "data/places.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/ui/entry_field.h"
#include "supervisor/dialogs.h"
#include "supervisor/options.h"

namespace virivu::supervisor {

using runtime::Value;

// Reads the ten codes from the record into one-character values, edits them in a form, and writes
// all ten back only when the form is accepted. Leaving the form keeps the record as it was.
void editSerialCodes(Session& s) {
  data::AreaGuard back(s);
  optionBox(s, 3, 19, "[ EDIT SERIAL NUMBER CODES ]");
  explain(s, 4,
          {"Serial Numbers are Codes PIN numbers.  For each numeric digit of the",
           "PIN number, you have the option of assigning a replacement character.",
           "Use Serial Numbers to assign to individual support packages...",
           "Note, leave the prompt blank if you do not want a change or conversion."});
  data::selectArea(s, data::kAreaWork);
  const data::TableSpec* t = data::findTable("CODES");
  if (!data::USE_NET(s, data::prefixOf(s, t->place) + t->fileName(), false, 8)) return;
  data::goTop(s);
  // With no record there is nothing to edit, and none is added.
  if (data::eof(s)) {
    data::closeArea(s);
    return;
  }
  // Sized once, before the loop: each entry edits its own element in place, so the vector must not
  // grow or shrink while the form exists.
  std::vector<Value> codes(10);
  std::vector<runtime::EntryField> form;
  {
    desk::ColorScope color(s, "WHITE");
    for (int d = 0; d < 10; ++d) {
      std::string field = "CODE_" + std::to_string(d);
      auto v = data::fieldValue(s, field);
      // A missing, non-character or empty field becomes one blank and a longer one keeps its first
      // character ("AB" gives "A"), matching the one-column picture.
      codes[d] = Value::str(v && v->isStr() && !v->asStr().empty() ? v->asStr().substr(0, 1) : " ");
      s.screen().say(9 + d, 5, "Convert '" + std::to_string(d) + "' to: ");
      form.push_back(runtime::EntryField::over(field, 9 + d, 21, codes[d], "X"));
    }
  }
  if (readForm(s, form)) {
    // Locked only after the typing is done, so the record is not held during the edit; a refused
    // lock writes nothing.
    data::RecordLock lock(s);
    if (lock.held())
      for (int d = 0; d < 10; ++d) data::putField(s, "CODE_" + std::to_string(d), codes[d]);
  }
  data::closeArea(s);
}

}  // namespace virivu::supervisor
