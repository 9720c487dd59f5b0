// Log-in: who the operator at this station is, and what the operator may use.
//
// GETPASS() runs at start-up, before the main menu. With passwords off (D_PASSWORD) the
// operator is "System Manager" with nothing excluded. Otherwise the user table
// (CALLOG.CFG, shared in data::kAreaLookup, six tries) identifies the operator: first
// by the station's network name, the name of the operating-system account running the
// desk (the first active, not deleted user whose LOGIN is that name in upper case),
// else by the password box (rows 12-16, "Enter Password: " and a hidden 7-character
// entry that stays open until a user's password is typed, or Esc). A user found sets
// THEUSER (the trimmed NAME, 30 characters) and P_EXCLUDE (the trimmed EXCLUDE); the
// record is marked logged in with the date and time, under its record lock. When the
// stored password was in an older form it is replaced by a new hash in the same write.
// No user table, or Esc: P_EXCLUDE excludes everything and GETPASS answers false
// (start-up then ends the program). The PIN table's area (data::kAreaPin) is selected
// afterwards.
//
// F_GETPAS(password) stands the user table on the first active, not deleted user
// whose password is the trimmed entry, and answers whether there was one; the check
// says whether the stored value is to be replaced.
#pragma once

#include <string>
#include <string_view>

#include "data/password_hash.h"

namespace virivu::runtime {
class Session;
}

namespace virivu::supervisor {

// The station's network name: the operating-system account running the desk, upper
// case ("" when the system knows no name for it, and on a browser station, whose
// process runs under the server's account).
std::string networkName();

// What excluding everything looks like (no user table, or the log-in abandoned).
inline constexpr const char* kExcludeAll = "BCDEFGHIJKLMNOPQRSTUVWXYZ";

bool GETPASS(runtime::Session& s);
bool F_GETPAS(runtime::Session& s, std::string_view password, data::PasswordCheck* check = nullptr);

// The user table's file name as the desk opens it (D_DBLOC + "CALLOG.CFG").
std::string userTable(runtime::Session& s);

}  // namespace virivu::supervisor
