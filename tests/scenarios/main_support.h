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
#include "desk/desk.h"
#include "desk/vars.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/term/headless.h"
#include "setup/installation.h"
#include "shell/main_screen.h"
#include "shell/startup.h"
#include "supervisor/supervisor_actions.h"
#include "support/station.h"

namespace virivu::testing {

// Thrown by the script when its steps are done: the test ends the desk with it.
struct ScriptDone {};

class MainDesk {
 public:
  explicit MainDesk(bool demo = false) {
    st.desk();
    makeInstallation(st.dir.path.string(), demo, demo ? 40 : 5, st.s.clock().today());
    shell::registerMainScreen(st.desk());
  }
  MainDesk(const MainDesk&) = delete;
  MainDesk& operator=(const MainDesk&) = delete;

  // A feature procedure that counts its calls (and runs `also` when given).
  void fake(const std::string& name, const std::function<void(runtime::Session&)>& also = {}) {
    st.desk().actions.add(name, [this, name, also](runtime::Session& s) {
      ++calls[name];
      if (also) also(s);
    });
  }
  // The desk's own log-in (GETPASS) and supervisor options in place of the fake
  // log-in; with `scriptLogIn` the steps begin at the log-in's waits (the password
  // box), not only at the main menu's.
  void withSupervisor(bool scriptLogIn = false) {
    supervisor::addActions(st.desk());
    scriptLogIn_ = scriptLogIn;
  }
  // Log-in as the given operator with the given exclusions.
  void logIn(const std::string& user, const std::string& exclude) {
    st.desk().hooks.getPass = [user, exclude](runtime::Session& s) {
      desk::setVar(s, "THEUSER", runtime::Value::str(user));
      desk::setVar(s, "P_EXCLUDE", runtime::Value::str(exclude));
      return true;
    };
  }

  // Runs the desk; each step is called at one wait of the program. Returns the exit
  // code, or -1 when the script ended the run (ScriptDone). A desk that ends before
  // every step ran fails the test.
  int run(const std::vector<std::function<void()>>& steps) {
    std::size_t ran = 0;
    int code = runSteps(steps, ran);
    EXPECT_EQ(ran, steps.size()) << "the desk ended after " << ran << " of " << steps.size()
                                 << " scripted steps";
    return code;
  }

 private:
  int runSteps(const std::vector<std::function<void()>>& steps, std::size_t& next) {
    // Waits of the start-up (index builds, messages) pass by; the script begins with
    // the main menu.
    bool inMenu = false;
    bool inLogIn = false;
    auto menu = st.desk().hooks.mainMenu;
    auto pass = st.desk().hooks.getPass;
    // The hooks as they were, and no step left behind that names this run's locals.
    struct Restore {
      desk::DeskHooks& h;
      desk::DeskHooks saved;
      Station& st;
      ~Restore() {
        h = saved;
        st.onWait({});
      }
    } restore{st.desk().hooks, st.desk().hooks, st};
    // Each pass of the restart loop logs in again; its start-up waits pass by too.
    st.desk().hooks.getPass = [this, &inMenu, &inLogIn, pass](runtime::Session& s) {
      inMenu = false;
      ++logins;
      if (pass) {
        inLogIn = scriptLogIn_;
        bool in = pass(s);
        inLogIn = false;
        return in;
      }
      desk::setVar(s, "THEUSER", runtime::Value::str("System Manager"));
      desk::setVar(s, "P_EXCLUDE", runtime::Value::str(""));
      return true;
    };
    st.desk().hooks.mainMenu = [&inMenu, menu](runtime::Session& s) {
      inMenu = true;
      menu(s);
    };
    st.onWait([&] {
      if (!inMenu && !inLogIn) return;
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

 public:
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
  // The desk this station runs, for a test that adds real features to it.
  desk::Desk& theDesk() { return st.desk(); }
  std::string var(const char* name) { return desk::strVar(st.s, name); }
  double num(const char* name) { return desk::numVar(st.s, name); }

  Station st;
  std::map<std::string, int> calls;
  int logins = 0;

 private:
  bool scriptLogIn_ = false;
};

}  // namespace virivu::testing
