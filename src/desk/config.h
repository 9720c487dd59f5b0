// The configuration: the D_ variables, their defaults, VIRIVU.cfg and pdriver.cfg.
//
// VIRIVU.cfg is a variable file holding every public variable whose name begins with
// D_ (saved with the pattern "d_*", so it also carries the per-run D_PIN and
// D_START). Start-up reads it from the start directory; ALLHERE's configuration work
// saves it to D_DBLOC + "VIRIVU.cfg". A file that is truncated, garbled or holds a
// value of the wrong type keeps what is readable: each variable that could not be
// read keeps (or gets back) its default, and the problems are reported so start-up
// can say so on row 24.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "runtime/value/value.h"

namespace virivu::runtime {
class Session;
}

namespace virivu::desk {

using runtime::Session;

inline constexpr const char* kConfigFile = "VIRIVU.cfg";
inline constexpr const char* kPrinterConfigFile = "pdriver.cfg";

struct ConfigDefault {
  const char* name;
  runtime::Value value;
};
// The defaults ALLHERE assigns, in the order of the configuration table. D_INVLOC and
// D_CUSLOC depend on what exists on the disk, so they are computed here.
std::vector<ConfigDefault> configDefaults(Session& s);

// Step 1 of ALLHERE's configuration work: assigns every default.
void assignConfigDefaults(Session& s);

// Loads a variable file additively. Every D_ variable that the file lacks, or holds
// with a value of another type than its default's, has its default afterwards.
// Returns the problems found (damage reported by the reader, values of the wrong
// type); a file that cannot be read at all is one problem.
// Loads the configuration file. A damaged file (records that cannot be read, or no
// readable header) gives what can be read, is copied byte for byte beside it under
// the .BAD name (VIRIVU.BAD) before anything writes it again, and is reported.
// The per-run variables (D_PIN, D_START: the current call) are taken from the file
// only by the first load after perRunFromFile(); every later load keeps the
// station's own, so a reload in the middle of the work never drops the call.
std::vector<std::string> loadConfig(Session& s, const std::string& file);
// A new pass of the start-up: the next load takes the per-run variables from the file.
void perRunFromFile(Session& s);
// Shows each problem of a load or save on row 24 (LINE24, RBLINK, 4 seconds); true
// when there was none.
bool reportProblems(Session& s, const std::vector<std::string>& problems);
// The location variables (D_DBLOC, D_CUSLOC) that the last load of a damaged file
// could not read: they hold their defaults, which may not be where the tables are,
// so no table is created in the place they name. Empty after a sound load.
const std::set<std::string>& unreadLocations(Session& s);
// The supervisor has set the locations anew: the configuration may be written again.
void locationsSet(Session& s);
// Saves every D_ variable; false (and a problem text) when the file cannot be written.
// Saves every D_ variable; refused (false, with the reason) while unreadLocations()
// is not empty, so a damaged file is never replaced by one with default locations.
bool saveConfig(Session& s, const std::string& file, std::string* problem = nullptr);

// ALLHERE's configuration work, steps 1 to 5: defaults, the file created when missing
// (and "4" pushed into the keyboard), loaded and saved back, D_LOGLOC taken from the
// LOG directory of the start directory when it exists, pdriver.cfg created when
// missing. Problems (unreadable values, files that cannot be written) are returned
// for row 24.
std::vector<std::string> configWork(Session& s);

// The directory text of the start directory's LOG directory, "C:\...\LOG\".
std::string logDirectory(Session& s);

}  // namespace virivu::desk
