/*
 * Holds one process-wide flag, atomic so that threads may read it during a change.
 */
#include "runtime/session/station_identity.h"

#include <atomic>

namespace virivu::runtime {

namespace {
std::atomic<bool> gNames{true};
}

bool accountNamesOperator() { return gNames.load(); }
void setAccountNamesOperator(bool names) { gNames.store(names); }

}  // namespace virivu::runtime
