// The call notes: the full-screen editor of a record's NOTES memo in its uses, the
// current call (EDITNOTE, header HEAD2), an open call of the open-calls list (ENOTE3,
// HEAD4), a closed call of the history (ENOTE2, HEAD3) and a PIN holder's standing
// note (ENOTE5, HEAD5A over PINMEMO).
//
// The screen switches to the notes screen size (D_SMODE: 25, 43 or 50 rows) for the
// edit; when the display has fewer rows the layout follows the rows it has. The
// editor runs from row 10 to three rows above the bottom, the key legend on the next
// row and the position (FILEUDF2) on the last. Esc keeps the text (F_ESC pushes
// Ctrl-W), F2 merges a text file at the cursor (FIMPORT). The record is written only
// when the text changed, under its lock. Afterwards the screen is back at 25 rows
// and clear; the caller redraws its own screen.
#pragma once

#include <string>
#include <string_view>

namespace virivu::runtime {
class Session;
}

namespace virivu::calls {

void EDITNOTE(runtime::Session& s);
void ENOTE2(runtime::Session& s);
void ENOTE3(runtime::Session& s);
// False when the PIN note table cannot be used.
bool ENOTE5(runtime::Session& s);

// The editor's rows for a screen of `rows` lines: first and last editor row, the key
// legend row and the position row.
struct NoteLayout {
  int top, bottom, legend, position;
};
NoteLayout noteLayout(int rows);

// Merges a text file at the cursor of the running editor (F2 in the notes, and by name
// in the database tools' memo and text editors): asks for the name in a box over rows
// 12 to 15 and pushes the file's text as typed keys; the editor's F2 and Esc bindings
// are as they were afterwards.
void FIMPORT(runtime::Session& s);

// The text FIMPORT feeds to the editor for a file's bytes: line ends become Enter,
// other control bytes but tab are dropped.
std::string importKeys(std::string_view text);

}  // namespace virivu::calls
