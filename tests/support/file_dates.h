// File dates on the desk's calendar: a test that ages a file for the desk to judge
// (swap files older than yesterday, indexes older than today) sets the file's time
// from the station's clock, never from the machine's, so it passes on any date.
#pragma once

#include <ctime>
#include <filesystem>

#include "runtime/value/date.h"

namespace virivu::testing {

// Sets the file's modification time to local noon of the given Julian day.
inline void setFileDate(const std::filesystem::path& p, std::int32_t julian) {
  runtime::Ymd d = runtime::ymdFromJulian(julian);
  std::tm local{};
  local.tm_year = d.year - 1900;
  local.tm_mon = d.month - 1;
  local.tm_mday = d.day;
  local.tm_hour = 12;
  local.tm_isdst = -1;
  const std::time_t t = std::mktime(&local);
  std::filesystem::last_write_time(
      p, std::filesystem::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(t)));
}

}  // namespace virivu::testing
