// The action table: the desk's procedures by name, and the main menu's prompts.
//
// The desk's procedures call each other by name (EDITPIN, INCOMING, DISPPIN, ...).
// Each feature folder adds its procedures to the station's desk (desk/desk.h) once,
// when the program builds the desk; a caller reaches one through runAction(), so no
// feature names another feature's code. A name with nothing behind it is not part
// of this build: runAction() answers false and the main menu gives the refusal beep.
//
// kMainActions holds one record per main-menu prompt, in prompt order: where it is
// drawn, its label and message, the hot key that selects it, the P_EXCLUDE letter that
// hides and refuses it, what it needs (a current call, the drop directory), the
// procedure it runs and what the main screen does after it.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace virivu::runtime {
class Session;
}

namespace virivu::desk {

using runtime::Session;
using Action = std::function<void(Session&)>;

// A set of procedures by name. Filled while the desk is built; read afterwards.
class Actions {
 public:
  // Adds (or replaces) the procedure under its desk name.
  void add(std::string_view name, Action a);
  // The procedure; null when the name has none.
  const Action* find(std::string_view name) const;
  // Runs it; false when it is not there.
  bool run(Session& s, std::string_view name) const;

 private:
  std::map<std::string, Action, std::less<>> procs_;
};

// Runs the station's procedure of that name (desk/desk.h); false when there is none.
bool runAction(Session& s, std::string_view name);
// True when the station's desk has a procedure of that name.
bool hasAction(Session& s, std::string_view name);

// What the main screen does once a prompt's procedure has returned.
enum class After {
  Nothing,
  HeadScreen,                 // the header screen back
  HeadScreenAndCall,          // the header back, the current call shown when there is one
  FontsHeadScreenAndCall,     // the font reset, then as HeadScreenAndCall
  FontsHeadScreenCall,        // the font reset, the header back, the call shown (needs one)
  TakenCall,                  // INCOMING: an Enter into the editor unless it ended on Esc
  ChosenCall,                 // OPENPIN: the chosen call becomes current unless Esc
  CallShown,                  // the current call shown when there is one
  CallSelectsEdit,            // the header back; with a call, it is shown and F2 selected
  ReopenThenCallSelectsEdit,  // the tables opened again first
  CallAgain,                  // with a call, it is shown and F2 selected
  ExitDeclined,               // F_EXIT returned: the operator stays
};

struct MainAction {
  int row, col;
  const char* label;
  const char* message;
  int hotKey;         // the key that selects the prompt from the menu (0: none)
  char exclusion;     // the P_EXCLUDE character that hides and refuses it
  bool needsCall;     // refused while there is no current call (D_PIN blank)
  bool needsDropDir;  // refused while there is no drop directory (D_LOGLOC blank)
  const char* proc;   // the procedure it runs, by desk name
  After after;
};

// The 15 prompts, in prompt order (prompt n is kMainActions[n - 1]).
extern const MainAction kMainActions[15];

// STUFKEY's table: the prompt a hot key selects (1-15), 0 for any other key.
int promptOfKey(int key);

}  // namespace virivu::desk
