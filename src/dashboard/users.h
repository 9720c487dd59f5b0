// Who may open the dashboard: the users of the user table (CALLOG.CFG) who may use
// the supervisor options, that is, active, not deleted, and without "Z" among their
// excluded options.
//
// A log-in names the user (NAME, trimmed, any case) and gives the password, which is
// checked against the stored hash (data/password_hash.h): the first active, not
// deleted user of that name whose password it is. A password stored in an older form
// is replaced by a new hash at once, under the record's lock, as the desk's own log-in
// does. The dashboard asks for a password whatever "Use Passwords" says: a page
// reachable over the network never lets anyone in by default.
#pragma once

#include <string>
#include <string_view>

namespace virivu::dashboard {

enum class LogIn { Granted, Wrong, Excluded, NoTable };

struct LogInResult {
  LogIn outcome = LogIn::Wrong;
  std::string name;  // the user's NAME as stored (trimmed), when the password was right
};

LogInResult checkLogIn(const std::string& userTable, std::string_view name, std::string_view password);

// True while the named user (as checkLogIn gave it) is still active, not deleted and
// allowed the supervisor options: a session ends when the supervisor takes that away.
bool stillAllowed(const std::string& userTable, const std::string& name);

}  // namespace virivu::dashboard
