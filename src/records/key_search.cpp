#include <optional>
#include <string>
#include <vector>

#include "data/workarea_ops.h"
#include "desk/line24.h"
#include "desk/screen_text.h"
#include "desk/window.h"
#include "records/key_search.h"
#include "runtime/clock/clock.h"
#include "runtime/expr/expr.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/color.h"
#include "runtime/screen/screen.h"
#include "runtime/table/ntx_format.h"
#include "runtime/ui/form_reader.h"
#include "runtime/value/date.h"
#include "runtime/value/format.h"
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

// The width of the STR() that a key (inside a DESCEND()) begins with, 0 when it
// begins otherwise: "DESCEND(STR(REFERENCE)+DTOS(ENDDATE))" holds the reference
// right-aligned in the field's width. Evaluated on the current record.
int leadingStrWidth(Session& s, std::string key) {
  if (key.rfind("DESCEND(", 0) == 0) key = key.substr(8);
  if (key.rfind("STR(", 0) != 0) return 0;
  int depth = 0;
  for (std::size_t i = 3; i < key.size(); ++i) {
    if (key[i] == '(') ++depth;
    if (key[i] == ')' && --depth == 0) {
      auto e = Expr::compile(key.substr(0, i + 1));
      if (!e) return 0;
      Value v = e->eval(s);
      return v.isStr() ? static_cast<int>(v.asStr().size()) : 0;
    }
  }
  return 0;
}

// A number as typed: digits with at most a sign in front and one decimal point.
bool looksNumeric(const std::string& t) {
  if (t.empty()) return false;
  std::size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0, digits = 0, points = 0;
  for (; i < t.size(); ++i) {
    if (t[i] == '.') ++points;
    else if (t[i] >= '0' && t[i] <= '9') ++digits;
    else return false;
  }
  return digits > 0 && points <= 1;
}

// The entry picture with a scroll width when the field would run over the box's
// right border (column 72).
std::string fittedPicture(std::string pic, int fieldCol, int width) {
  const int room = 71 - fieldCol + 1;
  if (width <= room || room < 1) return pic;
  const std::string scroll = "S" + std::to_string(room);
  if (pic.empty()) return "@" + scroll;
  if (pic[0] != '@') return "@" + scroll + " " + pic;
  const std::size_t space = pic.find(' ');
  return space == std::string::npos ? pic + scroll : pic.insert(space, scroll);
}

std::string shown(Session& s, const Value& v) {
  if (v.isStr()) return v.asStr();
  std::string t;
  displayText(t, v, s.set());
  return desk::trimmed(t);
}

// The key expression of order n (1-based) of the current area, "" when it has none.
std::string orderKeyText(Session& s, int n) {
  if (!data::areaUsed(s) || n < 1 || n > data::orderCount(s)) return {};
  Value key;
  evalText(s, "INDEXKEY(" + std::to_string(n) + ")", key);
  return key.isStr() ? key.asStr() : std::string();
}

int keySearch(Session& s, int order, bool typed) {
  const std::string stored = desk::trimmed(orderKeyText(s, order));
  std::optional<Expr> keyExpr;
  if (!stored.empty())
    if (auto e = Expr::compile(stored)) keyExpr = std::move(*e);
  if (!keyExpr) {
    desk::TTONE(s, 4333, 0.1);
    return 1;
  }
  Keyboard& kb = s.keyboard();
  // The data key that started the search becomes the first character typed.
  if (typed) kb.push(std::vector<int>{kb.lastKey()});

  Screen& sc = s.screen();
  const std::uint32_t rc3 = data::recno(s);
  desk::ColorScope color(s, "GREEN");
  if (!typed) data::setOrder(s, order);
  const std::string area = sc.save(14, 10, 16, 72);

  const std::string keyText = upper(stored);
  Value sample = keyExpr->eval(s);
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
    // A long key leaves the entry at least ten columns inside the box.
    if (prompt.size() > 50) prompt = prompt.substr(0, 48) + ": ";
    sc.say(15, 12, prompt);
    const int fieldCol = 12 + static_cast<int>(prompt.size());
    std::string pic = GET_PIC1(s, label);
    if (finder.isStr()) pic = fittedPicture(pic, fieldCol, static_cast<int>(finder.asStr().size()));
    std::vector<EntryField> fields;
    fields.push_back(EntryField::over("FINDER", 15, fieldCol, finder, pic));
    readModal(s, fields);
    if (finder.isStr()) {
      finder = Value::str(desk::rtrimmed(finder.asStr()));
      // A number typed for a key that begins with STR() is sought as STR() writes
      // it: right-aligned in its width ("1064" is "    1064").
      const std::string typedText = desk::trimmed(finder.asStr());
      const int w = leadingStrWidth(s, keyText);
      if (w > 0 && looksNumeric(typedText) && static_cast<int>(typedText.size()) <= w)
        finder =
            Value::str(std::string(static_cast<std::size_t>(w) - typedText.size(), ' ') + typedText);
    }
    const bool exact = s.set().exact;
    s.set().exact = false;  // a prefix finds the first record that begins with it
    // An order kept by DESCEND() of its key holds the value in that form: the typed
    // value (a prefix) is sought in it too, so that it is found at all.
    const bool found =
        data::seek(s, keyText.rfind("DESCEND(", 0) == 0 ? runtime::descendValue(finder) : finder, false);
    s.set().exact = exact;
    if (!found) {
      drawBox(s);
      sc.say(15, 12, "SORRY, " + shown(s, finder) + " NOT FOUND! ");
      desk::TTONE(s, 3223, 1);
      desk::inkey(s, 2);
      data::goTo(s, rc3);
    }
  }
  sc.restore(14, 10, 16, 72, area);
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
  return keySearch(s, data::areaUsed(s) ? data::order(s) : 0, true);
}

}  // namespace virivu::records
