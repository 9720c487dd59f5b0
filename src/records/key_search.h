// Key search in browsers: the one-field search dialog that jumps a browser to a
// record by one of its table's indexes, and the two small helpers it shares with the
// generic record editor.
//
//  - FINDER(nBase): the order searched is |last key| - nBase (callers pass 3, so F5
//    searches order 1 ... F9 order 5) and stays in force afterwards.
//  - FINDERX(): searches the current order; the typed data key that started it is
//    pushed back so it becomes the first character of the search value.
// Both answer the browser's user-function codes: 1 (go on) when the order has no
// index (only a short high tone), else 2 (repaint). A value not found leaves the
// browser on its record with "SORRY, <value> NOT FOUND! ".
//  - ISDATA(key): true for 32 <= key < 249 except ';'.
//  - GET_PIC1(name): the entry picture for a field or expression of the current
//    work area ("" when it has none).
#pragma once

#include <string>
#include <string_view>

#include "runtime/session/session.h"

namespace virivu::records {

using runtime::Session;

bool ISDATA(int key);
std::string GET_PIC1(Session& s, std::string_view field);

int FINDER(Session& s, int base);
int FINDERX(Session& s);

}  // namespace virivu::records
