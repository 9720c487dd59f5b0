// The supervisor's list screens over a table: a browser over the current work area
// with one column per named field (the heading is the field's name, the width the
// wider of the name and the field), the desk's separators and a user function.
#pragma once

#include <string>
#include <vector>

#include "runtime/ui/browse.h"

namespace virivu::runtime {
class Session;
}

namespace virivu::supervisor {

void browseFields(runtime::Session& s, int top, int left, int bottom, int right,
                  const std::vector<std::string>& fields, runtime::BrowseUserFunc userFunc);

// The names of every field of the current area's table, in table order.
std::vector<std::string> fieldNames(runtime::Session& s);

}  // namespace virivu::supervisor
