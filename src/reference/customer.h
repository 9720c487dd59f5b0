// The customer browser: the customer under the cursor in a bill-to / ship-to panel
// (rows 1-11), the table below it (rows 12-21), the key legend on rows 22-23.
//
// CUSTOMER works on the customer table in area 1 and leaves it in order 1 (the PIN
// table's relation seeks in area 1's controlling order). DB_CUST is its user
// function: F5-F9 a key search by number, name, ship-to name, the last four digits
// of the phone and ZIP; a data key the key search on the current order; Esc or
// Enter ends. With D_ADDCUST on, Ctrl N adds a customer with the next free number
// and Ctrl U or Del deletes or recalls the one under the cursor.
//
// nextCustomerNumber() is the free-number walk: the highest number + 1 while that
// is below 999999, else the first number from 100000 up that no customer has. Esc
// during the walk stops it; the number reached is used only when no customer has
// it (0 then: no customer is added). A number any customer has, deleted or not, is
// never chosen; 0 also when every number up to 999998 is taken.
// A new customer is edited before it is added: Esc adds nothing, and the number is
// taken under the table's lock when the operator saves (addCustomerRecord), so
// stations adding at once take distinct numbers.
// F_SHOCUS draws the panel's values; with `frame` the box and headings too.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/value/value.h"

namespace virivu::runtime {
class Session;
}

namespace virivu::reference {

void CUSTOMER(runtime::Session& s);
int DB_CUST(runtime::Session& s, int mode, int column);
bool F_SHOCUS(runtime::Session& s, bool frame);
double nextCustomerNumber(runtime::Session& s);
// The values a new customer starts from (number, today, active, REG, AR; the rest
// blank), one per field of area 1's table.
std::vector<runtime::Value> newCustomerValues(runtime::Session& s, double number);
// Adds a customer with the values under the table's lock, with the next number free
// then; that number, or 0 when none was added (no free number, the lock not had).
double addCustomerRecord(runtime::Session& s, const std::vector<runtime::Value>& values);
// A record with no customer number that is not deleted (a station killed between
// appending and filling it left it), from area 1's order 1; 0 when there is none.
std::uint32_t leftBlankCustomer(runtime::Session& s);
// Removes such records, under the table's file lock (the browser does this on entry).
void removeLeftBlankCustomers(runtime::Session& s);

}  // namespace virivu::reference
