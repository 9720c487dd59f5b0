#include "calls/call_records.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "calls/call_journal.h"

#include "data/catalogue.h"
#include "data/places.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "runtime/clock/clock.h"
#include "runtime/memvar/memvar.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/value/text.h"
#include "runtime/value/value.h"

namespace virivu::calls {

using runtime::Value;

namespace {

constexpr int kAreaLogEntry = 4;


Value field(Session& s, std::string_view name) {
  auto v = data::fieldValue(s, name);
  return v ? *v : Value();
}

std::string text(Session& s, std::string_view name) {
  Value v = field(s, name);
  return v.isStr() ? v.asStr() : std::string();
}

std::string memText(Session& s, std::string_view name) {
  const Value* v = s.memvars().find(name);
  return v && v->isStr() ? v->asStr() : std::string();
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
    data::waitRecordLock(s);
    Value v = field(s, "REFERENCE");
    ref = (v.isNum() ? v.asNum() : 0) + 1;
    data::putField(s, "REFERENCE", Value::num(ref));
    data::commit(s);
    data::unlock(s);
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
  Value start = field(s, "STARTDATE");
  if (start.isDate() && start.asDate() != 0) return;
  std::int32_t today = s.clock().today();
  data::waitRecordLock(s);
  data::putField(s, "STARTDATE", Value::date(today));
  Value days = field(s, "DAYS");
  if (days.isNum() && days.asNum() > 0)
    data::putField(s, "ENDDATE", Value::date(today + static_cast<std::int32_t>(days.asNum())));
  data::unlock(s);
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

// The call record of a taken call, under the record's lock (area 3 stands on it).
void fillTakenCall(Session& s, const JournalNote& n) {
  bool valid = num(n, "VALID") != 0;
  std::string pin = str(n, "PIN");
  data::waitRecordLock(s);
  data::putField(s, "REFERENCE", Value::num(static_cast<double>(num(n, "REF"))));
  data::putField(s, "OPEN", Value::logical(true));
  data::putField(s, "PIN", Value::str(pin));
  data::putField(s, "CUSTOMER", Value::num(static_cast<double>(num(n, "CUSTOMER"))));
  data::putField(s, "CATEGORY1", Value::str(str(n, "CAT1")));
  data::putField(s, "CATEGORY2", Value::str(str(n, "CAT2")));
  data::putField(s, "PHONE", Value::str(str(n, "PHONE")));
  data::putField(s, "DATE", Value::date(static_cast<std::int32_t>(num(n, "DATE"))));
  data::putField(s, "TIME", Value::str(str(n, "TIME")));
  data::putField(s, "TECHNICIAN", Value::str(str(n, "USER")));
  data::putField(s, "RESOLUTION", Value::str(valid ? "" : "*** INVALID PIN: " + runtime::rtrimmed(pin)));
  data::unlock(s);
}

// The PIN holder's latest call and counter (area 2 stands on the record). With a
// note, the counter as found under the lock is written into it before the record,
// so that a station repairing the change can tell whether the raise was written:
// nobody lowers a counter, so a counter still at that value was not raised.
void raisePinCounter(Session& s, JournalNote& n, CallJournal* journal) {
  data::waitRecordLock(s);
  Value calls = field(s, "CALLS");
  double before = calls.isNum() ? calls.asNum() : 0;
  if (journal) {
    n["CALLS"] = std::to_string(static_cast<long>(before));
    journal->write(n);
  }
  data::putField(s, "LASTCAT1", Value::str(str(n, "CAT1")));
  data::putField(s, "LASTCAT2", Value::str(str(n, "CAT2")));
  data::putField(s, "LASTDATE", Value::date(static_cast<std::int32_t>(num(n, "DATE"))));
  data::putField(s, "CALLS", Value::num(before + 1));
  data::unlock(s);
}

void closeLogEntry(Session& s, std::uint32_t logRec) {
  data::selectArea(s, kAreaLogEntry);
  runtime::DBGOTO(s, logRec);
  data::waitRecordLock(s);
  data::putField(s, "CLOSED", Value::logical(true));
  runtime::DBDELETE(s);
  data::unlock(s);
}

// The sixteen fields a closed call takes into the history.
const char* const kCopied[] = {"REFERENCE", "PIN",     "CUSTOMER",   "CATEGORY1", "CATEGORY2", "RESOLUTION",
                               "COMMENTS",  "PHONE",   "DATE",       "TIME",      "ENDDATE",   "ENDTIME",
                               "TECHNICIAN", "CLOSEDBY", "OPEN",     "NOTES"};

// The closing values on the call record area 3 stands on, under its lock.
void markClosed(Session& s, const JournalNote& n) {
  data::waitRecordLock(s);
  data::putField(s, "OPEN", Value::logical(false));
  data::putField(s, "CLOSEDBY", Value::str(str(n, "USER")));
  data::putField(s, "ENDDATE", Value::date(static_cast<std::int32_t>(num(n, "DATE"))));
  data::putField(s, "ENDTIME", Value::str(str(n, "TIME")));
  data::unlock(s);
}

// The PIN record (area 2, standing on it) takes the closed call as its latest.
void pinTakesClosedCall(Session& s, const std::vector<Value>& values, const JournalNote& n) {
  data::waitRecordLock(s);
  data::putField(s, "LASTCAT1", values[3]);
  data::putField(s, "LASTCAT2", values[4]);
  data::putField(s, "LASTRESOLU", values[5]);
  data::putField(s, "LASTDATE", Value::date(static_cast<std::int32_t>(num(n, "DATE"))));
  data::putField(s, "LASTTIME", Value::str(str(n, "TIME")));
  data::unlock(s);
}

// A copy of the closed call in HISTORY (area 5); false when it could not be added.
bool copyToHistory(Session& s, const std::vector<Value>& values) {
  data::selectArea(s, kAreaHistory);
  if (!data::F_APPEND(s)) return false;
  data::waitRecordLock(s);
  for (std::size_t i = 0; i < values.size(); ++i)
    if (!values[i].isNil()) data::putField(s, kCopied[i], values[i]);
  data::unlock(s);
  return true;
}

void deleteCallRecord(Session& s, std::uint32_t callRec) {
  data::selectArea(s, kAreaIncident);
  runtime::DBGOTO(s, callRec);
  data::waitRecordLock(s);
  runtime::DBDELETE(s);
  data::unlock(s);
}

// The record of the current area, from `from` on, not deleted, whose REFERENCE is ref.
std::uint32_t findReference(Session& s, std::uint32_t from, long ref) {
  std::uint32_t n = data::recordCount(s);
  for (std::uint32_t r = n; r >= std::max<std::uint32_t>(from, 1) && r > 0; --r) {
    runtime::DBGOTO(s, r);
    if (s.areas().current().deleted()) continue;
    Value v = field(s, "REFERENCE");
    if (v.isNum() && static_cast<long>(v.asNum()) == ref) return r;
  }
  return 0;
}

}  // namespace

TakenCall takeLogEntry(Session& s, bool pinValid) {
  data::AreaGuard back(s);
  TakenCall taken;
  data::selectArea(s, kAreaLogEntry);
  std::uint32_t logRec = data::recno(s);
  // The claim: the entry's lock re-reads it, so an entry another station took while
  // this operator was choosing is seen closed and refused. The lock is kept until the
  // entry is closed, so no second station can take it in the meantime; it is held
  // only for the writes below, never while anyone is asked anything.
  data::waitRecordLock(s);
  Value closed = field(s, "CLOSED");
  if (data::eof(s) || s.areas().current().deleted() || (closed.isLogical() && closed.asLogical())) {
    data::unlock(s);
    taken.refused = true;
    return taken;
  }
  std::string pin = text(s, "PIN");
  // An entry without a PIN is one another station's import has added but not yet
  // written (or never wrote, when it was stopped): not a call.
  if (runtime::trimmed(pin).empty()) {
    data::unlock(s);
    taken.refused = true;
    return taken;
  }
  // A station that died taking this entry left its call half made: it is finished
  // (the entry closed, the call that station's), and this take refused.
  std::string entry = std::to_string(logRec);
  if (anyLeftNote(s, [&](const JournalNote& n) { return str(n, "OP") == "TAKE" && str(n, "LOG") == entry; })) {
    data::unlock(s);
    finishLeftCalls(s);
    taken.refused = true;
    return taken;
  }
  std::string time = text(s, "TIME");
  JournalNote note{{"OP", "TAKE"},
                   {"LOG", std::to_string(logRec)},
                   {"PIN", pin},
                   {"CAT1", text(s, "CATEGORY1")},
                   {"CAT2", text(s, "CATEGORY2")},
                   {"PHONE", text(s, "PHONE")},
                   {"TIME", runtime::trimmed(time).empty() ? s.clock().time() : time},
                   {"DATE", std::to_string(s.clock().today())},
                   {"USER", memText(s, "THEUSER")},
                   {"VALID", pinValid ? "1" : "0"}};

  taken.reference = nextReference(s);
  note["REF"] = std::to_string(static_cast<long>(taken.reference));
  double customer = 0;
  if (pinValid) {
    data::selectArea(s, kAreaPin);
    Value cust = field(s, "CUSTOMER");
    customer = cust.isNum() ? cust.asNum() : 0;
    note["PINREC"] = std::to_string(data::recno(s));
  }
  note["CUSTOMER"] = std::to_string(static_cast<long>(customer));
  std::optional<CallJournal> journal = CallJournal::begin(s, note);
  if (journal) {
    // With the note written, the claim is the entry closed (deleted only once the
    // call is made) and its lock is let go: the imports of other stations, which
    // need the log's file lock, do not wait for the whole take. Without a note the
    // lock is kept to the end.
    data::selectArea(s, kAreaLogEntry);
    data::putField(s, "CLOSED", Value::logical(true));
    data::unlock(s);
  }

  // The call record first: when it cannot be added, the entry stays waiting and the
  // PIN holder's counter is not raised, so the call is not lost.
  data::selectArea(s, kAreaIncident);
  if (!data::F_APPEND(s)) {
    data::selectArea(s, kAreaLogEntry);
    if (journal) {
      runtime::DBGOTO(s, logRec);
      data::waitRecordLock(s);
      data::putField(s, "CLOSED", Value::logical(false));
      data::unlock(s);
      journal->end();
    } else {
      data::unlock(s);
    }
    return taken;
  }
  fillTakenCall(s, note);
  taken.appended = true;

  if (pinValid) {
    data::selectArea(s, kAreaPin);
    raisePinCounter(s, note, journal ? &*journal : nullptr);
    startSupportPeriod(s);
  }

  assignVar(s, "D_PIN", Value::str(padded(pin, 11)));
  assignVar(s, "D_START", Value::str(s.clock().time()));

  closeLogEntry(s, logRec);
  if (journal) journal->end();
  return taken;
}

bool closeCurrentCall(Session& s) {
  data::AreaGuard back(s);
  runtime::Clock& clock = s.clock();
  data::selectArea(s, kAreaIncident);
  Value ref = field(s, "REFERENCE");
  JournalNote note{{"OP", "CLOSE"},
                   {"CALL", std::to_string(data::recno(s))},
                   {"REF", std::to_string(ref.isNum() ? static_cast<long>(ref.asNum()) : 0)},
                   {"USER", memText(s, "THEUSER")},
                   {"DATE", std::to_string(clock.today())},
                   {"TIME", clock.time()}};
  {
    data::AreaGuard g(s);
    data::selectArea(s, kAreaPin);
    note["PINREC"] = std::to_string(data::eof(s) ? 0 : data::recno(s));
    data::selectArea(s, kAreaHistory);
    note["HIST"] = std::to_string(data::recordCount(s));
  }
  std::optional<CallJournal> journal = CallJournal::begin(s, note);

  data::selectArea(s, kAreaIncident);
  markClosed(s, note);
  // The sixteen fields, read once the call record holds its closing values.
  std::vector<Value> values;
  for (const char* f : kCopied) values.push_back(field(s, f));
  std::uint32_t callRec = data::recno(s);

  data::selectArea(s, kAreaPin);
  if (!data::eof(s)) pinTakesClosedCall(s, values, note);

  bool copied = copyToHistory(s, values);
  if (copied) deleteCallRecord(s, callRec);
  if (journal) journal->end();
  data::selectArea(s, kAreaIncident);
  data::goTop(s);
  assignVar(s, "D_PIN", Value::str(std::string(11, ' ')));
  assignVar(s, "D_START", Value::str(""));
  return copied;
}

namespace {

// A take the note's station did not finish: the entry still waiting is taken as the
// station would have (the call record added when it is not there, the counter raised
// when it was not), then closed. False when it could not be finished now.
bool finishTake(Session& s, JournalNote n) {
  std::uint32_t logRec = static_cast<std::uint32_t>(num(n, "LOG"));
  data::selectArea(s, kAreaLogEntry);
  if (logRec == 0 || logRec > data::recordCount(s)) return true;
  runtime::DBGOTO(s, logRec);
  data::waitRecordLock(s);
  // Closed but not deleted is the claim of a take still under way.
  bool done = s.areas().current().deleted();
  if (done || runtime::rtrimmed(text(s, "PIN")) != runtime::rtrimmed(str(n, "PIN"))) {
    data::unlock(s);
    return true;  // the take was finished (or the entry is not the one noted)
  }
  data::selectArea(s, kAreaIncident);
  if (findReference(s, 1, num(n, "REF")) == 0) {
    if (!data::F_APPEND(s)) {
      data::selectArea(s, kAreaLogEntry);
      data::unlock(s);
      return false;
    }
    fillTakenCall(s, n);
  }
  std::uint32_t pinRec = static_cast<std::uint32_t>(num(n, "PINREC"));
  data::selectArea(s, kAreaPin);
  if (num(n, "VALID") && pinRec >= 1 && pinRec <= data::recordCount(s)) {
    runtime::DBGOTO(s, pinRec);
    bool raised = false;
    if (n.count("CALLS")) {
      data::waitRecordLock(s);
      Value calls = field(s, "CALLS");
      raised = !(calls.isNum() && static_cast<long>(calls.asNum()) == num(n, "CALLS"));
      data::unlock(s);
    }
    if (!raised) raisePinCounter(s, n, nullptr);
  }
  closeLogEntry(s, logRec);
  return true;
}

// A closing the note's station did not finish: the call record closed, the PIN
// record given the call as its latest, the copy added to the history when it is not
// there, and the call record deleted.
bool finishClose(Session& s, const JournalNote& n) {
  std::uint32_t callRec = static_cast<std::uint32_t>(num(n, "CALL"));
  data::selectArea(s, kAreaIncident);
  if (callRec == 0 || callRec > data::recordCount(s)) return true;
  runtime::DBGOTO(s, callRec);
  Value ref = field(s, "REFERENCE");
  if (s.areas().current().deleted() || !ref.isNum() || static_cast<long>(ref.asNum()) != num(n, "REF"))
    return true;  // deleted: the closing was finished
  Value open = field(s, "OPEN");
  if (open.isLogical() && open.asLogical()) markClosed(s, n);
  std::vector<Value> values;
  for (const char* f : kCopied) values.push_back(field(s, f));
  std::uint32_t pinRec = static_cast<std::uint32_t>(num(n, "PINREC"));
  data::selectArea(s, kAreaPin);
  if (pinRec >= 1 && pinRec <= data::recordCount(s)) {
    runtime::DBGOTO(s, pinRec);
    pinTakesClosedCall(s, values, n);
  }
  data::selectArea(s, kAreaHistory);
  if (findReference(s, static_cast<std::uint32_t>(num(n, "HIST")) + 1, num(n, "REF")) == 0 &&
      !copyToHistory(s, values))
    return false;
  deleteCallRecord(s, callRec);
  return true;
}

}  // namespace

void finishLeftCalls(Session& s) {
  for (int a : {kAreaPin, kAreaIncident, kAreaLogEntry, kAreaHistory}) {
    data::AreaGuard g(s);
    data::selectArea(s, a);
    if (!data::areaUsed(s)) return;  // the call tables are not open here
  }
  data::AreaGuard back(s);
  std::map<int, std::uint32_t> at;
  for (int a : {kAreaPin, kAreaIncident, kAreaLogEntry, kAreaHistory}) {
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
