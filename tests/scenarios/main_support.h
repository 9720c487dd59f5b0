// A desk for the main-screen scenarios: an installation made by the kit in the
// station's directory (drive C:), the main screen's hooks bound for the test, fake
// feature procedures that only count their calls, and a scripted operator: each
// step runs when the program waits for a key and types what the operator answers.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "data/workarea_ops.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/term/headless.h"
#include "setup/installation.h"
#include "desk/hooks.h"
#include "shell/main_screen.h"
#include "desk/actions.h"
#include "shell/startup.h"
#include "desk/vars.h"
#include "shell_support.h"

namespace virivu::testing {

// Thrown by the script when its steps are done: the test ends the desk with it.
struct ScriptDone {};

class MainDesk {
 public:
  explicit MainDesk(bool demo = false) : saved_(desk::deskHooks()) {
    setup::SetupOptions o;
    o.demo = demo;
    o.pins = demo ? 40 : 5;
    o.today = st.s.clock().today();
    auto r = setup::makeInstallation(st.dir.path.string(), o);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.failure().message);
    shell::registerMainScreen();
  }
  ~MainDesk() {
    desk::deskHooks() = saved_;
    for (const std::string& n : faked_) desk::unregisterMenuProc(n);
  }
  MainDesk(const MainDesk&) = delete;
  MainDesk& operator=(const MainDesk&) = delete;

  // A feature procedure that counts its calls (and runs `also` when given).
  void fake(const std::string& name, std::function<void(runtime::Session&)> also = {}) {
    faked_.push_back(name);
    desk::registerMenuProc(name, [this, name, also](runtime::Session& s) {
      ++calls[name];
      if (also) also(s);
    });
  }
  // Log-in as the given operator with the given exclusions.
  void logIn(const std::string& user, const std::string& exclude) {
    desk::deskHooks().getPass = [user, exclude](runtime::Session& s) {
      desk::setVar(s, "THEUSER", runtime::Value::str(user));
      desk::setVar(s, "P_EXCLUDE", runtime::Value::str(exclude));
      return true;
    };
  }

  // Runs the desk; each step is called at one wait of the program. Returns the exit
  // code, or -1 when the script ended the run (ScriptDone).
  int run(std::vector<std::function<void()>> steps) {
    std::size_t next = 0;
    // Waits of the start-up (index builds, messages) pass by; the script begins with
    // the main menu.
    bool inMenu = false;
    auto menu = desk::deskHooks().mainMenu;
    auto pass = desk::deskHooks().getPass;
    // Each pass of the restart loop logs in again; its start-up waits pass by too.
    desk::deskHooks().getPass = [this, &inMenu, pass](runtime::Session& s) {
      inMenu = false;
      ++logins;
      if (pass) return pass(s);
      desk::setVar(s, "THEUSER", runtime::Value::str("System Manager"));
      desk::setVar(s, "P_EXCLUDE", runtime::Value::str(""));
      return true;
    };
    desk::deskHooks().mainMenu = [&inMenu, menu](runtime::Session& s) {
      inMenu = true;
      menu(s);
    };
    st.driver.onWait([&] {
      if (!inMenu) return;
      if (next >= steps.size()) throw ScriptDone{};
      steps[next++]();
    });
    try {
      shell::StartOptions opt;
      opt.logo = false;
      return shell::VIRIVU(st.s, {}, opt);
    } catch (const ScriptDone&) {
      return -1;
    } catch (const runtime::KeysExhausted&) {
      return -1;  // the last step typed nothing: the desk waits on
    }
  }

  // The tones sounded since the last call.
  std::vector<runtime::Tone> takeTones() {
    auto t = st.s.screen().tones();
    st.s.screen().clearTones();
    return t;
  }
  bool refusalBeep() {
    auto t = takeTones();
    return t.size() == 2 && t[0] == runtime::Tone{2323, 1} && t[1] == runtime::Tone{4242, 1};
  }
  void type(std::initializer_list<int> keys) { st.driver.type(keys); }
  std::string var(const char* name) { return desk::strVar(st.s, name); }
  double num(const char* name) { return desk::numVar(st.s, name); }

  ShellStation st;
  std::map<std::string, int> calls;
  int logins = 0;

 private:
  desk::DeskHooks saved_;
  std::vector<std::string> faked_;
};

}  // namespace virivu::testing
