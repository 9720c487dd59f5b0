// FSHOSER: the serial-number form of a PIN, shown beside the PIN on the PIN screens,
// the note headers and the configuration report.
//
// The first five characters of the PIN with each digit d replaced by CODE_d of
// CODES.CFG (digits 0 to 9 in turn; a blank code leaves its digit), then the last six
// characters unchanged. CODES.CFG is opened shared in scratch area 8 (eight tries)
// and closed again; when it cannot be opened the digits 0 to 9 become A to J. The
// selected area is given back.
#pragma once

#include <string>
#include <string_view>

namespace virivu::runtime {
class Session;
}

namespace virivu::data {

std::string FSHOSER(runtime::Session& s, std::string_view pin);

// The serial form from the ten codes (code[d] for digit d; ' ' leaves the digit).
std::string serialForm(std::string_view pin, const char (&codes)[10]);

}  // namespace virivu::data
