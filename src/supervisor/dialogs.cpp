/*
 * Supplies the shared steps from which a supervisor option is built. An option draws its box
 * first, because optionBox clears the area, and then puts explanations, a Y/N choice or a form on
 * top. The answer decides what follows: saveSettings when confirmed, reloadSettings when
 * abandoned, both through settingsFile so that they use the same file.
 */
#include "supervisor/dialogs.h"

#include "desk/config.h"
#include "desk/line24.h"
#include "desk/screen_text.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/ui/form_reader.h"
#include "runtime/ui/menu.h"

namespace virivu::supervisor {

std::string settingsFile(Session& s) { return desk::strVar(s, "D_DBLOC") + desk::kConfigFile; }

bool saveSettings(Session& s) {
  std::string problem;
  if (desk::saveConfig(s, settingsFile(s), &problem)) return true;
  desk::LINE24(s, problem.empty() ? "The configuration could not be saved!" : problem);
  return false;
}

void reloadSettings(Session& s) { (void)desk::reportProblems(s, desk::loadConfig(s, settingsFile(s))); }

void optionBox(Session& s, int top, int bottom, std::string_view title, int left, int right) {
  runtime::Screen& sc = s.screen();
  desk::ColorScope color(s, "BLUE");
  sc.clear(top, left, bottom, right);
  sc.box(top, left, bottom, right, runtime::kFrameDouble, sc.attr());
  color.set("INVERSE");
  std::string t(title);
  int width = right - left + 1;
  // Half the spare width goes to the left: in columns 1 to 78 a 20-character title starts at 1 +
  // 58 / 2 = 30. A title too wide for the box starts at its left edge.
  int col = left + (width - static_cast<int>(t.size())) / 2;
  sc.say(top, col < left ? left : col, t);
}

void explain(Session& s, int row, const std::vector<std::string>& lines) {
  desk::ColorScope color(s, "YELLOW");
  for (const std::string& l : lines) s.screen().say(row++, 5, l);
}

int yesNo(Session& s, int row, std::string_view prompt, int colY, int colN, bool current,
          int promptCol) {
  runtime::Screen& sc = s.screen();
  desk::ColorScope color(s, "WHITE");
  sc.say(row, promptCol, prompt);
  std::vector<runtime::MenuPrompt> yn = {{row, colY, "Y", ""}, {row, colN, "N", ""}};
  // The menu counts its choices from 1, which leaves 0 free to mean Esc.
  int choice = current ? 1 : 2;
  return runtime::lightBarMenu(s, yn, choice, runtime::HotKeyCall{"PCONFIG1", 0, "X"});
}

bool readForm(Session& s, std::vector<runtime::EntryField>& fields) {
  runtime::Screen& sc = s.screen();
  desk::ColorScope color(s, "WHITE");
  desk::CursorScope cursor(s, runtime::CursorShape::Underline);
  for (runtime::EntryField& f : fields) f.display(sc, s.set());
  runtime::readModal(s, fields);
  // The key that ended the form is still the last one here; reading another key first would lose
  // the answer.
  return s.keyboard().lastKey() != runtime::key::kEsc;
}

void twoTones(Session& s) {
  desk::TTONE(s, 4323, 1);
  desk::TTONE(s, 2323, 1);
}

}  // namespace virivu::supervisor
