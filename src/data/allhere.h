// ALLHERE: makes sure everything the desk needs is there, then opens it.
//
// In order: the configuration work (defaults, VIRIVU.cfg created or completed,
// D_LOGLOC, pdriver.cfg), the tables the desk creates when missing, the index groups
// (every group with an argument, e.g. "INDEX"), OPENDBFS. When the tables cannot all
// be opened, the four warnings follow on row 24 and start-up goes on. Problems of the
// configuration file (values that could not be read, a file that cannot be written)
// are shown on row 24 first.
#pragma once

#include <optional>
#include <string_view>

namespace virivu::runtime {
class Session;
}

namespace virivu::data {

// Returns true when every table opened.
bool ALLHERE(runtime::Session& s, std::optional<std::string_view> arg = std::nullopt);

}  // namespace virivu::data
