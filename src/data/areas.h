// The desk's work areas, by name.
//
// Each table the desk keeps open while it runs holds a fixed area (OPENDBFS opens
// it there, help opens its texts in theirs; the catalogue's area column says the
// same, and a test holds the two together). The other names are areas lent for a while to a table a screen opens
// of its own and closes again. Everything that selects an area selects it by one of
// these names; the functions taking an area take an int, which these convert to.
#pragma once

namespace virivu::data {

enum Area : int {
  // Kept open by OPENDBFS for the whole run.
  kAreaCustomer = 1,
  kAreaPin = 2,
  kAreaIncident = 3,
  kAreaLog = 4,
  kAreaHistory = 5,
  kAreaInlog = 6,
  kAreaPinapps = 9,  // the holder's applications, and the PIN notes' memo table
  kAreaHelp = 15,    // the help texts (MORAHELP), while help is shown

  // Lent for a while.
  kAreaWork = 8,     // a supervisor's list, the serial codes, the printer drivers,
                     // a report's work table
  kAreaColors = 10,  // the colour table while the colours are set up
  kAreaLookup = 14,  // the log-in's user table; the call screen's code list
  kAreaRefer = 15,   // the next call reference's table, for a moment (never while
                     // help is shown)

  // The database tools work with the desk's own tables closed: the table worked on
  // in area 1, a second one (the source of a copy, the table under a new structure)
  // in area 2.
  kAreaToolTable = 1,
  kAreaToolSecond = 2,
  // A table on its own in the first area, while the desk's tables are closed (the
  // start-up's creation and re-index of a table, the HTTP API's request table).
  kAreaAlone = 1,
};

}  // namespace virivu::data
