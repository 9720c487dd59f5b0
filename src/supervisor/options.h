// The supervisor options that have screens of their own (see config_menu.h).
#pragma once

#include <string>
#include <string_view>

namespace virivu::runtime {
class Session;
}

namespace virivu::supervisor {

using runtime::Session;

// Options 9, 10, 11 and 15: the pick lists and the raw phone log, with their shared
// browse user function (0 ends, 1 goes on, 2 repaints).
void CAT1BROW(Session& s);
void CAT2BROW(Session& s);
void RESBROW(Session& s);
void LOGBROW(Session& s);
int DBCAT1(Session& s, int mode, int column);

// Option 12, the serial-number codes (CODES.CFG) that FSHOSER (data/serial_form.h)
// puts in place of a PIN's digits.
void editSerialCodes(Session& s);

// Option 14: issuing a block of new PINs to a customer.
void assignPinBlocks(Session& s);
// Opens the customer table in its area, data::kAreaCustomer (with customer.ntx when it
// exists) and seeks the customer number; true when found.
bool FOKCUS(Session& s, double number);

// Option 22: the system page (this machine's figures), with the date and time.
void systemPage(Session& s);

}  // namespace virivu::supervisor
