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
// cursorOff() hides the cursor as SET CURSOR OFF does.
// clearUpDown() removes any hot-key procedure from Up and Down (codes 5 and 24), as
// the browsers' user functions do at every rest point.
#pragma once

#include <string_view>

#include "runtime/ui/browse.h"

namespace virivu::runtime {
class Session;
}

namespace virivu::records {

void browseAllFields(runtime::Session& s, int top, int left, int bottom, int right,
                     runtime::BrowseUserFunc userFunc, bool startHere = true);

void editFrame(runtime::Session& s, std::string_view title, std::string_view titleColor,
               int lastRow = 23);

void clearUpDown(runtime::Session& s);

// Cursor off (SET CURSOR OFF): the setting and the shape on the screen.
void cursorOff(runtime::Session& s);

}  // namespace virivu::records
