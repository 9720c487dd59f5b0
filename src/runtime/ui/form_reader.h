// Form reader: reads a list of entry fields, moving from field to field.
//
// readModal() gives each field focus in turn (skipping fields whose pre-condition
// is false, in the direction of travel), passes the editing keys to it, checks
// dates and validations when a field is left, and answers whether any field was
// changed. The reader state (updated flag, kill flag, active field, variable name,
// format block) lives once per session (formReader()); a read inside a hot-key
// procedure saves and restores the active field and the variable name.
//
// Settings consulted: readExit (Up on the first and Down on the last field leave),
// escape (Esc leaves), insert, confirm (a filled field waits for Enter), bell,
// scoreboard (messages at row 0, column 60). Hot keys are called with the procedure
// that called readModal (the innermost of the session's call chain), its line and
// the active field's name in upper case.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "runtime/ui/entry_field.h"

namespace virivu::runtime {

class Session;

struct FormReader {
  bool updated = false;
  bool killed = false;
  EntryField* active = nullptr;
  std::string readVar;
  std::function<void()> format;  // evaluated at the start of every read
};

FormReader& formReader(Session& s);

// Reads the form; true when at least one field was changed. An empty list puts the
// cursor on the next-to-last row, column 0, and answers false.
bool readModal(Session& s, std::vector<EntryField>& fields);

// UPDATED(), __KILLREAD(), GETACTIVE(), READVAR([name]), READEXIT([on]),
// READINSERT([on]).
bool updated(Session& s);
void killRead(Session& s);
EntryField* getActive(Session& s);
std::string readVar(Session& s);
std::string readVar(Session& s, const std::string& name);  // answers the previous name
bool readExit(Session& s);
bool readExit(Session& s, bool on);  // answers the previous setting
bool readInsert(Session& s);
bool readInsert(Session& s, bool on);

// A validation: true when low <= value <= high (numbers, dates or texts of one
// type); otherwise shows "Range: low - high" on the scoreboard and answers false.
bool rangeCheck(Session& s, const Value& v, const Value& low, const Value& high);

}  // namespace virivu::runtime
