// The dashboard page's script and style sheet, built into the program (nothing is
// fetched from another site): the script asks for the figures every 2 seconds and
// redraws the charts when their version moved; the style sheet lays the charts out.
#pragma once

#include <string_view>

namespace virivu::dashboard {

std::string_view dashboardScript();
std::string_view dashboardStyle();

}  // namespace virivu::dashboard
