// The fixed key summaries that help shows first when F1 was pressed in a table
// browse, the text editor or a pick list.
#include <string>

#include "desk/screen_text.h"
#include "desk/window.h"
#include "runtime/screen/screen.h"
#include "shell/help.h"

namespace virivu::shell {
using namespace desk;

using namespace runtime;

namespace {

// Writes one text per row from `row` downward, all at the same column, and does no length check of
// its own. The frame that drawHelpFrame draws leaves rows 2 to 22 and columns 1 to 78 free, so a
// text at column 5 may have at most 74 characters before it overwrites the right border.
void lines(Session& s, int row, int col, std::initializer_list<const char*> text) {
  for (const char* t : text) s.screen().say(row++, col, t);
}

// Redraws one word of a summary line in another colour.
void redraw(Session& s, int row, int col, const char* word, const char* color) {
  // The scope gives the previous colour back on return, so a highlighted word does not change the
  // colour of what the caller writes next; useColor, in contrast, stays in force.
  ColorScope scope(s, color);
  s.screen().say(row, col, word);
}

// Writes into the frame that drawHelpFrame has just cleared and clears nothing itself. The colours
// are named variables filled by COLORSET, so they follow the chosen set.
void browseSummary(Session& s) {
  useColor(s, "CYAN");
  s.screen().say(3, 3, "- Special keys for 'moving around' the BROWSE screen are:");
  useColor(s, "YELLOW");
  lines(s, 5, 5,
        {"Left Arrow Key      - Move to next field to your left",
         "Right Arrow Key     - Move to next field to your right",
         "Ctrl Home           - Go to the leftmost field",
         "Ctrl End            - Go to the rightmost field (on the end of the record)",
         "Up Arrow            - Move highlight to the previous record",
         "Down Arrow          - Move highlight to the next record",
         "PgUp                - Page up a full screen of records",
         "PgDn                - Page down a full screen of records",
         "Ctrl PgUp           - Go to the beginning of the file",
         "Ctrl PgDn           - Go to the end or last record of the file",
         "Ctrl N              - Add a record (where applicable)",
         "Ctrl U              - Delete a record (where applicable)",
         "F5,F6,F7            - To seek/find a record based upon the active index",
         "Esc                 - Exit the current operation"});
  // The row follows from the list above: fourteen texts starting at row 5 end at row 18, which is
  // Esc. A text added or removed there moves this row too.
  redraw(s, 18, 5, "Esc", "WHITE");
  useColor(s, "MAGENTA");
  s.screen().say(20, 5, "Remember that there are many more fields to the right of the screen.");
  s.screen().say(21, 5, "Press the right arrow key to view them...");
}

void editorSummary(Session& s) {
  useColor(s, "YELLOW");
  s.screen().say(3, 3, "- Special keys for 'moving around' the EDITOR screen are:");
  lines(s, 5, 5,
        {"Left Arrow Key      - Move to your left", "Right Arrow Key     - Move to your right",
         "Ctrl Home           - Go to the top, leftmost corner of window",
         "Ctrl End            - Go to the bottom, rightmost corner of window",
         "Up Arrow            - Move up one line", "Down Arrow          - Move down one line",
         "PgUp                - Page up a full screen", "PgDn                - Page down a full screen",
         "Ctrl PgUp           - Go to the beginning of the file",
         "Ctrl PgDn           - Go to the end of the file",
         "Ctrl W              - SAVE Changes and Exit", "Esc                 - ABORT Changes and Exit",
         "F2                  - Import another text file into your document"});
  // Ctrl W is the eleventh text of the list, so its row is 5 + 10 = 15; Esc and F2 take the next
  // two.
  redraw(s, 15, 5, "Ctrl W", "WBLINK");
  redraw(s, 16, 5, "Esc", "WHITE");
  redraw(s, 17, 5, "F2", "WHITE");
  useColor(s, "MAGENTA");
  s.screen().say(19, 5, "The margin may exceed the boundaries on the right side of the screen, but");
  s.screen().say(20, 5, "the text is easily accessed using the special keys above...");
}

void pickSummary(Session& s) {
  useColor(s, "YELLOW");
  s.screen().say(6, 3, "- Special keys for 'moving around' the Option Box are:");
  lines(s, 8, 5,
        {"Up Arrow            - Move up one option", "Down Arrow          - Move down one option",
         "PgUp                - Page up multiple records",
         "PgDn                - Page down multiple records", "Esc                 - ABORT and Exit"});
  useColor(s, "MAGENTA");
  s.screen().say(15, 5, "After highlighting the option you desire, press Enter...");
  // Column 53 is the sentence's start at 5 plus the 48 characters before "Enter"; rewording the
  // sentence shifts it.
  redraw(s, 15, 53, "Enter", "WHITE");
}

}  // namespace

// The result steers drawHelpFrame: on true it shows the key prompt and waits, so the summary can
// be read before the note's frame covers it; on false it goes on without a pause.
bool helpKeySummary(Session& s, std::string_view prog) {
  // Matches the name anywhere in prog, in capitals only; the first match wins.
  if (prog.find("DBEDIT") != std::string_view::npos) browseSummary(s);
  else if (prog.find("MEMOEDIT") != std::string_view::npos) editorSummary(s);
  else if (prog.find("ACHOICE") != std::string_view::npos) pickSummary(s);
  else return false;
  return true;
}

}  // namespace virivu::shell
