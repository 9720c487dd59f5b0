#include "calls/call_records.h"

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

void waitLock(Session& s) {
  while (!data::recordLock(s)) {
  }
}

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
    waitLock(s);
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
  waitLock(s);
  data::putField(s, "STARTDATE", Value::date(today));
  Value days = field(s, "DAYS");
  if (days.isNum() && days.asNum() > 0)
    data::putField(s, "ENDDATE", Value::date(today + static_cast<std::int32_t>(days.asNum())));
  data::unlock(s);
}

TakenCall takeLogEntry(Session& s, bool pinValid) {
  data::AreaGuard back(s);
  TakenCall taken;
  data::selectArea(s, kAreaLogEntry);
  std::uint32_t logRec = data::recno(s);
  // The claim: the entry's lock re-reads it, so an entry another station took while
  // this operator was choosing is seen closed and refused. The lock is kept until the
  // entry is closed, so no second station can take it in the meantime; it is held
  // only for the writes below, never while anyone is asked anything.
  waitLock(s);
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
  std::string cat1 = text(s, "CATEGORY1"), cat2 = text(s, "CATEGORY2");
  std::string phone = text(s, "PHONE"), time = text(s, "TIME");

  taken.reference = nextReference(s);
  std::int32_t today = s.clock().today();
  double customer = 0;
  if (pinValid) {
    data::selectArea(s, kAreaPin);
    Value cust = field(s, "CUSTOMER");
    customer = cust.isNum() ? cust.asNum() : 0;
  }

  // The call record first: when it cannot be added, the entry stays waiting and the
  // PIN holder's counter is not raised, so the call is not lost.
  data::selectArea(s, kAreaIncident);
  if (!data::F_APPEND(s)) {
    data::selectArea(s, kAreaLogEntry);
    data::unlock(s);
    return taken;
  }
  waitLock(s);
  data::putField(s, "REFERENCE", Value::num(taken.reference));
  data::putField(s, "OPEN", Value::logical(true));
  data::putField(s, "PIN", Value::str(pin));
  data::putField(s, "CUSTOMER", Value::num(customer));
  data::putField(s, "CATEGORY1", Value::str(cat1));
  data::putField(s, "CATEGORY2", Value::str(cat2));
  data::putField(s, "PHONE", Value::str(phone));
  data::putField(s, "DATE", Value::date(today));
  data::putField(s, "TIME", Value::str(runtime::trimmed(time).empty() ? s.clock().time() : time));
  data::putField(s, "TECHNICIAN", Value::str(memText(s, "THEUSER")));
  data::putField(s, "RESOLUTION",
                 Value::str(pinValid ? "" : "*** INVALID PIN: " + runtime::rtrimmed(pin)));
  data::unlock(s);
  taken.appended = true;

  if (pinValid) {
    data::selectArea(s, kAreaPin);
    waitLock(s);
    data::putField(s, "LASTCAT1", Value::str(cat1));
    data::putField(s, "LASTCAT2", Value::str(cat2));
    data::putField(s, "LASTDATE", Value::date(today));
    Value calls = field(s, "CALLS");
    data::putField(s, "CALLS", Value::num((calls.isNum() ? calls.asNum() : 0) + 1));
    data::unlock(s);
    startSupportPeriod(s);
  }

  assignVar(s, "D_PIN", Value::str(padded(pin, 11)));
  assignVar(s, "D_START", Value::str(s.clock().time()));

  data::selectArea(s, kAreaLogEntry);
  runtime::DBGOTO(s, logRec);
  waitLock(s);
  data::putField(s, "CLOSED", Value::logical(true));
  runtime::DBDELETE(s);
  data::unlock(s);
  return taken;
}

bool closeCurrentCall(Session& s) {
  data::AreaGuard back(s);
  runtime::Clock& clock = s.clock();
  std::int32_t today = clock.today();
  std::string now = clock.time();
  std::string user = memText(s, "THEUSER");

  data::selectArea(s, kAreaIncident);
  waitLock(s);
  data::putField(s, "OPEN", Value::logical(false));
  data::putField(s, "CLOSEDBY", Value::str(user));
  data::putField(s, "ENDDATE", Value::date(today));
  data::putField(s, "ENDTIME", Value::str(now));
  data::unlock(s);
  // The sixteen fields, read once the call record holds its closing values.
  static const char* const kCopied[] = {
      "REFERENCE", "PIN",     "CUSTOMER",   "CATEGORY1", "CATEGORY2", "RESOLUTION",
      "COMMENTS",  "PHONE",   "DATE",       "TIME",      "ENDDATE",   "ENDTIME",
      "TECHNICIAN", "CLOSEDBY", "OPEN",     "NOTES"};
  std::vector<Value> values;
  for (const char* f : kCopied) values.push_back(field(s, f));
  std::uint32_t callRec = data::recno(s);

  data::selectArea(s, kAreaPin);
  if (!data::eof(s)) {
    waitLock(s);
    data::putField(s, "LASTCAT1", values[3]);
    data::putField(s, "LASTCAT2", values[4]);
    data::putField(s, "LASTRESOLU", values[5]);
    data::putField(s, "LASTDATE", Value::date(today));
    data::putField(s, "LASTTIME", Value::str(now));
    data::unlock(s);
  }

  bool copied = false;
  data::selectArea(s, kAreaHistory);
  if (data::F_APPEND(s)) {
    waitLock(s);
    for (std::size_t i = 0; i < values.size(); ++i)
      if (!values[i].isNil()) data::putField(s, kCopied[i], values[i]);
    data::unlock(s);
    copied = true;
  }

  data::selectArea(s, kAreaIncident);
  if (copied) {
    runtime::DBGOTO(s, callRec);
    waitLock(s);
    runtime::DBDELETE(s);
    data::unlock(s);
  }
  data::goTop(s);
  assignVar(s, "D_PIN", Value::str(std::string(11, ' ')));
  assignVar(s, "D_START", Value::str(""));
  return copied;
}

}  // namespace virivu::calls
