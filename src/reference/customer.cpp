#include "reference/customer.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "data/areas.h"
#include "data/locks.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "desk/line24.h"
#include "desk/screen_text.h"
#include "desk/statline.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "records/fempedit.h"
#include "records/key_search.h"
#include "records/record_browser.h"
#include "records/table_browse.h"
#include "reference/record_values.h"
#include "runtime/clock/clock.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/value/format.h"

namespace virivu::reference {

using runtime::Session;
using runtime::Value;
namespace key = runtime::key;

namespace {

constexpr double kFirstIssued = 100000;
// Exclusive upper bound: both the highest-plus-one path and the walk refuse this number, so 999998
// is the last one that can be issued.
constexpr double kSeedNumber = 999999;

// True when some customer, deleted or not, has the number (area 1, order 1).
bool numberTaken(Session& s, double n) {
  const bool hidden = s.set().deleted;
  // With the deleted filter on, the seek would pass over deleted customers and report their
  // numbers as free. The caller's setting goes back right after the seek.
  s.set().deleted = false;
  const bool found = runtime::DBSEEK(s, Value::num(n));
  s.set().deleted = hidden;
  return found;
}

// Edits a new customer and adds it once the operator saves it (Esc adds nothing);
// the number shown while editing is the one free then, the one stored is taken
// under the table's lock at the save. The screen is the caller's to restore.
void addCustomer(Session& s) {
  runtime::Screen& scr = s.screen();
  desk::useColor(s, "BLUE");
  scr.clear(1, 0, 23, 79);
  scr.box(1, 0, 23, 79, runtime::kFrameSingle, scr.attr());
  const int order = data::order(s);
  const double n = nextCustomerNumber(s);
  if (n <= 0) {
    desk::LINE24(s, " No customer added: no free customer number was reached");
  } else {
    desk::setVar(s, "D_CUSNUM", Value::num(n));
    std::vector<Value> values = newCustomerValues(s, n);
    records::editFrame(s, "[ ADD A NEW RECORD - FULL SCREEN EDIT ]", "INVERSE2");
    if (records::FEMPEDITNEW(s, values)) {
      const double taken = addCustomerRecord(s, values);
      if (taken > 0) desk::setVar(s, "D_CUSNUM", Value::num(taken));
      else
        desk::LINE24(s, " No customer added: the customer table stayed locked, or no number was free");
    }
  }
  data::setOrder(s, order);
}

int refreshed(Session& s, int answer) {
  F_SHOCUS(s, false);
  desk::STATLINE2(s);
  return answer;
}

// Each value padded with blanks or cut to its width.
void put(Session& s, int row, int col, const std::string& text, int width) {
  // The padding wipes what a longer value of the previous record left on the screen.
  s.screen().say(row, col, desk::PAD(text, width));
}

std::string cityLine(Session& s, const char* city, const char* state, const char* zip) {
  using desk::trimmed;
  return trimmed(textField(s, city)) + ", " + trimmed(textField(s, state)) + "  " +
         trimmed(textField(s, zip));
}

}  // namespace

double nextCustomerNumber(Session& s) {
  // A deleted customer keeps its number: the walk sees every record.
  struct ShowDeleted {
    Session& s;
    bool was;
    ~ShowDeleted() { s.set().deleted = was; }
  } show{s, s.set().deleted};
  s.set().deleted = false;
  data::selectArea(s, data::kAreaCustomer);
  data::setOrder(s, 1);
  runtime::DBGOBOTTOM(s);
  if (!data::eof(s)) {
    const double next = numField(s, "CUSTOMER") + 1;
    if (next < kSeedNumber && next >= kFirstIssued && !numberTaken(s, next)) return next;
  }
  // The walk from 100000 up in number order; numbers below it are not in its way.
  double n = kFirstIssued;
  data::seek(s, Value::num(n), true);  // soft: the walk starts wherever it lands
  bool stopped = false;
  while (!data::eof(s) && numField(s, "CUSTOMER") <= n) {
    if (numField(s, "CUSTOMER") == n) ++n;
    runtime::DBSKIP(s, 1);
    if (s.keyboard().poll() == key::kEsc) {
      stopped = true;
      break;
    }
  }
  if (n >= kSeedNumber) return 0;
  // Stopped by Esc the walk may stand on a number a customer has: it is not issued.
  if (stopped && numberTaken(s, n)) return 0;
  return n;
}

std::vector<Value> newCustomerValues(Session& s, double number) {
  std::vector<Value> values;
  for (const runtime::FieldDef& f : data::fieldDefs(s)) {
    std::string_view name = f.name;
    Value v;
    if (name == "CUSTOMER") v = Value::num(number);
    else if (name == "DATE") v = Value::date(s.clock().today());
    else if (name == "ACTIVE") v = Value::logical(true);
    else if (name == "TYPE") v = Value::str("REG");
    else if (name == "CLASS") v = Value::str("AR");
    else if (f.type == 'N') v = Value::num(0);
    else if (f.type == 'D') v = Value::date(0);
    else if (f.type == 'L') v = Value::logical(false);
    else v = Value::str(std::string(f.type == 'M' ? 0 : static_cast<std::size_t>(f.len), ' '));
    values.push_back(v);
  }
  return values;
}

double addCustomerRecord(Session& s, const std::vector<Value>& values) {
  data::selectArea(s, data::kAreaCustomer);
  if (!data::areaUsed(s)) return 0;
  // The number is taken and the record added under the table's lock, so that two
  // stations adding at once take two numbers. The walk sees the table as the last
  // station to hold the lock left it.
  bool locked = false;
  for (int tries = 0; tries < 500 && !(locked = data::fileLock(s)); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (!locked) return 0;
  data::HeldLock lock(s);
  const double number = nextCustomerNumber(s);
  // A blank record a station killed while adding left is filled rather than another
  // added (under the file lock nobody else is adding).
  std::uint32_t blank = number > 0 ? leftBlankCustomer(s) : 0;
  if (blank) runtime::DBGOTO(s, blank);
  bool added = number > 0 && (blank || data::appendBlank(s));
  if (added) {
    const std::vector<runtime::FieldDef> defs = data::fieldDefs(s);
    for (std::size_t i = 0; i < defs.size() && i < values.size(); ++i) {
      if (defs[i].type == 'M') continue;
      // A field the table refuses (the error box said why) stops the customer here:
      // the record left is the blank one a later add fills.
      if (!runtime::FIELDPUT(
              s, static_cast<int>(i) + 1,
              std::string_view(defs[i].name) == "CUSTOMER" ? Value::num(number) : values[i])) {
        data::discardChanges(s);
        return 0;
      }
    }
    // Written under the lock: a customer whose write failed is not one added.
    if (!data::flush(s)) {
      data::discardChanges(s);
      return 0;
    }
  }
  return added ? number : 0;
}

std::uint32_t leftBlankCustomer(Session& s) {
  struct ShowDeleted {
    Session& s;
    bool was;
    ~ShowDeleted() { s.set().deleted = was; }
  } show{s, s.set().deleted};
  s.set().deleted = false;
  data::setOrder(s, 1);
  if (data::orderCount(s) == 0) return 0;
  data::seek(s, Value::num(0), true);  // soft: the blank records' number is 0
  for (; !data::eof(s) && numField(s, "CUSTOMER") == 0; runtime::DBSKIP(s, 1))
    if (!data::deleted(s)) return data::recno(s);
  return 0;
}

void removeLeftBlankCustomers(Session& s) {
  data::AreaGuard back(s);
  data::selectArea(s, data::kAreaCustomer);
  if (!data::areaUsed(s)) return;
  const int order = data::order(s);
  // Only under the file lock, which every station adding a customer holds: a blank
  // record found then is one a station that is gone left.
  if (data::FileLock lock(s); lock.held()) {
    for (std::uint32_t r = leftBlankCustomer(s); r != 0; r = leftBlankCustomer(s)) {
      runtime::DBGOTO(s, r);
      runtime::DBDELETE(s);
      runtime::DBCOMMIT(s);
      if (!data::deleted(s)) break;  // could not be written
    }
  }
  data::setOrder(s, order);
  data::goTop(s);
}

bool F_SHOCUS(Session& s, bool frame) {
  runtime::Screen& scr = s.screen();
  records::cursorOff(s);
  if (frame) {
    desk::useColor(s, "BLUE");
    scr.clear(1, 0, 24, 79);
    scr.box(1, 1, 11, 78, runtime::kFrameDouble, scr.attr());
    desk::useColor(s, "INVERSE2");
    scr.say(2, 2, " BILL TO:                              SHIP TO:                             ");
    scr.say(7, 2, " CUSTOMER #   TYPE   SALESPER   TERMS                  SHIPPER              ");
    scr.say(9, 2, " PHONE           ATTN                                        LASTDATE       ");
  }
  data::AreaGuard back(s);
  data::selectArea(s, data::kAreaCustomer);
  desk::useColor(s, "CYAN");
  put(s, 3, 3, textField(s, "NAME"), 30);
  put(s, 3, 41, textField(s, "SHIPNAME"), 30);
  put(s, 4, 3, textField(s, "ADDR1"), 30);
  put(s, 4, 41, textField(s, "SHIPADDR1"), 30);
  put(s, 5, 3, textField(s, "ADDR2"), 30);
  put(s, 5, 41, textField(s, "SHIPADDR2"), 30);
  put(s, 6, 3, cityLine(s, "CITY", "STATE", "ZIP"), 34);
  put(s, 6, 41, cityLine(s, "SHIPCITY", "SHIPSTATE", "SHIPZIP"), 34);
  put(s, 8, 3, runtime::strOf(numField(s, "CUSTOMER"), 6, 0), 6);
  put(s, 8, 16, textField(s, "TYPE"), 3);
  put(s, 8, 23, textField(s, "SALESPER"), 3);
  put(s, 8, 34, textField(s, "TERMS"), 20);
  put(s, 8, 57, textField(s, "SHIPPER"), 20);
  put(s, 10, 3, textField(s, "PHONE"), 14);
  put(s, 10, 19, textField(s, "ATTN"), 25);
  put(s, 10, 48, runtime::strOf(numField(s, "SALESYTD"), 10, 2), 10);
  put(s, 10, 63, dateText(s, dateField(s, "LASTDATE")), 8);
  desk::useColor(s, "WHITE");
  return true;
}

namespace {

// What the customers' browser does its own way: with D_ADDCUST on, Ctrl N adds a
// customer and Ctrl U or Del deletes or recalls the one under the cursor.
records::BrowserMode customerMode(Session& s) {
  records::BrowserMode m;
  m.area = data::kAreaCustomer;
  m.top = 12;
  m.left = 1;
  m.bottom = 21;
  m.right = 78;
  m.position = [&s] {
    removeLeftBlankCustomers(s);
    data::setOrder(s, 1);
  };
  m.frame = [&s] {
    runtime::Screen& scr = s.screen();
    desk::useColor(s, "BLUE");
    scr.say(0, 50, std::string(30, ' '));
    scr.clear(1, 0, 24, 79);
    F_SHOCUS(s, true);
    desk::useColor(s, "INVERSE1");
    scr.clear(22, 0, 23, 79);
    scr.say(22, 1,
            std::string("Esc (Exit)   F1 (Help)   ") +
                (desk::logVar(s, "D_ADDCUST") ? "Ctrl N (Add)   Ctrl U (Delete/Recall)" : ""));
    scr.say(23, 1, "Find:  F5(Customer)  F6(Name)  F7(ShipTo)  F8(Phone)  F9(Zip)");
    desk::useColor(s, "INVERSE");
    desk::CENTER1(s, "[ BROWSE THE CUSTOMER DATABASE ]", 11);
    desk::useColor(s, "WHITE");
    desk::STATLINE2(s);
    records::cursorOff(s);
  };
  m.refreshed = [&s](int answer) { return refreshed(s, answer); };
  m.ownKey = [&s](int k) -> std::optional<int> {
    const bool mayAdd = desk::logVar(s, "D_ADDCUST");
    switch (k) {
      case key::kCtrlU:
      case key::kDel:
        if (!mayAdd || data::eof(s)) return runtime::kBrowseGoOn;
        if (data::RecordLock lock(s); lock.held()) data::setDeleted(s, !data::deleted(s));
        return refreshed(s, runtime::kBrowseGoOn);
      case key::kCtrlN:
        if (!mayAdd) return runtime::kBrowseGoOn;
        {
          desk::Window w(s);
          addCustomer(s);
          data::selectArea(s, data::kAreaCustomer);
        }
        return refreshed(s, runtime::kBrowseRepaint);
      default: return std::nullopt;
    }
  };
  return m;
}

}  // namespace

int DB_CUST(Session& s, int mode, int /*column*/) {
  return records::browserKey(s, customerMode(s), mode);
}

void CUSTOMER(Session& s) {
  runtime::Screen& scr = s.screen();
  desk::Window w(s);
  desk::useColor(s, "WBLINK");
  scr.clear(24, 0, 24, 79);
  scr.say(24, 0, "Standby while I open the databases! ");
  if (!records::browseRecords(s, customerMode(s))) return;
  data::selectArea(s, data::kAreaCustomer);
  data::setOrder(s, 1);
}

}  // namespace virivu::reference
