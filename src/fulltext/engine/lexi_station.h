// The full-text engine of a station: each Session has its own LexiEngine (its own 64
// handles and lock table), made on first use and closed with the Session.
#pragma once

#include "fulltext/engine/lexi_engine.h"

namespace virivu::runtime {
class Session;
}

namespace virivu::fulltext {

LexiEngine& lexiEngine(runtime::Session& s);

}  // namespace virivu::fulltext
