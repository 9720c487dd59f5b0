// The variable file: memory variables saved to disk (VIRIVU.cfg, pdriver.cfg,
// MORAERRP.CFG, SCLIMITS.CFG).
//
// Layout: records, then one end byte 1Ah. A record is a 32-byte header and the
// value bytes; numbers little-endian.
//   0-10  name, upper case, at most 10 characters, NUL-terminated and NUL-filled
//   11    type: C3h text, CEh number, C4h date, CCh logical ('C','N','D','L' | 80h)
//   12-15 reserved (written 0, never trusted when read)
//   16-17 text: value length including its NUL (16 bits); number: byte 16 display
//         width (10 when none), byte 17 decimals; date, logical: 1 and 0
//   18-31 reserved (written 0, never trusted when read)
// Values: text = the characters and one NUL; number = 8-byte IEEE double; date =
// 8-byte IEEE double of the Julian day number; logical = one byte (read: non-zero
// is true; written 1 or 0).
//
// Reading never trusts the file: the records that are whole and sensible are
// returned, everything else is described in 'problems' (a truncated record, a
// missing end byte, an unknown type ends the reading; a bad name or value skips
// that record only). Only text, number, date and logical values are saved; other
// variables (NIL, arrays, blocks) are left out, as the xBase family does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/error/result.h"
#include "runtime/value/value.h"

namespace virivu::runtime {

class Session;

struct VarRecord {
  std::string name;  // upper case
  Value value;
};

struct VarFileContents {
  std::vector<VarRecord> records;
  std::vector<std::string> problems;  // empty for a sound file
  bool complete() const { return problems.empty(); }
};

constexpr std::size_t kVarHeaderSize = 32;
constexpr std::size_t kMaxVarNameLength = 10;
// Files beyond this size are read only this far (and the rest reported).
constexpr std::size_t kMaxVarFileSize = 16 * 1024 * 1024;

VarFileContents decodeVarFile(std::string_view bytes);

// Appends one record; fails (BadArg) for a name longer than 10 characters, an
// empty or malformed name, or a text longer than 65534 bytes. A value of a type
// that is not saved appends nothing and succeeds.
Status appendVarRecord(std::string& out, std::string_view name, const Value& v, int defaultDecimals = 2);
// All records and the end byte.
Result<std::string> encodeVarFile(const std::vector<VarRecord>& records, int defaultDecimals = 2);

// The file name with ".MEM" added when it has no extension.
std::string varFileName(std::string_view name);

// SAVE TO file ALL LIKE pattern: every visible variable matching the pattern
// (memvarMatches) into the file (DOS-style name through the session's Files).
Status saveVariables(Session& s, std::string_view fileName, std::string_view pattern);

struct LoadReport {
  int loaded = 0;                     // variables assigned or created
  std::vector<std::string> problems;  // what could not be read (see above)
};
// RESTORE FROM file ADDITIVE: each variable read takes the stored value; one that
// does not exist is created (a private of the current level, as an assignment).
// Fails only when the file cannot be opened or read; damage inside the file is
// reported in LoadReport::problems while the whole records still load.
Result<LoadReport> loadVariables(Session& s, std::string_view fileName);

}  // namespace virivu::runtime
