/*
 * Starts desk procedures by name and links the main menu's prompts and hot keys to them. runAction
 * and hasAction reach the Actions set held by the session's desk, so a procedure must have been
 * added there before it can be run. The menu table stores names rather than functions, so a
 * missing procedure shows only when its name is looked up.
 */
#include "desk/actions.h"

#include "desk/desk.h"
#include "runtime/keys/key_codes.h"
#include "runtime/session/session.h"

namespace virivu::desk {

namespace key = runtime::key;

// Adding a name again replaces its function in place, so the later one wins.
void Actions::add(std::string_view name, Action a) { procs_[std::string(name)] = std::move(a); }

const Action* Actions::find(std::string_view name) const {
  auto it = procs_.find(name);
  // An entry holding an empty function counts as absent, since calling it would throw. The pointer
  // refers into the map and stays valid while the entry exists.
  return it == procs_.end() || !it->second ? nullptr : &it->second;
}

// False means only that nothing was run; a procedure's own outcome is not reported. The chain
// entry lasts until the procedure has returned.
bool Actions::run(Session& s, std::string_view name) const {
  auto it = procs_.find(name);
  if (it == procs_.end() || !it->second) return false;
  // A procedure reached by name is a frame of the call chain under that name.
  runtime::ProcGuard chain(s, it->first);
  it->second(s);
  return true;
}

bool runAction(Session& s, std::string_view name) { return deskOf(s).actions.run(s, name); }

bool hasAction(Session& s, std::string_view name) { return deskOf(s).actions.find(name) != nullptr; }

// F1 has no hot-key entry: it is bound to help itself, in every wait state.
const MainAction kMainActions[15] = {
    {21, 0, "Esc (Exit)", "               Exit to Dos               ", key::kEsc, 'Q', false, false,
     "F_EXIT", After::ExitDeclined},
    {21, 13, "F1 (Help)", "Help Screens, Read User Manual On Screen ", 0, '1', false, false, "MAINHELP",
     After::HeadScreen},
    {21, 25, "F2 (Edit)", "  Edit Current Open Support Call Record  ", key::kF2, '2', true, false,
     "EDITPIN", After::Nothing},
    {21, 37, "F3 (Incoming)", "   Select Incoming (New) Support Call    ", key::kF3, '3', false, true,
     "INCOMING", After::TakenCall},
    {21, 53, "F4 (Close)", "       Close Current Support Call        ", key::kF4, '4', true, false,
     "CLOSEPIN", After::CallShown},
    {21, 66, "Alt N (Notes)", "    Edit Current Support Call Notes      ", key::kAltN, 'N', true, false,
     "EDITNOTE", After::FontsHeadScreenCall},
    {22, 0, "Alt M (Menu)", "          Run External Program           ", key::kAltM, 'M', false, false,
     "SCMENU", After::FontsHeadScreenAndCall},
    {22, 15, "Alt R (Reports)", "    Reports, Lists, Labels & Routines    ", key::kAltR, 'R', false,
     false, "REPORTS", After::HeadScreenAndCall},
    {22, 33, "Alt O (Open)", "     Select From Open Support Calls      ", key::kAltO, 'O', false, false,
     "OPENPIN", After::ChosenCall},
    {22, 48, "Alt B (PIN)", "          Browse PIN Database            ", key::kAltB, 'B', false, false,
     "PINBROW", After::CallSelectsEdit},
    {22, 62, "Alt H (Past Calls)", "Browse Past (Closed) Support Call Records", key::kAltH, 'P', false,
     false, "HISTORY", After::CallSelectsEdit},
    {23, 0, "Alt E (Customer)", "       Browse Customer Database          ", key::kAltE, 'C', false,
     false, "CUSTOMER", After::HeadScreen},
    {23, 19, "Alt Z (Supervisor)", "   Supervisor Options & Configuration    ", key::kAltZ, 'Z', false,
     false, "CONFIG", After::ReopenThenCallSelectsEdit},
    {23, 40, "Alt F9 (Reindex)", "          Reindex All Databases          ", key::altF(9), 'X', false,
     false, "F_REINDEX", After::CallAgain},
    {23, 59, "Alt F10 (Memory)", "        Display Available Memory         ", key::altF(10), '6', false,
     false, "SHOMUM", After::Nothing},
};

int promptOfKey(int k) {
  // The F1 row has hot key 0, so without this test a key of 0 would match it and select prompt 2.
  if (k == 0) return 0;
  // Array positions count from 0 and prompts from 1: F2 sits at position 2 and gives prompt 3. If
  // two rows shared a hot key, the earlier one would win.
  for (int i = 0; i < 15; ++i)
    if (kMainActions[i].hotKey == k) return i + 1;
  return 0;
}

}  // namespace virivu::desk
