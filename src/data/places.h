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

}  // namespace virivu::data
