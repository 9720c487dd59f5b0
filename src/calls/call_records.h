// The record writes of a call's road: the reference counter, taking a waiting log
// entry up as the current call, and closing the current call into the history.
//
// The desk's tables stand in their fixed areas (OPENDBFS): 2 PIN, 3 INCIDENT, 4 LOG,
// 5 HISTORY. Every record change is made under the record's lock, waited for
// without limit; new records go through F_APPEND. No lock is held while the
// operator is asked anything: these functions ask nothing. Each leaves the selected
// area as it found it.
#pragma once

#include <string>
#include <vector>

#include "data/areas.h"
#include "records/record_save.h"

namespace virivu::runtime {
class Session;
}

namespace virivu::calls {

using runtime::Session;

// The areas by their desk-wide names (the benchmarks and scenario tests name them
// through calls:: too).
using data::kAreaHistory;
using data::kAreaIncident;
using data::kAreaPin;
using data::kAreaRefer;  // the reference counter opens REFER.CFG there for a moment

// A new reference number: REFER.CFG opened shared (12 tries), its one record's
// REFERENCE raised by 1 under the record lock, the table closed. 0 when the counter
// cannot be opened (or has no record). Two stations never get the same number: the
// lock re-reads the record before the increment.
double nextReference(Session& s);

// Looks the PIN up in the PIN table (area 2, PIN order); true when found (the table
// stands on it).
bool seekPin(Session& s, const std::string& pin);

struct TakenCall {
  double reference = 0;
  bool appended = false;  // the INCIDENT record was written
  bool refused = false;   // the entry is no longer waiting (taken by another station) or has no PIN yet
};

// Takes the log entry area 4 stands on up as the current call. pinValid: the PIN
// table (area 2) stands on the caller's record (found, or chosen by the operator);
// otherwise the PIN record is not touched and the call gets customer 0 and the
// resolution "*** INVALID PIN: " + the entry's PIN. Sets D_PIN and D_START; the log
// entry is closed and marked deleted. The entry is claimed under its record lock
// first: one that is already closed (another station took it), or that has no PIN
// yet (another station's import has added it but not written it), is refused and
// nothing is written. The claim is the entry closed at once (deleted once the call is
// made), so the entry's lock is held only for that write. When the call record
// cannot be added the entry is waiting again, the PIN record is not touched and no
// call becomes current.
TakenCall takeLogEntry(Session& s, bool pinValid);

// Starts the PIN holder's support period (area 2's record) when it has no start date:
// STARTDATE today and, with DAYS above 0, ENDDATE today + DAYS.
void startSupportPeriod(Session& s);

// Closes the call area 3 stands on: a copy goes to HISTORY with OPEN false, CLOSEDBY
// THEUSER, ENDDATE today and ENDTIME now; once it is whole the call record takes
// those values, the PIN record (area 2) takes the call's categories and resolution,
// today and now as its latest call, and the call record is deleted. Then area 3 goes
// to its first record, and D_PIN becomes 11 blanks and D_START "". False, after the
// error box, when the call's note or its history copy could not be written: the call
// then stays open and whole in INCIDENT.
bool closeCurrentCall(Session& s);

// An edit of a call record (area 3's table) that another station closed while it was
// being edited: the operator's changes go into the call's history record instead,
// merged as records::saveEdited merges, and row 24 says so. False when the call is
// not in the history either (nothing written; the caller says the edit was lost).
bool editIntoHistory(Session& s, const records::ReadRecord& read,
                     const std::vector<runtime::Value>& edited);

// Finishes the takes and closings that stations which are gone left half done (their
// notes beside INCIDENT): each call ends in exactly one place, its PIN holder's
// counter raised once. Needs areas 2 to 5 open as the desk keeps them; leaves every
// area where it stood. A station runs it at its start, before the operator's open
// call is looked for.
void finishLeftCalls(Session& s);

}  // namespace virivu::calls
