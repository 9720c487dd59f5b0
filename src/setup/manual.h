// The manual VIRIVU.DOC: a plain DOS text file (CR LF line ends) with a TABLE OF
// CONTENTS whose entries are "title ....... page" and chapters headed by FEh, a blank
// and the title, so the manual viewer's chapter list finds each one.
#pragma once

#include <string>

namespace virivu::setup {

std::string manualText();

}  // namespace virivu::setup
