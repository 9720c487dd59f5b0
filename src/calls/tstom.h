// TSTOM: a time of day "HH:MM:SS" as minutes since midnight, and the active time of
// a call that the closing window shows.
#pragma once

#include <string>
#include <string_view>

namespace virivu::runtime {
class Session;
}

namespace virivu::calls {

// Minutes since midnight (hours * 60 + minutes + seconds / 60), counted in whole
// seconds and divided as a real number; 0 for a text that is not an 8-character
// HH:MM:SS time of 00:00:00 to 23:59:59.
double TSTOM(std::string_view time);

// TSTOM(now) - TSTOM(start) as the closing window shows it: no leading blanks, with
// the session's decimals ("30.50"; negative after midnight; an empty start counts
// from midnight).
std::string minutesActive(runtime::Session& s, std::string_view now, std::string_view start);

// Registers TSTOM with the expression language (the host-callable form: any call
// other than one text argument gives 0).
void registerTstom();

}  // namespace virivu::calls
