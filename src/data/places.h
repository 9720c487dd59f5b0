// Where a catalogue table lives, as a path prefix read from the configuration at the
// moment of use: D_DBLOC, D_CUSLOC, the start directory (""), or for the help table
// "\mora\" when a shared installation of several modules is there.
#pragma once

#include <string>

#include "data/catalogue.h"

namespace virivu::runtime {
class Session;
}

namespace virivu::data {

std::string prefixOf(runtime::Session& s, Place p);

// Whether files can be made in a directory (a DOS prefix, "" the start directory):
// a probe file is made there and removed. *host is the directory's host path.
bool directoryWritable(runtime::Session& s, const std::string& dosDir, std::string* host = nullptr);
// At start-up: when the table directory (D_DBLOC) cannot be written, row 24 says so
// once, in plain words, and the run's writing choices are refused (mayWrite).
void checkInstallationWritable(runtime::Session& s);
// False, after row 24 has said why, when this run found the installation cannot be
// written; a choice that writes the tables asks this first.
bool mayWrite(runtime::Session& s);

}  // namespace virivu::data
