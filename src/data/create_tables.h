// Creation of the tables the desk owns, when they are missing.
//
// In this order: PDRIVER.DBF (start directory), MORACUST.CFG (D_CUSLOC), MORAHELP.DBF
// (the help location), CUSTOMER.DBF and CUSTMEMO.DBF (D_CUSLOC). Each is made in work
// area 1 through its structure work file ("PDRIVER.$$$", ...), then opened exclusively
// and given its seed records. A table that cannot be made (a directory that cannot
// be written) is reported on row 24 and the next one is tried.
#pragma once

namespace virivu::runtime {
class Session;
}

namespace virivu::data {

// Returns how many tables could not be made.
int createMissingTables(runtime::Session& s);

}  // namespace virivu::data
