// OPENDBFS: opens every table the desk keeps open, shared, in its fixed work area.
//
// Area 1 CUSTOMER (D_CUSLOC) with CUSTOMER, CUSTNAME, CUSTSHIP, CUSTPHON, CUSTZIP,
// order 1; area 2 PIN with PIN, PINCUST, PINFNAME, PINLNAME, order 1 (the PIN
// fast-find index PIN.VEZ rebuilt first when it is missing, stale with D_AINDEX on, or
// `force`); area 3 INCIDENT with INCIDENT, INCIPIN, INCIOPEN, order 3; area 4 LOG on
// its last record; area 5 HISTORY with HISTORY, HISTPIN, order 2; area 6 INLOG on
// its last record; area 9 PINAPPS. Relations: PIN positions CUSTOMER by CUSTOMER,
// INCIDENT positions PIN by PIN. The first table that does not open is reported
// through LINE24 (" Could not open the PIN database") and ends it with false; the
// areas opened so far stay open.
#pragma once

namespace virivu::runtime {
class Session;
}

namespace virivu::data {

bool OPENDBFS(runtime::Session& s, bool force = false);

}  // namespace virivu::data
