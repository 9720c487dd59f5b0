// The drop directory of the telephone front end, shared by every station, and the
// claim that makes one station the only importer of a call file.
//
// Two stations may import from one drop directory at the same moment. Before a
// station reads a call into its log it claims the file:
//  1. it opens the file and takes an exclusive lock on it (held until the call is in
//     the log and the file removed); a refused lock means another station is at it;
//  2. it checks under the lock that the name still names the file it opened (another
//     station may have claimed and removed it in between) and reads the file; a file
//     that is not a call file is let go untouched;
//  3. it renames the file to a claim name of its own (name + ".~" + the station's
//     claim tag). The rename is atomic: of two stations only one can move the file.
// After the log record is written the claim file is removed, then the lock dropped.
// A station that dies after claiming leaves its claim file behind with no lock on
// it: the next import (of any station) finds it unlocked and imports it, so the call
// is not lost. A claim file whose lock is held belongs to a live station and is let
// be. The front end never writes claim names, and claim names are not call-file
// names, so a listing tells the two apart.
//
// A station that dies after writing the log record but before removing the claim
// file leaves the call to be imported once more: the file is removed right after
// the record is written, so that window is the few instructions between the two.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/call_file.h"
#include "runtime/error/result.h"
#include "runtime/files/file.h"

namespace virivu::runtime {
class Session;
}

namespace virivu::calls {

using runtime::Session;
// The call files' own rules live with the tables (data/call_file.h).
using data::CallFile;
using data::chosenCells;
using data::isCallFileName;
using data::kCallFileMaxBytes;
using data::parseCallFile;

// This station's claim tag: eight hex digits, fixed for the life of the process.
const std::string& claimTag();
// True for a claim name of any station: a call-file name, ".~" and a tag.
bool isClaimName(std::string_view name);

// One call file claimed by this station. Holding it holds the claim's lock; release()
// (or destruction) drops the lock and leaves the claim file for the next import.
class ClaimedCall {
 public:
  CallFile call;
  std::string claimPath;  // host path of the claim file
  bool leftOver = false;  // claimed from a station that died
  runtime::File file;     // holds the claim lock
};

class DropDir {
 public:
  // dir: the drop directory as a DOS path (D_LOGLOC, with or without its trailing
  // backslash).
  DropDir(Session& s, std::string_view dir);

  // The names in the directory (files only, in the listing's order); fails with the
  // DOS error when the directory is missing or cannot be read.
  runtime::Result<std::vector<std::string>> names() const;
  // Claims the call file (or a dead station's claim file) of that name; nothing when
  // it is no call file, or another station has it.
  std::optional<ClaimedCall> claim(const std::string& name);
  // The claimed call is in the log: removes the claim file and drops the lock.
  void finish(ClaimedCall& c);

  const std::string& dir() const { return dir_; }

 private:
  void dropOtherNames(const runtime::File& f, const std::string& keep);

  Session& s_;
  std::string dir_;   // with its trailing backslash
  std::string host_;  // the directory's host path, with a trailing slash; "" when not found
  std::vector<char> buf_;
};

}  // namespace virivu::calls
