#include "supervisor/login.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "data/areas.h"
#include "data/catalogue.h"
#include "data/locks.h"
#include "data/places.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "desk/line24.h"
#include "desk/screen_text.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "runtime/clock/clock.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/session/login_attempts.h"
#include "runtime/session/station_identity.h"
#include "runtime/ui/entry_field.h"
#include "runtime/ui/form_reader.h"
#include "syslib/machine.h"

namespace virivu::supervisor {

using runtime::Session;
using runtime::Value;

namespace {

// A field that is missing or of another type reads as empty text, so callers need no test of their
// own.
std::string textField(Session& s, std::string_view name) {
  auto v = data::fieldValue(s, name);
  return v && v->isStr() ? v->asStr() : std::string();
}

// A missing field counts as false, so a record without a usable ACTIVE value cannot log in.
bool logicalField(Session& s, std::string_view name) {
  auto v = data::fieldValue(s, name);
  return v && v->isLogical() && v->asLogical();
}

// Active and not marked deleted: a user who may log in.
bool mayLogIn(Session& s) { return !data::deleted(s) && logicalField(s, "ACTIVE"); }

// Stands the area on the first user who may log in with that network name.
bool findByLogin(Session& s, const std::string& name) {
  for (data::goTop(s); !data::eof(s);) {
    if (mayLogIn(s) && desk::trimmed(textField(s, "LOGIN")) == name) return true;
    if (!data::skip(s)) break;
  }
  return false;
}

// Marks the current user logged in (and stores the new hash when there is one). The
// user is logged in even when the record stays unwritten (the error handler showed
// why): the mark is what the user list shows, not a key to the desk.
void logInHere(Session& s, const std::string& newHash) {
  desk::setVar(s, "THEUSER", Value::str(desk::trimmed(textField(s, "NAME")).substr(0, 30)));
  desk::setVar(s, "P_EXCLUDE", Value::str(desk::trimmed(textField(s, "EXCLUDE"))));
  data::RecordLock lock(s);
  if (!lock.held()) return;
  data::putField(s, "STATUS", Value::logical(true));
  data::putField(s, "SDATE", Value::date(s.clock().today()));
  data::putField(s, "STIME", Value::str(s.clock().time()));
  if (!newHash.empty()) data::putField(s, "PASSWORD", Value::str(newHash));
}

// A log-in over the network waits its turn: after a few wrong passwords from its peer
// each further attempt waits longer (runtime/session/login_attempts.h). Keys typed
// meanwhile are dropped, so guesses cannot queue up behind the wait.
void awaitTurn(Session& s, const runtime::NetworkPeer& peer) {
  using Clock = std::chrono::steady_clock;
  for (;;) {
    auto wait = peer.attempts->begin(peer.address, runtime::LoginAttempts::now());
    if (wait.count() <= 0) break;
    long secs = static_cast<long>((wait.count() + 999) / 1000);
    desk::say24(s, "Too many wrong passwords: the password is checked in " + std::to_string(secs) +
                       (secs == 1 ? " second." : " seconds."));
    auto until = Clock::now() + wait;
    while (Clock::now() < until) {
      double left = std::chrono::duration<double>(until - Clock::now()).count();
      (void)s.keyboard().wait(std::max(left, 0.01));
    }
  }
  desk::clearRow24(s);
}

// The password was checked: the peer's count follows, and a wrong one is logged on the
// server's error output with the time and the peer.
void noteAttempt(const runtime::NetworkPeer& peer, bool right) {
  if (right) {
    peer.attempts->succeeded(peer.address);
    return;
  }
  auto now = runtime::LoginAttempts::now();
  int failures = peer.attempts->failed(peer.address, now);
  std::string line = runtime::failureLogLine("a browser station", peer.address, failures, now) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

bool refuse(Session& s) {
  desk::setVar(s, "P_EXCLUDE", Value::str(kExcludeAll));
  data::selectArea(s, data::kAreaPin);
  return false;
}

}  // namespace

std::string networkName() {
  if (!runtime::accountNamesOperator()) return "";  // a browser station
  return runtime::upper(syslib::accountName());
}

std::string userTable(Session& s) {
  const data::TableSpec* t = data::findTable("CALLOG");
  return data::prefixOf(s, t->place) + t->fileName();
}

bool F_GETPAS(Session& s, std::string_view password, data::PasswordCheck* check) {
  if (!data::areaUsed(s)) return false;
  for (data::goTop(s); !data::eof(s);) {
    if (mayLogIn(s)) {
      data::PasswordCheck c = data::checkPassword(password, textField(s, "PASSWORD"));
      if (c.matches) {
        if (check) *check = c;
        return true;
      }
    }
    if (!data::skip(s)) break;
  }
  return false;
}

bool GETPASS(Session& s) {
  if (!desk::logVar(s, "D_PASSWORD")) {
    desk::setVar(s, "THEUSER", Value::str("System Manager"));
    desk::setVar(s, "P_EXCLUDE", Value::str(""));
    return true;
  }
  data::selectArea(s, data::kAreaLookup);
  if (!data::USE_NET(s, userTable(s), false, 6)) return refuse(s);

  std::string name = networkName();
  bool found = !name.empty() && findByLogin(s, name);
  data::PasswordCheck check;
  std::string newHash;  // the password hashed anew when it was stored in an older form
  if (!found) {
    runtime::Screen& sc = s.screen();
    desk::Window box(s, 12, 0, 16, 79);
    box.color("BLUE");
    sc.box(12, 0, 16, 79, runtime::kFrameSingle, sc.attr());
    sc.box(13, 1, 15, 78, runtime::kFrameSingle, sc.attr());
    box.color("WHITE");
    sc.say(14, 5, "Enter Password: ");
    Value typed = Value::str(std::string(7, ' '));
    std::vector<runtime::EntryField> form{
        runtime::EntryField::over("PASSWORD", 14, 21, typed, "XXXXXXX")};
    form[0].hidden = true;
    auto peer = runtime::networkPeer();
    form[0].valid = [&](runtime::EntryField&) {
      if (!desk::trimmed(typed.asStr()).empty()) {
        if (peer && peer->attempts) awaitTurn(s, *peer);
        bool right = F_GETPAS(s, typed.asStr(), &check);
        if (peer && peer->attempts) noteAttempt(*peer, right);
        if (right) return true;
      }
      typed = Value::str(std::string(7, ' '));  // the entry starts again, empty
      return false;
    };
    {
      desk::CursorScope cursor(s, runtime::CursorShape::Underline);
      runtime::readModal(s, form);
    }
    found = s.keyboard().lastKey() != runtime::key::kEsc && check.matches;
    if (found && check.replace) newHash = data::hashPassword(typed.asStr());
    typed = Value::str("");
    if (!found) {
      data::closeArea(s);
      return refuse(s);
    }
  }
  logInHere(s, newHash);
  data::closeArea(s);
  data::selectArea(s, data::kAreaPin);
  return true;
}

}  // namespace virivu::supervisor
