// The pieces every supervisor option is made of: the settings saved or read back,
// the option's box, a Y/N choice and a one-screen entry form.
//
// Settings are the D_ variables, saved together to D_DBLOC + "VIRIVU.cfg" as soon
// as an option is confirmed and read back from that file when one is abandoned
// with Esc, so an abandoned option leaves no trace.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ui/entry_field.h"

namespace virivu::runtime {
class Session;
}

namespace virivu::supervisor {

using runtime::Session;

// D_DBLOC + "VIRIVU.cfg".
std::string settingsFile(Session& s);
// Saves every D_ variable; a file that cannot be written is said on row 24.
bool saveSettings(Session& s);
// Reads the settings back from the file (an abandoned option).
void reloadSettings(Session& s);

// The option's box: in BLUE a double-lined box across columns 1 to 78 (or as given),
// the title centred on its top row in INVERSE; the area is cleared inside.
void optionBox(Session& s, int top, int bottom, std::string_view title, int left = 1, int right = 78);
// Lines in YELLOW from a row, at column 5.
void explain(Session& s, int row, const std::vector<std::string>& lines);

// A Y/N choice with the prompt in WHITE at (row, promptCol) and the two choices at the given
// columns, starting on the current value. Answers 1 (Y), 2 (N) or 0 (Esc).
int yesNo(Session& s, int row, std::string_view prompt, int colY, int colN, bool current,
          int promptCol = 5);

// Reads the fields with the cursor on; false when the form ended with Esc.
bool readForm(Session& s, std::vector<runtime::EntryField>& fields);

// The two refusal tones of the supervisor options (4323 Hz, then 2323 Hz).
void twoTones(Session& s);

}  // namespace virivu::supervisor
