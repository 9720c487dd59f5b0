// Printer set-up (PDRIVER and its model browse), the pre-print options (FPDRIVER).
//
// The current printer is the variable file pdriver.cfg: PD_NAME and PD_1 .. PD_16,
// copied from a model of PDRIVER.DBF. Each entry of the set-up lists sends one
// control string (an expression whose character value is the bytes) to the printer.
#pragma once

#include <string>

#include "runtime/session/session.h"

namespace virivu::reports {

using runtime::Session;

// The 16 entries: their texts, and the PD_ variable each sends (0: a form feed).
struct PrinterEntry {
  const char* text;
  int pd;
};
extern const PrinterEntry kPrinterEntries[16];

// Sends entry n (1-16) of the current printer to the printer destination.
void sendPrinterEntry(Session& s, int n);
// Loads pdriver.cfg; false when it is missing or unreadable.
bool loadPrinterConfig(Session& s);

void PDRIVER(Session& s);
// The model browse's user function (mode, column) -> answer.
int F_PDRIVER(Session& s, int mode, int column);
// Pre-print options starting on entry n (1-15; otherwise, or without pdriver.cfg, at once back).
void FPDRIVER(Session& s, int n);

}  // namespace virivu::reports
