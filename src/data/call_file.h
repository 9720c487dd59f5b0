// A call file of the telephone front end: what its name and its two lines mean.
//
// The front end leaves one small file per call in the drop directory (D_LOGLOC),
// named after the caller's PIN as an 8.3 name ("12345678.901": the eleven digits
// without the dot are the PIN). Line 1 holds one two-character cell per incoming
// category: a "1" in either position of cell n means the caller chose category n
// (record n of INLOG). Line 2 holds the station the call came in on; the value of
// its first ten characters must be a positive number, or the file is no call file.
// A line 3 that reads as a phone number (at most 20 of the characters a phone number
// is written with) is the number the caller typed, for the log's PHONE; anything
// else after line 2 is ignored.
//
// Everything here is pure: the bytes in, the facts out. A file that is not a call
// file is left where it is by the caller, untouched.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace virivu::data {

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
  std::string phone;    // line 3 when it is a phone number, trimmed; else ""
};

// The longest phone number a call file carries (the log's PHONE is 20 wide).
inline constexpr std::size_t kCallPhoneMax = 20;
// True for a phone number a call file may carry: 1 to kCallPhoneMax characters, each
// a digit, a blank or one of + - ( ) . / # * x, with at least one digit.
bool isCallPhone(std::string_view phone);

// The 8.3 name of a PIN's call file: "12345678.901" for the PIN "12345678901".
std::string callFileName(std::string_view pin);
// A call file's bytes as the front end writes them: line 1 holds `cellCount` cells
// (more when a chosen cell lies beyond), "1 " for each chosen cell and "0 " for the
// others, then CR LF, the station, CR LF; a phone number goes on line 3 (with its CR
// LF). `cells` are cell numbers from 1; the station is a positive number.
std::string formatCallFile(const std::vector<int>& cells, std::size_t cellCount,
                           std::string_view station, std::string_view phone = {});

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

}  // namespace virivu::data
