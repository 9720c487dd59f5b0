// The installation kit: makes a complete installation of the desk in a directory.
//
// Every table an installation supplies (PIN, PINMEMO, INCIDENT, LOG, HISTORY, INLOG,
// PINAPPS, CAT1, CAT2, RESOLUTE, REFER.CFG, CODES.CFG, CALLOG.CFG, MENU, OPEN) with the
// field widths of the catalogue (data/catalogue.h, documented in the README), the drop
// directory LOG, the manual VIRIVU.DOC and the report forms (setup/report_forms.h). CALLOG.CFG gets a supervisor whose
// password comes from the caller (a setting, never built in) and is stored as a
// salted hash (data/password_hash.h); without one the supervisor has no usable
// password ("!"). The desk's own configuration, the tables it creates and every
// index are left to the desk's first start. With `demo`, a believable sample: customers, PIN holders, pick lists,
// an INLOG category list, users, open and closed calls and call files waiting in LOG;
// `pins` sets the number of PIN holders (for load and benchmark runs). An existing
// installation is never overwritten: when any file the kit would write is there,
// nothing is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/error/result.h"

namespace virivu::setup {

struct SetupOptions {
  bool demo = false;
  int pins = -1;                   // PIN holders to make; -1: 300 with demo, none without
  std::string supervisorPassword;  // empty: the supervisor has no usable password
  std::int32_t today = 0;          // Julian day of the dates written; 0: the system's today
  unsigned seed = 1993;            // the sample is the same for the same seed
};

struct SetupReport {
  std::vector<std::string> written;  // files and directories made, relative to the directory
  int pins = 0;
  int customers = 0;
  int callFiles = 0;
};

// Makes the installation in `hostDir` (created when missing).
runtime::Result<SetupReport> makeInstallation(const std::string& hostDir, const SetupOptions& opt);

}  // namespace virivu::setup
