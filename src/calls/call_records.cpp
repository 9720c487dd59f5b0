#include "calls/call_records.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "calls/call_journal.h"

#include "data/catalogue.h"
#include "data/locks.h"
#include "data/places.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "desk/line24.h"
#include "desk/vars.h"
#include "runtime/clock/clock.h"
#include "runtime/error/error.h"
#include "runtime/memvar/memvar.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/value/text.h"
#include "runtime/value/value.h"

namespace virivu::calls {

using runtime::Value;

namespace {

using data::fieldOf;
using data::textOf;

// The current record's changes written out (record and keys); false, after the
// error box, when they could not be.
// A change that cannot be written is dropped, so that nothing writes it half later.
bool flushed(Session& s) {
  if (data::flush(s)) return true;
  data::discardChanges(s);
  return false;
}

void assignVar(Session& s, std::string_view name, const Value& v) {
  if (!s.memvars().exists(name)) s.memvars().declarePublic(name);
  s.memvars().assign(name, v);
}

std::string padded(std::string t, std::size_t n) {
  t.resize(n, ' ');
  return t;
}

}  // namespace

double nextReference(Session& s) {
  data::AreaGuard back(s);
  data::selectArea(s, kAreaRefer);
  const data::TableSpec* t = data::findTable("REFER");
  std::string path = data::prefixOf(s, t->place) + t->fileName();
  if (!data::USE_NET(s, path, false, 12)) return 0;
  double ref = 0;
  data::goTop(s);
  if (!data::eof(s)) {
    // A number not written is not drawn: another station would draw it too.
    data::RecordLock lock(s);
    Value v = fieldOf(s, "REFERENCE");
    if (lock.held() && data::putField(s, "REFERENCE", Value::num((v.isNum() ? v.asNum() : 0) + 1)) &&
        flushed(s)) {
      ref = (v.isNum() ? v.asNum() : 0) + 1;
      data::commit(s);
    }
  }
  data::closeArea(s);
  return ref;
}

bool seekPin(Session& s, const std::string& pin) {
  data::AreaGuard back(s);
  data::selectArea(s, kAreaPin);
  data::setOrder(s, 1);
  return runtime::DBSEEK(s, Value::str(pin), false);
}

void startSupportPeriod(Session& s) {
  data::AreaGuard back(s);
  data::selectArea(s, kAreaPin);
  if (data::eof(s)) return;
  Value start = fieldOf(s, "STARTDATE");
  if (start.isDate() && start.asDate() != 0) return;
  std::int32_t today = s.clock().today();
  data::RecordLock lock(s);
  if (!lock.held() || !data::putField(s, "STARTDATE", Value::date(today))) return;
  Value days = fieldOf(s, "DAYS");
  if (days.isNum() && days.asNum() > 0)
    data::putField(s, "ENDDATE", Value::date(today + static_cast<std::int32_t>(days.asNum())));
  flushed(s);  // the error box says when the period could not be written
}

namespace {

long num(const JournalNote& n, const char* key) {
  auto it = n.find(key);
  return it == n.end() ? 0 : std::atol(it->second.c_str());
}
std::string str(const JournalNote& n, const char* key) {
  auto it = n.find(key);
  return it == n.end() ? std::string() : it->second;
}

// The call record of a taken call (area 3 stands on it), under the record's lock the
// caller holds in `lock` (the append's, or the blank record's), given back here;
// false when it could not be written (the record is then left blank, for the take's
// note to fill).
bool fillTakenCall(Session& s, const JournalNote& n, [[maybe_unused]] data::HeldLock lock) {
  bool valid = num(n, "VALID") != 0;
  std::string pin = str(n, "PIN");
  bool ok = data::putField(s, "REFERENCE", Value::num(static_cast<double>(num(n, "REF")))) &&
            data::putField(s, "OPEN", Value::logical(true)) &&
            data::putField(s, "PIN", Value::str(pin)) &&
            data::putField(s, "CUSTOMER", Value::num(static_cast<double>(num(n, "CUSTOMER")))) &&
            data::putField(s, "CATEGORY1", Value::str(str(n, "CAT1"))) &&
            data::putField(s, "CATEGORY2", Value::str(str(n, "CAT2"))) &&
            data::putField(s, "PHONE", Value::str(str(n, "PHONE"))) &&
            data::putField(s, "DATE", Value::date(static_cast<std::int32_t>(num(n, "DATE")))) &&
            data::putField(s, "TIME", Value::str(str(n, "TIME"))) &&
            data::putField(s, "TECHNICIAN", Value::str(str(n, "USER"))) &&
            data::putField(s, "RESOLUTION",
                           Value::str(valid ? "" : "*** INVALID PIN: " + runtime::rtrimmed(pin)));
  if (!ok) data::discardChanges(s);
  return ok && flushed(s);
}

// The PIN holder's latest call and counter (area 2 stands on the record). With a
// note, the counter as found under the lock is written into it before the record,
// so that a station repairing the change can tell whether the raise was written:
// nobody lowers a counter, so a counter still at that value was not raised.
// False when the note or the record could not be written: the counter is then left
// for the station that finishes the note.
bool raisePinCounter(Session& s, JournalNote& n, CallJournal* journal) {
  data::RecordLock lock(s);
  if (!lock.held()) return false;
  Value calls = fieldOf(s, "CALLS");
  double before = calls.isNum() ? calls.asNum() : 0;
  if (journal) {
    n["CALLS"] = std::to_string(static_cast<long>(before));
    if (!journal->write(s, n)) return false;
  }
  bool ok = data::putField(s, "LASTCAT1", Value::str(str(n, "CAT1"))) &&
            data::putField(s, "LASTCAT2", Value::str(str(n, "CAT2"))) &&
            data::putField(s, "LASTDATE", Value::date(static_cast<std::int32_t>(num(n, "DATE")))) &&
            data::putField(s, "CALLS", Value::num(before + 1));
  if (!ok) data::discardChanges(s);
  return ok && flushed(s);
}

// The log entry the current area stands on, which this station holds locked, closed
// and deleted: its call is made. False when the deletion could not be written.
bool closeEntry(Session& s) {
  data::putField(s, "CLOSED", Value::logical(true));  // closed already by the claim
  return data::setDeleted(s, true) && flushed(s);
}

// The log entry closed and deleted under its lock, waited for; false when that failed.
bool closeLogEntry(Session& s, std::uint32_t logRec) {
  data::selectArea(s, data::kAreaLog);
  runtime::DBGOTO(s, logRec);
  data::RecordLock lock(s);
  return lock.held() && closeEntry(s);
}

// The sixteen fields a closed call takes into the history.
const char* const kCopied[] = {
    "REFERENCE", "PIN",  "CUSTOMER", "CATEGORY1", "CATEGORY2",  "RESOLUTION", "COMMENTS", "PHONE",
    "DATE",      "TIME", "ENDDATE",  "ENDTIME",   "TECHNICIAN", "CLOSEDBY",   "OPEN",     "NOTES"};

bool deletedNow(Session& s) { return data::setDeleted(s, true); }

// The sixteen fields of the call record area 3 stands on, as the history takes them:
// with the closing values the call record is given.
std::vector<Value> closedValues(Session& s, const JournalNote& n) {
  std::vector<Value> values;
  for (const char* f : kCopied) {
    std::string_view name = f;
    if (name == "OPEN") values.push_back(Value::logical(false));
    else if (name == "CLOSEDBY") values.push_back(Value::str(str(n, "USER")));
    else if (name == "ENDDATE") values.push_back(Value::date(static_cast<std::int32_t>(num(n, "DATE"))));
    else if (name == "ENDTIME") values.push_back(Value::str(str(n, "TIME")));
    else values.push_back(fieldOf(s, f));
  }
  return values;
}

// The closing values on the call record area 3 stands on, under its lock; false
// when they could not be written.
bool markClosed(Session& s, const JournalNote& n) {
  data::RecordLock lock(s);
  bool ok = lock.held() && data::putField(s, "OPEN", Value::logical(false)) &&
            data::putField(s, "CLOSEDBY", Value::str(str(n, "USER"))) &&
            data::putField(s, "ENDDATE", Value::date(static_cast<std::int32_t>(num(n, "DATE")))) &&
            data::putField(s, "ENDTIME", Value::str(str(n, "TIME"))) && flushed(s);
  if (!ok) data::discardChanges(s);
  return ok;
}

// The PIN record (area 2, standing on it) takes the closed call as its latest.
bool pinTakesClosedCall(Session& s, const std::vector<Value>& values, const JournalNote& n) {
  data::RecordLock lock(s);
  bool ok = lock.held() && data::putField(s, "LASTCAT1", values[3]) &&
            data::putField(s, "LASTCAT2", values[4]) && data::putField(s, "LASTRESOLU", values[5]) &&
            data::putField(s, "LASTDATE", Value::date(static_cast<std::int32_t>(num(n, "DATE")))) &&
            data::putField(s, "LASTTIME", Value::str(str(n, "TIME"))) && flushed(s);
  if (!ok) data::discardChanges(s);
  return ok;
}

// The record the current area stands on, which this station holds locked, marked
// deleted; false when that could not be written.
bool removeHeld(Session& s) {
  bool ok = deletedNow(s) && flushed(s);
  if (!ok) data::discardChanges(s);
  return ok;
}

// The record the current area stands on marked deleted under its lock, waited for;
// false when that could not be written.
bool removeLocked(Session& s) {
  data::RecordLock lock(s);
  return lock.held() && removeHeld(s);
}

// The copy of the closed call written into the history record area 5 stands on,
// under the record's lock the caller holds in `lock`, given back here. When it cannot
// be written whole the record is removed again if it can be (*left tells when it
// could not).
bool fillCopy(Session& s, const std::vector<Value>& values, [[maybe_unused]] data::HeldLock lock,
              bool* left = nullptr) {
  bool ok = true;
  for (std::size_t i = 0; ok && i < values.size(); ++i)
    if (!values[i].isNil()) ok = data::putField(s, kCopied[i], values[i]);
  ok = ok && flushed(s);
  if (!ok) {
    data::discardChanges(s);
    bool removed = removeHeld(s);
    if (left) *left = !removed;
  }
  return ok;
}

// A copy of the closed call in HISTORY (area 5), added and filled under the new
// record's lock so that no station takes the blank record for a left one; false
// when it could not be added whole, *left then telling whether a record (blank or
// cut short) could not be removed again. *added is the copy's record.
bool copyToHistory(Session& s, const std::vector<Value>& values, std::uint32_t* added, bool* left) {
  data::selectArea(s, kAreaHistory);
  *added = 0;
  *left = false;
  std::uint32_t count = data::recordCount(s);
  if (!data::F_APPEND(s, /*keepLock=*/true)) {
    // An append that failed half-way may have left a record.
    *left = data::recordCount(s) != count;
    return false;
  }
  data::HeldLock lock(s);
  *added = data::recno(s);
  return fillCopy(s, values, std::move(lock), left);
}

// The call record deleted (waiting for its lock); false when that failed.
bool deleteCallRecord(Session& s, std::uint32_t callRec) {
  data::selectArea(s, kAreaIncident);
  runtime::DBGOTO(s, callRec);
  data::RecordLock lock(s);
  return lock.held() && data::setDeleted(s, true) && flushed(s);
}

bool blankCopy(Session& s) {
  Value ref = fieldOf(s, "REFERENCE");
  return (!ref.isNum() || ref.asNum() == 0) && runtime::trimmed(textOf(s, "PIN")).empty();
}

// The record of the current area, from `from` on, not deleted, whose REFERENCE is ref.
std::uint32_t findReference(Session& s, std::uint32_t from, long ref) {
  std::uint32_t n = data::recordCount(s);
  for (std::uint32_t r = n; r >= std::max<std::uint32_t>(from, 1) && r > 0; --r) {
    runtime::DBGOTO(s, r);
    if (data::deleted(s)) continue;
    Value v = fieldOf(s, "REFERENCE");
    if (v.isNum() && static_cast<long>(v.asNum()) == ref) return r;
  }
  return 0;
}

}  // namespace

namespace {

// The take's note for the log entry area 4 stands on (record logRec, PIN pin).
JournalNote takeNote(Session& s, std::uint32_t logRec, const std::string& pin, bool pinValid) {
  std::string time = textOf(s, "TIME");
  return JournalNote{{"OP", "TAKE"},
                     {"LOG", std::to_string(logRec)},
                     {"PIN", pin},
                     {"CAT1", textOf(s, "CATEGORY1")},
                     {"CAT2", textOf(s, "CATEGORY2")},
                     {"PHONE", textOf(s, "PHONE")},
                     {"TIME", runtime::trimmed(time).empty() ? s.clock().time() : time},
                     {"DATE", std::to_string(s.clock().today())},
                     {"USER", desk::strVar(s, "THEUSER")},
                     {"VALID", pinValid ? "1" : "0"}};
}

// The holder's customer and record, and the call table's end, into the take's note.
void noteWhereTheTakeWrites(Session& s, JournalNote& note, bool pinValid) {
  double customer = 0;
  if (pinValid) {
    data::AreaGuard g(s);
    data::selectArea(s, kAreaPin);
    Value cust = fieldOf(s, "CUSTOMER");
    customer = cust.isNum() ? cust.asNum() : 0;
    note["PINREC"] = std::to_string(data::recno(s));
  }
  note["CUSTOMER"] = std::to_string(static_cast<long>(customer));
  data::AreaGuard g(s);
  data::selectArea(s, kAreaIncident);
  note["INC"] = std::to_string(data::recordCount(s));
}

// The claimed log entry waiting again (its call record could not be added); false
// when that could not be written (the entry is then left to the take's note).
bool reopenLogEntry(Session& s, std::uint32_t logRec) {
  data::selectArea(s, data::kAreaLog);
  runtime::DBGOTO(s, logRec);
  data::RecordLock lock(s);
  return lock.held() && data::putField(s, "CLOSED", Value::logical(false)) && flushed(s);
}

}  // namespace

TakenCall takeLogEntry(Session& s, bool pinValid) {
  data::AreaGuard back(s);
  TakenCall taken;
  data::selectArea(s, data::kAreaLog);
  std::uint32_t logRec = data::recno(s);
  // The claim: the entry's lock re-reads it, so an entry another station took while
  // this operator was choosing is seen closed and refused. The lock is kept until the
  // entry is closed, so no second station can take it in the meantime; it is held
  // only for the writes below, never while anyone is asked anything.
  data::RecordLock claim(s);
  if (!claim.held()) return taken;  // the error box has said why
  Value closed = fieldOf(s, "CLOSED");
  if (data::eof(s) || data::deleted(s) || (closed.isLogical() && closed.asLogical())) {
    taken.refused = true;
    return taken;
  }
  std::string pin = textOf(s, "PIN");
  // An entry without a PIN is one another station's import has added but not yet
  // written (or never wrote, when it was stopped): not a call.
  if (runtime::trimmed(pin).empty()) {
    taken.refused = true;
    return taken;
  }
  // A station that died taking this entry left its call half made: it is finished
  // (the entry closed, the call that station's), and this take refused.
  std::string entry = std::to_string(logRec);
  if (anyLeftNote(
          s, [&](const JournalNote& n) { return str(n, "OP") == "TAKE" && str(n, "LOG") == entry; })) {
    claim.release();
    finishLeftCalls(s);
    taken.refused = true;
    return taken;
  }
  JournalNote note = takeNote(s, logRec, pin, pinValid);
  taken.reference = nextReference(s);
  note["REF"] = std::to_string(static_cast<long>(taken.reference));
  noteWhereTheTakeWrites(s, note, pinValid);
  // Without its note the take is not begun: the entry stays waiting (the number
  // drawn is not used, as when the call record cannot be added).
  std::optional<CallJournal> journal = CallJournal::begin(s, note);
  if (!journal) return taken;
  // With the note written, the claim is the entry closed (deleted only once the
  // call is made) and its lock is let go: the imports of other stations, which
  // need the log's file lock, do not wait for the whole take. A claim that cannot
  // be written begins nothing: the entry stays waiting.
  data::selectArea(s, data::kAreaLog);
  if (!data::putField(s, "CLOSED", Value::logical(true)) || !flushed(s)) {
    claim.release();
    journal->end();
    return taken;
  }
  claim.release();

  // The call record first: when it cannot be added, the entry stays waiting and the
  // PIN holder's counter is not raised, so the call is not lost.
  // The new record is kept locked until it is filled, so that a station finishing
  // left takes sees it is at work.
  data::selectArea(s, kAreaIncident);
  if (!data::F_APPEND(s, /*keepLock=*/true)) {
    // An entry that cannot be opened again is left to the note: the next station
    // finishes the take.
    if (reopenLogEntry(s, logRec)) journal->end();
    return taken;
  }
  // A call record not written whole stops the take: the next station fills it.
  if (!fillTakenCall(s, note, data::HeldLock(s))) return taken;
  taken.appended = true;

  if (pinValid) {
    data::selectArea(s, kAreaPin);
    // A note that cannot be written stops the take here; the note as it stands
    // (the call record added, the counter not yet raised) is finished by the next
    // station once this one lets it go.
    if (!raisePinCounter(s, note, &*journal)) return taken;
    startSupportPeriod(s);
  }

  assignVar(s, "D_PIN", Value::str(padded(pin, 11)));
  assignVar(s, "D_START", Value::str(s.clock().time()));

  // An entry still live after its call is made is left to the note: the next station
  // deletes it (the call and the counter are found done).
  if (closeLogEntry(s, logRec)) journal->end();
  return taken;
}

bool closeCurrentCall(Session& s) {
  data::AreaGuard back(s);
  runtime::Clock& clock = s.clock();
  data::selectArea(s, kAreaIncident);
  Value ref = fieldOf(s, "REFERENCE");
  JournalNote note{{"OP", "CLOSE"},
                   {"CALL", std::to_string(data::recno(s))},
                   {"REF", std::to_string(ref.isNum() ? static_cast<long>(ref.asNum()) : 0)},
                   {"USER", desk::strVar(s, "THEUSER")},
                   {"DATE", std::to_string(clock.today())},
                   {"TIME", clock.time()}};
  {
    data::AreaGuard g(s);
    data::selectArea(s, kAreaPin);
    note["PINREC"] = std::to_string(data::eof(s) ? 0 : data::recno(s));
    data::selectArea(s, kAreaHistory);
    note["HIST"] = std::to_string(data::recordCount(s));
  }
  // Without its note nothing is changed: the call stays open.
  std::optional<CallJournal> journal = CallJournal::begin(s, note);
  if (!journal) return false;

  // The history copy first, with the closing values: until it is whole the call
  // record is not touched, so a copy that cannot be made leaves the call open and
  // whole. The call record marked closed is the point of no return. The note goes
  // only when the closing is done or undone without a trace; otherwise the next
  // station finishes (or undoes) what the note says.
  data::selectArea(s, kAreaIncident);
  std::uint32_t callRec = data::recno(s);
  std::vector<Value> values = closedValues(s, note);
  std::uint32_t added = 0;
  bool left = false;
  auto stayOpen = [&](bool traceLeft) {
    if (!traceLeft) journal->end();
    data::selectArea(s, kAreaIncident);
    runtime::DBGOTO(s, callRec);
    return false;
  };
  if (!copyToHistory(s, values, &added, &left)) return stayOpen(left);

  data::selectArea(s, kAreaIncident);
  runtime::DBGOTO(s, callRec);
  if (!markClosed(s, note)) {
    // The record as it is on disk now tells whether the closing went through.
    runtime::DBGOTO(s, callRec);
    if (data::logicalOf(s, "OPEN")) {
      data::selectArea(s, kAreaHistory);
      runtime::DBGOTO(s, added);
      return stayOpen(!removeLocked(s));
    }
  }
  bool done = true;
  data::selectArea(s, kAreaPin);
  if (!data::eof(s)) done = pinTakesClosedCall(s, values, note);
  if (done) {
    data::selectArea(s, kAreaIncident);
    runtime::DBGOTO(s, callRec);
    done = removeLocked(s);
  }
  if (done) journal->end();
  data::selectArea(s, kAreaIncident);
  data::goTop(s);
  assignVar(s, "D_PIN", Value::str(std::string(11, ' ')));
  assignVar(s, "D_START", Value::str(""));
  return true;
}

namespace {

// A take the note's station did not finish: the entry still waiting is taken as the
// station would have (the call record added when it is not there, the counter raised
// when it was not), then closed. False when it could not be finished now.
bool finishTake(Session& s, JournalNote n) {
  std::uint32_t logRec = static_cast<std::uint32_t>(num(n, "LOG"));
  data::selectArea(s, data::kAreaLog);
  if (logRec == 0 || logRec > data::recordCount(s)) return true;
  runtime::DBGOTO(s, logRec);
  // The entry's lock is held until the entry is closed.
  data::RecordLock entryLock(s);
  if (!entryLock.held()) return false;
  // Closed but not deleted is the claim of a take still under way.
  bool done = data::deleted(s);
  if (done || runtime::rtrimmed(textOf(s, "PIN")) != runtime::rtrimmed(str(n, "PIN")))
    return true;  // the take was finished (or the entry is not the one noted)
  // The call record: there, or blank where the station died before filling it (that
  // record is filled rather than another added), or added now.
  data::selectArea(s, kAreaIncident);
  if (findReference(s, 1, num(n, "REF")) == 0) {
    std::optional<data::HeldLock> callLock;
    if (n.count("INC"))
      for (std::uint32_t r = static_cast<std::uint32_t>(num(n, "INC")) + 1;
           !callLock && r <= data::recordCount(s); ++r) {
        runtime::DBGOTO(s, r);
        if (data::deleted(s) || !blankCopy(s)) continue;
        // The lock re-reads the record: still blank, it is the one to fill.
        data::HeldLock tried(s, data::recordLock(s));
        if (tried.held() && blankCopy(s)) callLock.emplace(std::move(tried));
      }
    if (!callLock) {
      if (!data::F_APPEND(s, /*keepLock=*/true)) return false;
      callLock.emplace(s);
    }
    if (!fillTakenCall(s, n, std::move(*callLock))) return false;
  }
  std::uint32_t pinRec = static_cast<std::uint32_t>(num(n, "PINREC"));
  data::selectArea(s, kAreaPin);
  if (num(n, "VALID") && pinRec >= 1 && pinRec <= data::recordCount(s)) {
    runtime::DBGOTO(s, pinRec);
    bool raised = false;
    if (n.count("CALLS")) {
      data::RecordLock lock(s);
      if (!lock.held()) return false;
      Value calls = fieldOf(s, "CALLS");
      raised = !(calls.isNum() && static_cast<long>(calls.asNum()) == num(n, "CALLS"));
    }
    if (!raised && !raisePinCounter(s, n, nullptr)) return false;
  }
  // Closed under the lock held since the check.
  data::selectArea(s, data::kAreaLog);
  runtime::DBGOTO(s, logRec);
  return closeEntry(s);
}

// A closing the note's station did not finish. The call record is marked closed
// only once its history copy is whole: a call record still open means the copy
// may be missing, blank or cut short, and the closing is undone (every copy of it
// and every blank record the station may have added after the history's end as
// noted is removed), leaving the call open and whole. A call record marked closed
// is finished: the PIN record given the call as its latest, the copy made when it
// is not there (filling a blank record left rather than adding another) and the
// call record deleted.
bool finishClose(Session& s, const JournalNote& n) {
  std::uint32_t callRec = static_cast<std::uint32_t>(num(n, "CALL"));
  data::selectArea(s, kAreaIncident);
  if (callRec == 0 || callRec > data::recordCount(s)) return true;
  runtime::DBGOTO(s, callRec);
  Value ref = fieldOf(s, "REFERENCE");
  if (data::deleted(s) || !ref.isNum() || static_cast<long>(ref.asNum()) != num(n, "REF"))
    return true;  // deleted: the closing was finished
  bool closed = !data::logicalOf(s, "OPEN");
  std::vector<Value> values = closedValues(s, n);

  // The history's records from the noted end on: this call's copy, and the blank
  // records no station holds (one at work holds the record it added).
  data::selectArea(s, kAreaHistory);
  std::uint32_t copy = 0;
  std::vector<std::uint32_t> blanks;
  for (std::uint32_t r = static_cast<std::uint32_t>(num(n, "HIST")) + 1; r <= data::recordCount(s);
       ++r) {
    runtime::DBGOTO(s, r);
    if (data::deleted(s)) continue;
    Value v = fieldOf(s, "REFERENCE");
    if (v.isNum() && static_cast<long>(v.asNum()) == num(n, "REF")) {
      if (copy == 0) copy = r;
      else blanks.push_back(r);
    } else if (blankCopy(s)) {
      blanks.push_back(r);
    }
  }
  auto removeRecord = [&](std::uint32_t r) {
    runtime::DBGOTO(s, r);
    // The lock is waited for: whoever holds it holds it for a moment only (another
    // station filling the record it added, or its file lock while it appends), and
    // this call's copy left beside the one the operator makes when they close the
    // call again would be the call twice in the history.
    data::RecordLock lock(s);
    if (!lock.held()) return false;
    bool ours = !data::deleted(s) &&
                (blankCopy(s) || static_cast<long>(data::numOf(s, "REFERENCE")) == num(n, "REF"));
    return !ours || removeHeld(s);
  };

  if (!closed) {
    bool ok = true;
    if (copy) ok = removeRecord(copy) && ok;
    for (std::uint32_t r : blanks) ok = removeRecord(r) && ok;
    return ok;
  }

  std::uint32_t pinRec = static_cast<std::uint32_t>(num(n, "PINREC"));
  data::selectArea(s, kAreaPin);
  if (pinRec >= 1 && pinRec <= data::recordCount(s)) {
    runtime::DBGOTO(s, pinRec);
    if (!pinTakesClosedCall(s, values, n)) return false;
  }
  data::selectArea(s, kAreaHistory);
  for (std::uint32_t r : blanks) {
    if (copy) {
      if (!removeRecord(r)) return false;
      continue;
    }
    runtime::DBGOTO(s, r);
    data::HeldLock lock(s, data::recordLock(s));
    if (!lock.held() || !blankCopy(s)) continue;
    if (!fillCopy(s, values, std::move(lock))) return false;
    copy = r;
  }
  std::uint32_t added = 0;
  bool left = false;
  if (!copy && !copyToHistory(s, values, &added, &left)) return false;
  return deleteCallRecord(s, callRec);
}

}  // namespace

bool editIntoHistory(Session& s, const records::ReadRecord& read, const std::vector<Value>& edited) {
  data::AreaGuard back(s);
  if (!data::areaUsed(s)) return false;
  const std::vector<runtime::FieldDef> defs = data::fieldDefs(s);
  int refAt = data::fieldPos(s, "REFERENCE") - 1;
  if (refAt < 0 || static_cast<std::size_t>(refAt) >= read.values.size() || !read.values[refAt].isNum())
    return false;
  long ref = static_cast<long>(read.values[refAt].asNum());
  data::selectArea(s, kAreaHistory);
  if (!data::areaUsed(s) || ref == 0) return false;
  std::uint32_t at = findReference(s, 1, ref);
  if (at == 0) return false;
  runtime::DBGOTO(s, at);
  // The history record as the operator read the call: their changes are compared
  // with the call as it was read, everything else is the history record's own.
  records::ReadRecord asRead = records::readRecord(s);
  std::vector<Value> mine = asRead.values;
  bool any = false;
  for (std::size_t i = 0; i < defs.size() && i < edited.size() && i < read.values.size(); ++i) {
    if (records::sameValue(defs[i], edited[i], read.values[i])) continue;
    int j = data::fieldPos(s, defs[i].name) - 1;
    if (j < 0) continue;
    asRead.values[static_cast<std::size_t>(j)] = read.values[i];
    mine[static_cast<std::size_t>(j)] = edited[i];
    any = true;
  }
  if (any) {
    records::SaveResult r = records::saveEdited(
        s, asRead, mine, 0, static_cast<int>(mine.size()) - 1,
        [&s](const std::vector<std::string>& f) { return records::askTakeMine(s, f); },
        /*withMemos=*/true);
    if (r == records::SaveResult::Gone) return false;
  }
  desk::LINE24(s,
               " Another station closed this call meanwhile: your changes went into its history record");
  return true;
}

void finishLeftCalls(Session& s) {
  for (int a : {kAreaPin, kAreaIncident, data::kAreaLog, kAreaHistory}) {
    data::AreaGuard g(s);
    data::selectArea(s, a);
    if (!data::areaUsed(s)) return;  // the call tables are not open here
  }
  data::AreaGuard back(s);
  std::map<int, std::uint32_t> at;
  for (int a : {kAreaPin, kAreaIncident, data::kAreaLog, kAreaHistory}) {
    data::selectArea(s, a);
    at[a] = data::recno(s);
  }
  forEachLeftNote(s, [&s](const JournalNote& n) {
    std::string op = str(n, "OP");
    if (op == "TAKE") return finishTake(s, n);
    if (op == "CLOSE") return finishClose(s, n);
    return true;
  });
  for (auto [a, r] : at) {
    data::selectArea(s, a);
    runtime::DBGOTO(s, r);
  }
}

}  // namespace virivu::calls
