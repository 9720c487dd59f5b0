/*
 * Runs a one-line search dialog over a browser and moves the current work area to the record
 * found. The two entry points choose an order number and say whether a typed key began the search.
 * The shared routine then evaluates the index key on the present record to shape the entry field,
 * seeks the value entered, and puts the screen and colour back. When nothing matches, it returns
 * to the record it started from.
 */
#include <string>
#include <vector>

#include "records/key_search.h"
#include "runtime/clock/clock.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/color.h"
#include "runtime/screen/screen.h"
#include "runtime/table/ntx_format.h"
#include "runtime/table/work_area.h"
#include "runtime/ui/form_reader.h"
#include "runtime/value/date.h"
#include "runtime/value/format.h"
#include "desk/line24.h"
#include "desk/screen_text.h"
#include "runtime/value/text.h"

namespace virivu::records {
using runtime::rtrimmed;
using runtime::trimmed;
using runtime::upper;
using namespace records;
using namespace desk;

using namespace runtime;

namespace {

bool mentions(const std::string& upperKey, const char* word) {
  return upperKey.find(word) != std::string::npos;
}

void drawBox(Session& s) {
  Screen& sc = s.screen();
  sc.clear(14, 10, 16, 72);
  sc.box(14, 10, 16, 72, kFrameSingle, sc.attr());
}

std::string shown(Session& s, const Value& v) {
  if (v.isStr()) return v.asStr();
  std::string t;
  displayText(t, v, s.set());
  return desk::trimmed(t);
}

int keySearch(Session& s, int order, bool typed) {
  WorkArea& a = s.areas().current();
  IndexOrder* o = a.used() ? a.orderAt(order) : nullptr;
  if (!o) {
    desk::TTONE(s, 4333, 0.1);
    return 1;
  }
  Keyboard& kb = s.keyboard();
  // The data key that started the search becomes the first character typed.
  if (typed) kb.push(std::vector<int>{kb.lastKey()});

  Screen& sc = s.screen();
  const std::uint32_t rc3 = a.recno();
  const std::string tempColor1 = colorSettingText(sc.color());
  desk::useColor(s, "GREEN");
  // A function-key search switches the order and leaves it switched; a typed search already runs
  // on the current one.
  if (!typed) (void)a.setOrder(order);
  const std::string area = sc.save(14, 10, 16, 72);

  const std::string keyText = upper(desk::trimmed(o->key.text()));
  Value sample;
  // The key's value on the current record supplies the type and, for text, the width of the entry:
  // a 30-character key opens 30 blanks.
  a.evalHere(o->key, sample);
  const bool phone4 = mentions(keyText, "PHONE") && (typed || mentions(keyText, "RIGHT"));
  std::string label = keyText;
  if (mentions(keyText, "RIGHT") && mentions(keyText, "PHONE")) label = "right 4 digits Phone";

  if (sample.isLogical() || sample.isMemo()) {
    drawBox(s);
    sc.say(15, 12, "SORRY, BUT I CAN'T FIND A LOGICAL OR MEMO FIELD...");
    desk::TTONE(s, 2323, 1);
    desk::inkey(s, 2);
  } else {
    Value finder;
    if (sample.isNum()) finder = Value::num(0);
    else if (sample.isDate()) finder = Value::date(s.clock().today());
    else if (phone4) finder = Value::str("    ");
    else finder = Value::str(std::string(sample.isStr() ? sample.asStr().size() : 10, ' '));
    drawBox(s);
    sc.setCursorShape(CursorShape::Underline);
    std::string prompt = "Enter " + label + ": ";
    sc.say(15, 12, prompt);
    std::string pic = GET_PIC1(s, label);
    std::vector<EntryField> fields;
    fields.push_back(EntryField::over("FINDER", 15, 12 + static_cast<int>(prompt.size()), finder, pic));
    readModal(s, fields);
    // Trailing blanks must go before the seek: SMITH padded to 30 characters would not find
    // SMITHSON as a prefix.
    if (finder.isStr()) finder = Value::str(desk::rtrimmed(finder.asStr()));
    const bool exact = s.set().exact;
    s.set().exact = false;  // a prefix finds the first record that begins with it
    // An order kept by DESCEND() of its key holds the value in that form: the typed
    // value (a prefix) is sought in it too, so that it is found at all.
    (void)a.seek(keyText.rfind("DESCEND(", 0) == 0 ? runtime::descendValue(finder) : finder, false);
    s.set().exact = exact;
    // The failed seek has moved the record pointer, so the message is followed by a return to the
    // record number saved before the dialog.
    if (!a.found()) {
      drawBox(s);
      sc.say(15, 12, "SORRY, " + shown(s, finder) + " NOT FOUND! ");
      desk::TTONE(s, 3223, 1);
      desk::inkey(s, 2);
      (void)a.goTo(rc3);
    }
  }
  sc.restore(14, 10, 16, 72, area);
  desk::restoreColor(s, tempColor1);
  return 2;
}

}  // namespace

int FINDER(Session& s, int base) {
  runtime::ProcGuard chain(s, "FINDER");
  int k = s.keyboard().lastKey();
  // F5 to F9 arrive as -4 to -8, hence the sign change: with base 3, F5 gives 4 - 3 = order 1 and
  // F9 gives 8 - 3 = order 5.
  return keySearch(s, (k < 0 ? -k : k) - base, false);
}

int FINDERX(Session& s) {
  runtime::ProcGuard chain(s, "FINDERX");
  WorkArea& a = s.areas().current();
  return keySearch(s, a.used() ? a.order() : 0, true);
}

}  // namespace virivu::records
