// A browser over named fields of the selected work area: one column per field,
// headed by its name, as wide as the wider of the name and the field (dates 8,
// memos 6; a name the table does not have gets 10), run with the caller's user
// function. A move of the table that fails ends the browse and goes to the error
// handler. The supervisor's lists show their tables through it.
#pragma once

#include <string>
#include <vector>

#include "runtime/ui/browse.h"

namespace virivu::runtime {
class Session;
}

namespace virivu::desk {

void browseFields(runtime::Session& s, int top, int left, int bottom, int right,
                  const std::vector<std::string>& fields, runtime::BrowseUserFunc userFunc);

}  // namespace virivu::desk
