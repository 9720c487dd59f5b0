// Who the operating-system account running this process is to the desk.
//
// A terminal station runs under the operator's own account, so the account's name is
// the station's network name (the log-in recognises a registered operator by it). A
// browser station runs under the server's account, which says nothing about who sits
// at the browser: it has no network name, and its operator logs in with a password.
#pragma once

namespace virivu::runtime {

bool accountNamesOperator();
void setAccountNamesOperator(bool names);

}  // namespace virivu::runtime
