// A figure as the dashboard gives it out: an SVG chart drawn here (title, axes with
// their units, a legend where there are several series), the same numbers as CSV
// (RFC 4180, UTF-8, one header row, rows ending CR LF, as the reports' CSV) and as
// JSON for the API. The charts tell their series apart by shape as well as colour
// (bars, a solid line with round marks, a dashed line with square marks) and print
// each bar's value, so they read the same printed in grey. Nothing but SVG
// presentation attributes is used: no script, no style sheet, nothing fetched.
#pragma once

#include <string>
#include <vector>

#include "dashboard/call_figures.h"

namespace virivu::dashboard {

// The rows of a figure as text cells (numbers with the figure's decimals).
std::vector<std::vector<std::string>> figureRows(const Figure& f);
// The holders table's rows (dates as YYYY-MM-DD; "" for no limit or no end).
std::vector<std::vector<std::string>> holderRows(const std::vector<Holder>& hs, std::int32_t today);

std::string csvOf(const std::vector<std::string>& columns,
                  const std::vector<std::vector<std::string>>& rows);
std::string jsonOf(const Figure& f, const std::vector<std::vector<std::string>>& rows);
std::string figureSvg(const Figure& f);

// Text made safe for HTML and SVG (& < > " ').
std::string escapeXml(std::string_view s);
// A JSON string literal.
std::string jsonString(std::string_view s);

}  // namespace virivu::dashboard
