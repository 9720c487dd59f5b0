// Log-in at start-up: passwords off, the network name, the password box, the older
// stored forms replaced, the user table missing, and the operator's exclusions on
// the main screen.
#include <gtest/gtest.h>

#include "data/password_hash.h"
#include "runtime/keys/key_codes.h"
#include "runtime/session/station_identity.h"
#include "supervisor/login.h"
#include "supervisor_support.h"

using namespace virivu;
using namespace virivu::runtime;
using virivu::testing::MainDesk;
using virivu::testing::UserRow;
namespace vt = virivu::testing;

namespace {

void passwordsOn(MainDesk& d) { vt::setConfig(d, {{"D_PASSWORD", Value::logical(true)}}); }

bool passwordBoxUp(MainDesk& d) { return d.st.at(14, 5, 16) == "Enter Password: "; }

// Ends the desk from the main menu.
std::vector<std::function<void()>> quitSteps(MainDesk& d) {
  return {[&d] { d.type({key::kEsc}); }, [&d] { d.type({'Y'}); }};
}

}  // namespace

TEST(SupervisorLogIn, WithPasswordsOffTheSystemManagerHasEveryOption) {
  MainDesk d;
  d.withSupervisor(true);
  std::string menu;
  std::vector<std::function<void()>> steps = {[&] {
    EXPECT_FALSE(passwordBoxUp(d));
    menu = d.st.row(21) + d.st.row(22) + d.st.row(23);
    d.type({key::kEsc});
  }};
  steps.push_back([&] { d.type({'Y'}); });
  EXPECT_EQ(d.run(steps), 0);
  EXPECT_EQ(d.var("THEUSER"), "System Manager");
  EXPECT_EQ(d.var("P_EXCLUDE"), "");
  EXPECT_NE(menu.find("Alt Z (Supervisor)"), std::string::npos);
}

// The password box: what is typed is never shown, a wrong or empty entry keeps it
// open (and empty), blanks around the password do not count, an inactive or deleted
// user's password is refused, and of two users with one password the first is in.
TEST(SupervisorLogIn, ThePasswordAloneChoosesTheUser) {
  struct Case {
    const char* what;
    std::vector<std::string> tries;  // each typed and ended with Enter; "ESC": Esc
    const char* user;                // "" when the program ends without a log-in
  };
  const Case cases[] = {
      {"blanks around it", {"  alpha"}, "ANN ACTIVE"},
      {"wrong, then right", {"alphax", "alpha"}, "ANN ACTIVE"},
      {"empty, then right", {"", "alpha"}, "ANN ACTIVE"},
      {"inactive user's", {"beta", "ESC"}, ""},
      {"deleted user's", {"delta", "ESC"}, ""},
      {"shared by two", {"gamma"}, "DUP ONE"},
      {"abandoned at once", {"ESC"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MainDesk d;
    d.withSupervisor(true);
    passwordsOn(d);
    vt::setUsers(d, {{"ANN ACTIVE", data::hashPassword("alpha"), "", "ZB"},
                     {"OLD INACTIVE", data::hashPassword("beta"), "", "", false},
                     {"GONE DELETED", data::hashPassword("delta"), "", "", true, true},
                     {"DUP ONE", data::hashPassword("gamma"), "", "R"},
                     {"DUP TWO", data::hashPassword("gamma"), "", ""}});
    std::vector<std::function<void()>> steps;
    for (std::size_t i = 0; i < c.tries.size(); ++i) {
      std::string t = c.tries[i];
      steps.push_back([&d, t, i] {
        ASSERT_TRUE(passwordBoxUp(d)) << "try " << i;
        // Nothing typed before shows: the entry is blank again.
        EXPECT_EQ(d.st.at(14, 21, 7), std::string(7, ' '));
        if (t == "ESC") {
          d.type({key::kEsc});
          return;
        }
        d.st.driver.typeText(t);
        d.type({key::kEnter});
      });
    }
    bool in = std::string(c.user) != "";
    if (in) {
      steps.push_back([&] {
        EXPECT_FALSE(passwordBoxUp(d));  // the box is gone from the main screen
        EXPECT_EQ(d.st.at(8, 7, 10), "ANN ACTIVE" == std::string(c.user) ? "ANN ACTIVE" : "DUP ONE   ");
        d.type({key::kEsc});
      });
      steps.push_back([&d] { d.type({'Y'}); });
    }
    EXPECT_EQ(d.run(steps), 0);
    if (in) {
      EXPECT_EQ(d.var("THEUSER"), c.user);
      EXPECT_EQ(d.var("P_EXCLUDE"), std::string(c.user) == "DUP ONE" ? "R" : "ZB");
    } else {
      EXPECT_EQ(d.var("P_EXCLUDE"), supervisor::kExcludeAll);
    }
  }
}

// A typed password on the screen: while it is typed, no character of it is drawn.
TEST(SupervisorLogIn, TypedCharactersAreNeverDrawn) {
  MainDesk d;
  d.withSupervisor(true);
  passwordsOn(d);
  vt::setUsers(d, {{"ANN ACTIVE", data::hashPassword("alpha"), "", ""}});
  std::string row14;
  auto steps = quitSteps(d);
  steps.insert(steps.begin(), {[&] { d.st.driver.typeText("alp"); },
                               [&] {
                                 row14 = d.st.row(14);
                                 EXPECT_EQ(d.st.s.screen().col(), 24);  // the cursor moved on
                                 d.st.driver.typeText("ha");
                                 d.type({key::kEnter});
                               }});
  EXPECT_EQ(d.run(steps), 0);
  EXPECT_EQ(row14.find("alp"), std::string::npos) << row14;
  EXPECT_NE(row14.find("Enter Password: "), std::string::npos);
  EXPECT_EQ(d.var("THEUSER"), "ANN ACTIVE");
}

// The network name (the operating-system account) logs an active user in without the
// box; an inactive or deleted user of that name does not, nor does a name in lower
// case (LOGIN is compared as stored).
TEST(SupervisorLogIn, TheNetworkNameLogsInAnActiveUserWithoutTheBox) {
  std::string net = supervisor::networkName();
  ASSERT_FALSE(net.empty());
  std::string lower = net;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  struct Case {
    const char* what;
    UserRow user;
    bool box;
  };
  const Case cases[] = {
      {"active", {"NET USER", data::kNoPassword, net, "B"}, false},
      {"inactive", {"NET USER", data::kNoPassword, net, "B", false}, true},
      {"deleted", {"NET USER", data::kNoPassword, net, "B", true, true}, true},
      {"lower case", {"NET USER", data::kNoPassword, lower, "B"}, lower != net},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MainDesk d;
    d.withSupervisor(true);
    passwordsOn(d);
    vt::setUsers(d, {{"SOMEONE ELSE", data::kNoPassword, "NOT" + net, ""}, c.user});
    bool sawBox = false;
    std::vector<std::function<void()>> steps = {[&] {
      sawBox = passwordBoxUp(d);
      d.type({key::kEsc});
    }};
    if (!c.box) steps.push_back([&] { d.type({'Y'}); });
    EXPECT_EQ(d.run(steps), 0);
    EXPECT_EQ(sawBox, c.box);
    if (!c.box) {
      EXPECT_EQ(d.var("THEUSER"), "NET USER");
      EXPECT_EQ(d.var("P_EXCLUDE"), "B");
    }
  }
}

// A browser station runs under the server's account, which names nobody at the
// browser: the user registered under that account still gets the password box.
TEST(SupervisorLogIn, ABrowserStationHasNoNetworkNameAndAsksForThePassword) {
  std::string net = supervisor::networkName();
  ASSERT_FALSE(net.empty());
  runtime::setAccountNamesOperator(false);
  EXPECT_EQ(supervisor::networkName(), "");
  MainDesk d;
  d.withSupervisor(true);
  passwordsOn(d);
  vt::setUsers(d, {{"NET USER", data::kNoPassword, net, "B"}});
  bool sawBox = false;
  EXPECT_EQ(d.run({[&] {
    sawBox = passwordBoxUp(d);
    d.type({key::kEsc});
  }}),
            0);
  runtime::setAccountNamesOperator(true);
  EXPECT_TRUE(sawBox);
  EXPECT_EQ(supervisor::networkName(), net);
}

// A log-in marks the user logged in with the date and time; quitting marks the user
// logged out again.
TEST(SupervisorLogIn, LogInAndQuitMarkTheUser) {
  MainDesk d;
  d.withSupervisor(true);
  passwordsOn(d);
  vt::setUsers(d, {{"ANN ACTIVE", data::hashPassword("alpha"), "", ""}});
  Value statusIn, sdate, stime;
  std::vector<std::function<void()>> steps = {[&] {
                                                d.st.driver.typeText("alpha");
                                                d.type({key::kEnter});
                                              },
                                              [&] {
                                                statusIn = vt::userField(d, 1, "STATUS");
                                                sdate = vt::userField(d, 1, "SDATE");
                                                stime = vt::userField(d, 1, "STIME");
                                                d.type({key::kEsc});
                                              },
                                              [&] { d.type({'Y'}); }};
  EXPECT_EQ(d.run(steps), 0);
  EXPECT_TRUE(statusIn.asLogical());
  EXPECT_EQ(sdate.asDate(), d.st.s.clock().today());
  EXPECT_EQ(stime.asStr().substr(0, 2), "23");
  EXPECT_FALSE(vt::userField(d, 1, "STATUS").asLogical());
}

// A password stored in one of the older forms lets its user in once and is replaced
// by a hash at once: afterwards the file holds neither the password nor its scramble.
TEST(SupervisorLogIn, AnOlderStoredFormIsReplacedByAHashAtTheFirstLogIn) {
  struct Case {
    const char* what;
    std::string stored;
  };
  const Case cases[] = {
      {"scramble", data::IN_CRYPT("oldpw")},
      {"kit's PBKDF2", data::pbkdf2Text("oldpw", "0123456789abcdef", 1000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MainDesk d;
    d.withSupervisor(true);
    passwordsOn(d);
    vt::setUsers(d, {{"OTHER", data::IN_CRYPT("other"), "", ""}, {"LEGACY", c.stored, "", ""}});
    auto steps = quitSteps(d);
    steps.insert(steps.begin(), [&] {
      d.st.driver.typeText("oldpw");
      d.type({key::kEnter});
    });
    EXPECT_EQ(d.run(steps), 0);
    EXPECT_EQ(d.var("THEUSER"), "LEGACY");
    std::string now = vt::userField(d, 2, "PASSWORD").asStr();
    EXPECT_EQ(data::passwordForm(now), data::PasswordForm::Argon2id);
    EXPECT_TRUE(data::checkPassword("oldpw", now).matches);
    std::string bytes = d.st.dir.read("CALLOG.CFG");
    EXPECT_EQ(bytes.find("oldpw"), std::string::npos);
    EXPECT_EQ(bytes.find(c.stored), std::string::npos);
    // Only the user who logged in is rewritten.
    EXPECT_EQ(vt::userField(d, 1, "PASSWORD").asStr().substr(0, 5), data::IN_CRYPT("other"));
  }
}

TEST(SupervisorLogIn, WithoutTheUserTableTheProgramEnds) {
  MainDesk d;
  d.withSupervisor(true);
  passwordsOn(d);
  ASSERT_TRUE(virivu::testing::fs::remove(d.st.dir.path / "CALLOG.CFG"));
  // No step: a desk that reached the main menu would end the script (-1).
  EXPECT_EQ(d.run({}), 0);
  EXPECT_EQ(d.var("P_EXCLUDE"), supervisor::kExcludeAll);
}

// The logged-in operator's exclusions hide and refuse the options on the main screen.
TEST(SupervisorLogIn, TheUsersExclusionsHideAndRefuseOptions) {
  MainDesk d;
  d.withSupervisor(true);
  passwordsOn(d);
  vt::setUsers(d, {{"PAT OPERATOR", data::hashPassword("pat"), "", "ZB"}});
  d.fake("PINBROW");
  std::vector<std::function<void()>> steps = {
      [&] {
        d.st.driver.typeText("pat");
        d.type({key::kEnter});
      },
      [&] {
        EXPECT_EQ(d.st.at(23, 19, 18), std::string(18, ' '));  // "Alt Z (Supervisor)"
        EXPECT_EQ(d.st.at(22, 48, 11), std::string(11, ' '));  // "Alt B (PIN)"
        EXPECT_EQ(d.st.at(23, 0, 16), "Alt E (Customer)");
        d.takeTones();
        d.type({key::kAltZ});
      },
      [&] {
        EXPECT_TRUE(d.refusalBeep());
        EXPECT_NE(d.st.at(23, 19, 18), "   SUPERVISOR OPTI");
        d.type({key::kAltB});
      },
      [&] {
        EXPECT_TRUE(d.refusalBeep());
        d.type({key::kEsc});
      },
      [&] { d.type({'Y'}); }};
  EXPECT_EQ(d.run(steps), 0);
  EXPECT_TRUE(d.calls.empty());
}
