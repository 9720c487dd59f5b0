// The desk's table browser over the selected work area, and the frame of the
// full-screen record edits that the browsers open.
//
// browseAllFields() shows every field of the selected area's table as a column, in
// file order, headed by the field name (a column is as wide as the wider of its
// name and its value), with the shared separators ─╥─ and ' ║ ', and runs the
// browser with the screen's user function until it answers 0. A table that cannot
// be moved ends the browse with its failure kept for the error handler.
//
// editFrame() draws what every full-screen edit of a browser draws before it hands
// the record to FEMPEDIT: in BLUE rows 1..lastRow cleared with a single-line box, in
// GREEN row 24 " Press   Esc  to Abort,  PgUp/PgDn  to Save and Exit" with "Esc" and
// "PgUp/PgDn" in YELLOW, the title centred on row 1 in its colour, then WHITE.
//
// browseFrame() draws the frame every record browser of the desk shares: its key lines
// on rows 21-23 in INVERSE1 (an empty text leaves the row blank), in BLUE the panel at
// rows 0-9 with a double box and the browse rows 10-20 cleared, the title at row 0,
// column 5 in INVERSE2, and the panel's labels in GREEN, each at (row, 3).
//
// cursorOff() hides the cursor as SET CURSOR OFF does.
// clearUpDown() removes any hot-key procedure from Up and Down (codes 5 and 24), as
// the browsers' user functions do at every rest point.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ui/browse.h"

namespace virivu::runtime {
class Session;
}

namespace virivu::records {

void browseAllFields(runtime::Session& s, int top, int left, int bottom, int right,
                     runtime::BrowseUserFunc userFunc, bool startHere = true);

// The browser `b` (its place, columns, user function set by the caller) over the
// selected area, a cell for each field named in turn (a name the table lacks shows
// blank), moving the area in its order, filter and deleted setting. A move of the
// table that fails ends the browse and goes to the error handler.
void browseFields(runtime::Session& s, runtime::Browse& b, const std::vector<std::string>& names);
// The same with the columns made from the names: each headed by its name, as wide as
// the wider of the name and the field (dates 8, memos 6; a name the table does not
// have gets 10).
void browseFields(runtime::Session& s, int top, int left, int bottom, int right,
                  const std::vector<std::string>& fields, runtime::BrowseUserFunc userFunc);

// The browser over one field of the selected area's table, in a column `width` wide
// at rows top..bottom, columns left..right, from the record the area stands on (the
// pick lists: a table that cannot be moved just ends the list).
void browseField(runtime::Session& s, int top, int left, int bottom, int right, const std::string& field,
                 int width, runtime::BrowseUserFunc userFunc);

void editFrame(runtime::Session& s, std::string_view title, std::string_view titleColor,
               int lastRow = 23);

void clearUpDown(runtime::Session& s);

struct PanelLabel {
  int row;
  const char* text;
};
void browseFrame(runtime::Session& s, const char* keys21, const char* keys22, const char* keys23,
                 const char* title, std::initializer_list<PanelLabel> labels);

// Cursor off (SET CURSOR OFF): the setting and the shape on the screen.
void cursorOff(runtime::Session& s);

}  // namespace virivu::records
