// Pieces the call screens share: field values of the current area as the screens
// show them, the browse of every field of the current area, and the code-table pick
// list (categories and resolutions).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "data/workarea_ops.h"
#include "runtime/ui/browse.h"
#include "runtime/value/value.h"

namespace virivu::runtime {
class Session;
}

namespace virivu::calls {

using runtime::Session;

// The current record's fields as the screens read them (data/workarea_ops.h).
using data::dateOf;
using data::fieldOf;
using data::logicalOf;
using data::numOf;
using data::textOf;
std::string dateText(Session& s, std::int32_t julian);  // MM/DD/YY

// Del or Ctrl U in a call list: the record under the cursor is deleted (or recalled)
// under its lock, the lock is given up (not kept while the list waits), and the list
// moves to the record before it, or to its first record.
void deleteOrRecallStepBack(Session& s);

// Browses every field of the current area (field names as headings, table order) in
// the window, with the user function; the browse's last key is the keyboard's.
// startHere: the browse starts on the current record, not at the top.
void browseAllFields(Session& s, int top, int left, int bottom, int right,
                     runtime::BrowseUserFunc userFunc, bool startHere = false);

// The pick list of a code table (CAT1, CAT2, RESOLUTE): a one-field browse in the box
// (3,22)-(18,57), title centred on row 3, rows 4-17 columns 25-55.
struct CodeList {
  const char* table;             // "CAT1"
  const char* field;             // "CATEGORY"
  const char* title;             // "[ SELECT PROBLEM CATEGORY #1 ]"
  const char* footer = nullptr;  // centred on row 18 in BLUE ("[ CLOSE SUPPORT CALL ]")
};

// Opens the code table shared in scratch area 14 (5 tries) and its index when the
// file exists; calls `use` with the area selected (true when the index is set) and
// closes the table. False when the table cannot be opened or has no records (`use`
// is not called). The selected area is given back.
bool withCodeTable(Session& s, const CodeList& list, const std::function<void(bool indexed)>& use);

// Browses the code table's field in the list's box (the caller positioned the table);
// answers whether it ended with Enter rather than Esc. The value under the bar is in
// `chosen`.
bool browseCodeList(Session& s, const CodeList& list, runtime::BrowseUserFunc userFunc,
                    std::string& chosen);

}  // namespace virivu::calls
