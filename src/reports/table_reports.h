// The reports over the PIN, call history and open-call tables: the selection dialog
// (order and filter), the work index for orders without a permanent index, the
// destination, the report form, and the table reopened as the desk keeps it.
#pragma once

#include "runtime/session/session.h"

namespace virivu::reports {

using runtime::Session;

void PINLIST(Session& s);
void PINPHONE(Session& s);
void PINRPT(Session& s);
void USAGE(Session& s);
void CALL_LOG(Session& s);
void OPENCALL(Session& s);
void PINPRO(Session& s);

// The lists of the small tables, the labels and the configuration report.
void OPENLIST(Session& s);
void CAT1LIST(Session& s);
void CAT2LIST(Session& s);
void RESOLIST(Session& s);
void CUSTLIST(Session& s);
void PINLAB(Session& s);
void CUSLAB(Session& s);
void CFRPT(Session& s);

// Reopens a table of the desk in its area with its standard indexes, order and
// relation ("PIN", "INCIDENT", "HISTORY"); false (and the message on row 24) when it fails.
bool reopenStandard(Session& s, const char* table);

}  // namespace virivu::reports
