// The feature procedures that the main menu and its hot keys reach, by their desk
// names (EDITPIN, INCOMING, CLOSEPIN, EDITNOTE, SCMENU, REPORTS, OPENPIN, PINBROW,
// HISTORY, CUSTOMER, CONFIG, and the displays DISPPIN and FSHOAPPS).
//
// Each feature unit registers its procedure once at program start, before any
// session runs (registerMenuProc("EDITPIN", EDITPIN)). A name with nothing
// registered is not part of this build: its menu prompt gives the refusal beep, and
// a display (DISPPIN, FSHOAPPS) draws nothing. The main menu looks names up at the
// moment of the choice, so registration order does not matter.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/session/session.h"

namespace virivu::desk {

using runtime::Session;

using MenuProc = std::function<void(Session&)>;

void registerMenuProc(std::string_view name, MenuProc proc);
void unregisterMenuProc(std::string_view name);
// The registered procedure; null when none.
const MenuProc* menuProc(std::string_view name);
// Runs the procedure when registered; false when it is not there.
bool runMenuProc(Session& s, std::string_view name);

// Every name the main menu reaches, and those of them not registered.
const std::vector<std::string>& menuProcNames();
std::vector<std::string> missingMenuProcs();

}  // namespace virivu::desk
