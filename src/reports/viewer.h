// The report viewer: a report written to a text file shown 23 lines at a time, with
// search, printing and erasing from the file list.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/session/session.h"

namespace virivu::reports {

using runtime::Session;

void VIEWRPT(Session& s);
// Views a file by its DOS-style name; false when it is empty or cannot be read.
bool VIEWFILE(Session& s, std::string_view name);

// The viewer's position over the loaded lines.
struct ViewState {
  std::vector<std::string> lines;
  std::string name;
  std::uint64_t size = 0;
  int top = 0;     // first line shown, 0-based
  int offset = 1;  // first column shown, 1-based
  std::string search;
};
// SHOWLINS: draws rows 0-24 for the state.
void SHOWLINS(Session& s, const ViewState& v);
// Moves to the next line from `from` that holds the text; false when none does.
bool findNext(ViewState& v, int from, std::string_view text);

}  // namespace virivu::reports
