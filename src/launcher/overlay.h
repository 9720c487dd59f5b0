// The program launcher: OVERLAY runs a command, or an interactive shell, with the
// terminal handed to it, and comes back with the desk as it was; O_DIREXIST tests
// for a directory.
//
// The command runs through the shell named by COMSPEC in the child's environment
// (the user's shell when there is none: SHELL, then the password entry, then
// /bin/sh), as `shell -c command`, or the shell alone for an empty command. It runs
// in the host directory of the station's current directory, in the foreground: the
// screen's display gives the terminal away (suspend) before the child starts and
// takes it back (resume) after it ends, and the desk ignores the terminal's interrupt and quit keys while
// it waits. The desk's memory stays where it is; what the launcher still "swaps" is
// the child's environment block and the desk's screen image, written to a swap file
// at the swap locations while the child runs and read back after it (the screen is
// restored from there), then deleted. A station that dies in between leaves the file
// behind; the program menu sweeps such files later.
//
// The child's environment: the added strings first, in their order (empty strings
// and strings ending in "=" left out), then every inherited string whose name part
// (up to and including the first "=") does not begin any of the added strings, so
// NAME= removes NAME; last, OVERLAY_ID carries the identification text to child
// programs (an outer launcher's OVERLAY_ID moves to OVERLAY_ID2, and so on).
//
// Results go to the station's OverlaySettings: the exit code of the shell (that is,
// of the last program it ran) and the launcher's error code. Error codes that can
// happen here: 2 command longer than 115 characters, 3 swap directory text too long,
// 4 environment too large for the program loader, 12 no further swap location,
// 13 creating a swap file failed, 14 opening it again failed, 15 writing it failed,
// 16 reading it back failed,
// 21 the shell could not be started. Each is reported by a false result, never by a
// message; the desk continues unharmed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/session/session.h"

namespace virivu::runtime {
class FunctionRegistry;
}

namespace virivu::launcher {

using runtime::Session;

constexpr std::size_t kMaxCommand = 115;

// The launcher's settings and results, one per station.
struct OverlaySettings {
  std::string version = "3.4";
  std::string idText = "NO ID";  // identification text handed to child programs
  int idLength = 61;             // how many bytes of it (NUL-padded) are handed out
  bool restoreDirectory = true;  // back to the caller's drive and directory afterwards
  bool ownSwapNames = false;     // TEMPnnnn.RAM names instead of unique names
  std::string swapTemplate = "TEMP0000.RAM";
  // The environment to hand on instead of the process's own (strings NAME=value).
  std::optional<std::vector<std::string>> callerEnvironment;
  int keystrokeCount = 0;  // the keystroke feed; cleared at the end of every call
  // Results of the last call.
  int exitCode = 0;
  int errorCode = 0;
  // Host paths of the swap files the last call wrote (deleted again by the call).
  std::vector<std::string> swapFiles;
};

OverlaySettings& overlaySettings(Session& s);

// Runs `command` (empty: an interactive shell); true when the call itself succeeded,
// whatever the program's exit code. `kb` (memory to free) has no meaning here.
bool OVERLAY(Session& s, std::string_view command, int kb = 0, std::string_view swapDirs = {},
             std::string_view envStrings = {});

// True when `path` names an existing directory (a drive root X: or X:\ when that
// drive's current directory can be read). A trailing backslash other than a drive
// root, a hidden directory or a file gives false.
bool O_DIREXIST(Session& s, std::string_view path);

// The child's environment from the inherited strings and the added ones (separated
// by one NUL each), before OVERLAY_ID is added.
std::vector<std::string> childEnvironment(const std::vector<std::string>& inherited,
                                          std::string_view envStrings);

// The swap locations (host directories, one or two) for a cSwapDirs text, given the
// environment handed on; nothing and `error` 3 when a part is too long.
struct SwapLocations {
  std::vector<std::string> dirs;
  int error = 0;
};
SwapLocations swapLocations(Session& s, std::string_view swapDirs,
                            const std::vector<std::string>& environment);

// Registers OVERLAY and O_DIREXIST for calls by name.
void addLauncherFunctions(runtime::FunctionRegistry& r);

}  // namespace virivu::launcher
