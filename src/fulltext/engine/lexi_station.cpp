/*
 * Fetches the session's engine from its application state under a fixed key.
 */
#include "fulltext/engine/lexi_station.h"

#include "runtime/session/session.h"

namespace virivu::fulltext {

LexiEngine& lexiEngine(runtime::Session& s) {
  return runtime::appStateOf<LexiEngine>(s, "fulltext.engine");
}

}  // namespace virivu::fulltext
