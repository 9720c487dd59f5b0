// Small file functions of the maintenance screens.
//
// FIL_DATE(file): the file's date, the empty date (0) when it does not exist.
// FILESZ(file): its size in bytes, 9999999 when it does not exist.
// OKFILE(): true when the variable THEDB (trimmed, upper case) names an existing file
// as it stands or with ".DBF" added.
// ISDBF(file): accepts every file as a table (true).
#pragma once

#include <cstdint>
#include <string_view>

namespace virivu::runtime {
class Session;
}

namespace virivu::data {

std::int32_t FIL_DATE(runtime::Session& s, std::string_view file);
double FILESZ(runtime::Session& s, std::string_view file);
bool OKFILE(runtime::Session& s);
bool ISDBF(runtime::Session& s, std::string_view file);

// Registers FIL_DATE, FILESZ, OKFILE and ISDBF in the expression registry.
void registerFileFunctions();

}  // namespace virivu::data
