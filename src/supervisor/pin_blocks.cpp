// Option 14: issuing a block of new PINs to a customer, and FOKCUS, the customer
// look-up it validates the customer number with.
#include <cstdio>
#include <vector>

#include "data/areas.h"
#include "data/catalogue.h"
#include "data/locks.h"
#include "data/places.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "desk/line24.h"
#include "desk/screen_text.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "runtime/clock/clock.h"
#include "runtime/files/files.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/memvar/memvar.h"
#include "runtime/memvar/varfile.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/ui/entry_field.h"
#include "runtime/value/date.h"
#include "supervisor/dialogs.h"
#include "supervisor/options.h"

namespace virivu::supervisor {

using runtime::EntryField;
using runtime::Screen;
using runtime::Value;

namespace {

// Keeps the call and day limits from one run to the next: assignPinBlocks reads them as defaults
// and saves them once its form is accepted.
constexpr const char* kLimitsFile = "sclimits.cfg";

std::string text(Session& s, std::string_view field) {
  auto v = data::fieldValue(s, field);
  return v && v->isStr() ? v->asStr() : std::string();
}

// A value that is not a number counts as 0, which the customer entry takes as no customer.
double number(const Value& v) { return v.isNum() ? v.asNum() : 0; }

// Fills with zeros on the left, so 42 becomes 000042. Six is a minimum width: a number above
// 999999 would come out longer and lengthen the PIN.
std::string sixDigits(double n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06ld", static_cast<long>(n));
  return buf;
}

// The PIN table in its area with its PIN and PINCUST indexes, order 1.
bool openPins(Session& s, int tries) {
  data::selectArea(s, data::kAreaPin);
  const data::TableSpec* t = data::findTable("PIN");
  std::string prefix = data::prefixOf(s, t->place);
  if (!data::USE_NET(s, prefix + t->fileName(), false, tries)) return false;
  for (const char* idx : {"PIN.NTX", "PINCUST.NTX"})
    if (s.files().isFile(prefix + idx)) data::setIndex(s, prefix + idx);
  data::setOrder(s, 1);
  return true;
}

// The customer's values the new PINs take (the last of a block only).
struct Customer {
  std::string name, attn, addr1, addr2, city, state, zip, phone, fax;
};

Customer readCustomer(Session& s) {
  return {text(s, "NAME"),  text(s, "ATTN"), text(s, "ADDR1"), text(s, "ADDR2"), text(s, "CITY"),
          text(s, "STATE"), text(s, "ZIP"),  text(s, "PHONE"), text(s, "FAX")};
}

void showCustomer(Session& s, const Customer& c) {
  Screen& sc = s.screen();
  desk::ColorScope color(s, "CYAN");
  sc.clear(7, 2, 12, 54);
  sc.say(7, 5, c.name);
  sc.say(8, 5, c.attn);
  sc.say(9, 5, c.addr1);
  sc.say(10, 5, c.addr2);
  sc.say(11, 5, desk::trimmed(c.city) + ", " + c.state + "  " + c.zip);
  sc.say(12, 5, c.phone);
}

void refusedBox(Session& s, int refused) {
  Screen& sc = s.screen();
  desk::Window w(s, 10, 18, 16, 62);
  w.color("RED");
  sc.clear(10, 18, 16, 62);
  sc.box(10, 18, 16, 62, runtime::kFrameDouble, sc.attr());
  sc.box(11, 19, 15, 61, runtime::kFrameDouble, sc.attr());
  sc.box(12, 20, 14, 60, runtime::kFrameDouble, sc.attr());
  w.color("RBLINK");
  std::string msg = std::to_string(refused) + " PINs could not be assigned!";
  // The box is 45 columns wide from column 18. The message for 3 PINs has 29 characters, so it
  // starts at 18 + (45 - 29) / 2 = 26.
  sc.say(13, 18 + (45 - static_cast<int>(msg.size())) / 2, msg);
  for (int i = 0; i < 7; ++i) desk::TTONE(s, i % 2 ? 2323 : 4323, 1);
  desk::inkey(s, 60);
}

}  // namespace

bool FOKCUS(Session& s, double customerNumber) {
  data::selectArea(s, data::kAreaCustomer);
  const data::TableSpec* t = data::findTable("CUSTOMER");
  std::string prefix = data::prefixOf(s, t->place);
  if (!data::USE_NET(s, prefix + t->fileName(), false, 5)) return false;
  std::string index = prefix + "customer.ntx";
  if (s.files().isFile(index)) {
    data::setIndex(s, index);
    data::setOrder(s, 1);
    return runtime::DBSEEK(s, Value::num(customerNumber), false);
  }
  for (data::goTop(s); !data::eof(s);) {
    auto v = data::fieldValue(s, "CUSTOMER");
    if (v && v->isNum() && v->asNum() == customerNumber) return true;
    if (!data::skip(s)) break;
  }
  return false;
}

namespace {

// What the supervisor enters for a block: the PIN's type, month and year, the first
// and last number, the calls and days each new holder is allowed, the customer.
struct Block {
  Value type, month, year, first, end, calls, days;
  Value cust = Value::num(0, 6, 0);
};

void drawBlockScreen(Session& s, desk::Window& w) {
  Screen& sc = s.screen();
  // The full screen below the header: the number fields end at column 78, inside
  // the border; the options' list (down to row 24) is covered.
  sc.clear(1, 0, 24, 79);
  optionBox(s, 1, 22, "[ ASSIGN PIN BLOCKS/NUMBERS ]", 0, 79);
  w.color("INVERSE1");
  sc.say(23, 0, desk::PAD("Esc (Exit)   F1 (Help)", 80));
  w.color("YELLOW");
  sc.say(2, 5, "Format  (11 digits), ie: 30191006000");
  sc.say(3, 5, "Type  Month  Year  Number");
  sc.say(4, 5, " 9     99     99   999999");
}

// The defaults: today's month and year, the number after the table's last PIN, the
// limits of the last block (sclimits.cfg). False when the PIN table cannot be opened.
bool readDefaults(Session& s, Block& b) {
  std::string today = runtime::dateToText(s.clock().today(), false);
  b.type = Value::str("1");
  b.month = Value::str(today.substr(0, 2));
  b.year = Value::str(today.substr(today.size() - 2));
  if (!openPins(s, 6)) {
    desk::LINE24(s, "Could not open the PIN database!");
    return false;
  }
  data::goBottom(s);
  double last = 0;
  if (!data::eof(s)) {
    std::string pin = desk::trimmed(text(s, "PIN"));
    if (pin.size() >= 6) last = std::atof(pin.substr(pin.size() - 6).c_str());
  }
  b.first = Value::num(last + 1, 6, 0);
  b.end = Value::num(last + 1, 6, 0);
  runtime::Memvars& m = s.memvars();
  m.declarePrivate("X_3");
  m.declarePrivate("X_4");
  m.assign("X_3", Value::num(0));
  m.assign("X_4", Value::num(365));
  if (s.files().isFile(kLimitsFile)) (void)runtime::loadVariables(s, kLimitsFile);
  auto limit = [&m](const char* name, double fallback) {
    const Value* v = m.find(name);
    return Value::num(v && v->isNum() ? v->asNum() : fallback, 6, 0);
  };
  b.calls = limit("X_3", 0);
  b.days = limit("X_4", 365);
  return true;
}

// The customer number, checked against the customer table; the customer shown.
// False when left (Esc, or no number).
bool askCustomer(Session& s, desk::Window& w, Block& b, Customer& c) {
  Screen& sc = s.screen();
  w.color("WHITE");
  sc.say(6, 5, "Enter Customer Number: ");
  std::vector<EntryField> ask{EntryField::over("CUSTOMER", 6, 28, b.cust, "999999")};
  ask[0].valid = [&](EntryField&) { return number(b.cust) == 0 || FOKCUS(s, number(b.cust)); };
  if (!readForm(s, ask) || number(b.cust) == 0) return false;
  c = readCustomer(s);
  showCustomer(s, c);
  return true;
}

// The block's numbers and limits; false when left with Esc or the range is empty.
bool askBlock(Session& s, desk::Window& w, Block& b) {
  Screen& sc = s.screen();
  w.color("YELLOW");
  sc.say(14, 5, "Valid TYPEs: '0' through '9'");
  sc.say(15, 5, "Set the Maximum Calls to Zero (0) if no limit on number of calls.");
  sc.say(16, 5, "Set the Number of Days to Zero (0) if no limit on number of days.");

  w.color("WHITE");
  struct Row {
    const char* label;
    Value* v;
    const char* picture;
  };
  const Row rows[] = {{"Type: ", &b.type, "9"},
                      {"          Month: ", &b.month, "99"},
                      {"           Year: ", &b.year, "99"},
                      {"Starting Number: ", &b.first, "999999"},
                      {"  Ending Number: ", &b.end, "999999"},
                      {"  Maximum Calls: ", &b.calls, "999999"},
                      {" Number of Days: ", &b.days, "999999"}};
  std::vector<EntryField> form;
  int row = 6;
  for (const Row& r : rows) {
    int col = 73 - static_cast<int>(std::string(r.label).size());
    sc.say(row, col, r.label);
    form.push_back(EntryField::over(r.label, row, 73, *r.v, r.picture));
    ++row;
  }
  form[0].valid = [&](EntryField&) { return !desk::trimmed(b.type.asStr()).empty(); };
  form[3].valid = [&](EntryField&) { return number(b.first) > 0; };
  form[4].valid = [&](EntryField&) { return number(b.end) >= number(b.first); };
  form[5].valid = [&](EntryField&) { return number(b.calls) >= 0; };
  form[6].valid = [&](EntryField&) { return number(b.days) >= 0; };
  if (!readForm(s, form)) return false;
  return number(b.end) >= number(b.first);
}

// The limits are kept for the next block.
void keepLimits(Session& s, const Block& b) {
  runtime::Memvars& m = s.memvars();
  m.assign("X_3", Value::num(number(b.calls)));
  m.assign("X_4", Value::num(number(b.days)));
  if (runtime::Status st = runtime::saveVariables(s, kLimitsFile, "x_*"); !st)
    desk::LINE24(s, std::string("Cannot write ") + kLimitsFile + ": " + st.failure().message);
}

// Fills the new record of one PIN under its lock; the block's last PIN also takes the
// customer's address and the limits. False when the lock was refused (the error
// handler said why).
bool fillPin(Session& s, const std::string& pin, const Block& b, const Customer& c, bool last) {
  data::RecordLock lock(s);
  if (!lock.held()) return false;
  Value today = Value::date(s.clock().today());
  Value now = Value::str(s.clock().time());
  data::putField(s, "PIN", Value::str(pin));
  data::putField(s, "CUSTOMER", Value::num(number(b.cust)));
  data::putField(s, "DATE", today);
  data::putField(s, "LASTDATE", today);
  data::putField(s, "TIME", now);
  data::putField(s, "LASTTIME", now);
  if (last) {
    data::putField(s, "ADDRESS1", Value::str(c.addr1));
    data::putField(s, "ADDRESS2", Value::str(c.addr2));
    data::putField(s, "CITY", Value::str(c.city));
    data::putField(s, "STATE", Value::str(c.state));
    data::putField(s, "ZIP", Value::str(c.zip));
    data::putField(s, "PHONE1", Value::str(c.phone));
    data::putField(s, "PHONE2", Value::str(c.fax));
    std::string name = desk::trimmed(c.name);
    std::size_t blank = name.find(' ');
    if (blank != std::string::npos) {
      data::putField(s, "FNAME", Value::str(name.substr(0, blank)));
      data::putField(s, "LNAME", Value::str(name.substr(blank + 1, 15)));
    }
    data::putField(s, "CALLIMIT", Value::num(number(b.calls)));
    data::putField(s, "DAYS", Value::num(number(b.days)));
  }
  return true;
}

// Adds the block's PINs one by one, each line scrolling up the list; Esc stops. A
// PIN already there, or one that could not be added, is refused. Returns how many
// were refused.
int addBlock(Session& s, desk::Window& w, const Block& b, const Customer& c) {
  Screen& sc = s.screen();
  w.color("RBLINK");
  sc.say(13, 56, "Standby!");
  w.color("WHITE");
  sc.say(17, 56 - 40, "   Adding new/blank PIN records (no names)");

  const std::string type = desk::trimmed(b.type.asStr());
  const std::string prefix = type.substr(0, 1) + b.month.asStr() + b.year.asStr();
  long from = static_cast<long>(number(b.first)), to = static_cast<long>(number(b.end));
  long total = to - from + 1, count = 0;
  int refused = 0;
  for (long n = from; n <= to; ++n) {
    if (s.keyboard().peek() == runtime::key::kEsc) {
      (void)s.keyboard().poll();
      break;
    }
    std::string pin = prefix + sixDigits(static_cast<double>(n));
    ++count;
    sc.scroll(18, 2, 21, 77, 1);
    sc.say(21, 5,
           type + " " + b.month.asStr() + " " + b.year.asStr() + " " +
               sixDigits(static_cast<double>(n)) + "   " + pin + "   " + std::to_string(count) + " of " +
               std::to_string(total));
    data::selectArea(s, data::kAreaPin);
    if (runtime::DBSEEK(s, Value::str(pin), false)) {
      desk::LINE24(s, "PIN: " + pin + " already assigned!", "RBLINK", 4);
      ++refused;
      continue;
    }
    if (!data::F_APPEND(s) || !fillPin(s, pin, b, c, n == to)) {
      ++refused;
      continue;
    }
    data::commit(s);
  }
  return refused;
}

}  // namespace

void assignPinBlocks(Session& s) {
  data::AreaGuard back(s);
  desk::Window w(s);
  drawBlockScreen(s, w);
  Block b;
  Customer c;
  if (!readDefaults(s, b)) return;
  if (!askCustomer(s, w, b, c)) return;
  if (!askBlock(s, w, b)) return;
  keepLimits(s, b);
  if (!openPins(s, 6)) {
    desk::LINE24(s, "Could not open the PIN database!");
    return;
  }
  if (int refused = addBlock(s, w, b, c); refused > 0) refusedBox(s, refused);
}

}  // namespace virivu::supervisor
