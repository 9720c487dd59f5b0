// DOS path text: the pieces of a path as the desk writes them ("C:\TOOLS\",
// "..\DATA\x.dbf", D_DBLOC + "PIN.DBF"), and DOS wildcard patterns ("*.ERR",
// "ERR_?.ERR", "*.*"). Pure functions on text; resolving against the disk is Files'.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace virivu::runtime {

struct DosPath {
  char drive = 0;         // 'A'..'Z' when the path names a drive, else 0
  bool absolute = false;  // starts at the drive's root (a leading \ or /)
  // The components in order, "." dropped, trailing blanks of each removed; ".."
  // stays (it is applied against the directory the path starts from).
  std::vector<std::string> parts;
  bool trailingSeparator = false;  // the text ended in \ or /
};

// Backslashes and slashes both separate; the text ends at a zero byte, as for DOS;
// trailing blanks of the whole text and of each name are not part of it (DOS names
// were blank-padded 8.3 fields).
DosPath parseDosPath(std::string_view text);

// A drive argument: leading blanks skipped, a letter (either case) names the drive;
// anything else, or nothing, means `current`.
char driveFromArg(std::string_view arg, char current);

// True when `pattern` contains * or ?.
bool hasWildcards(std::string_view pattern);

// DOS wildcard match, case-insensitive, on the name split at its last dot into name
// and extension: "*" matches the rest of its part, "?" one character or nothing at
// the end of the part; a pattern without a dot matches only names without an
// extension, except "*" alone which matches every name; "*.*" matches every name,
// also names without a dot. Host names may be longer than 8.3; no part is cut.
bool dosMatch(std::string_view pattern, std::string_view name);

// ASCII case-insensitive equality (DOS folded names to upper case).
bool sameNameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace virivu::runtime
