#include "fulltext/engine/lexi_station.h"

#include "runtime/session/session.h"

namespace virivu::fulltext {

LexiEngine& lexiEngine(runtime::Session& s) {
  return runtime::attach(s.lexiSlot, [] { return new LexiEngine; });
}

}  // namespace virivu::fulltext
