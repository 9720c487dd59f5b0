// A call file of the telephone front end: what its name and its two lines mean.
//
// The front end leaves one small file per call in the drop directory (D_LOGLOC),
// named after the caller's PIN as an 8.3 name ("12345678.901": the eleven digits
// without the dot are the PIN). Line 1 holds one two-character cell per incoming
// category: a "1" in either position of cell n means the caller chose category n
// (record n of INLOG). Line 2 holds the station the call came in on; the value of
// its first ten characters must be a positive number, or the file is no call file.
// Anything after line 2 is ignored.
//
// Everything here is pure: the bytes in, the facts out. A file that is not a call
// file is left where it is by the caller, untouched.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace virivu::calls {

// The largest file taken as a call file: a front end writes a few dozen bytes, so
// anything bigger is something else dropped there by mistake.
inline constexpr std::size_t kCallFileMaxBytes = 4096;

// True when the name is an 8.3 call-file name: exactly 12 characters, eight digits,
// a dot, three digits.
bool isCallFileName(std::string_view name);
// The PIN a call-file name stands for (its 12 characters without the dot).
std::string pinOfName(std::string_view name);

struct CallFile {
  std::string pin;      // 11 characters
  std::string station;  // the first 8 characters of line 2, trailing blanks removed
  std::string line1;    // the category cells: everything before the first CR
};

// The call a file's bytes describe, or nothing when they are no call file: empty,
// over kCallFileMaxBytes, holding control bytes other than CR, LF, tab and the
// end-of-file mark 1Ah (binary junk), or without a positive number where line 2
// starts. Line 2 starts two characters after the first CR (after CR and LF); in a
// file without a CR the station is read from the second character on.
std::optional<CallFile> parseCallFile(std::string_view name, std::string_view bytes);

// The cells chosen in line 1, in the order their "1"s stand: for each "1" at
// position p (counted from 1) the cell (p + 1) / 2. A cell with "1" in both its
// positions is chosen twice.
std::vector<int> chosenCells(std::string_view line1);

}  // namespace virivu::calls
