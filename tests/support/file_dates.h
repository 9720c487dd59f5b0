// File dates on the desk's calendar: a test that ages a file for the desk to judge
// (swap files older than yesterday, indexes older than today) sets the file's time
// from the station's clock, never from the machine's, so it passes on any date.
//
// A faked machine clock (libfaketime, used to run the suite on another date) shifts
// the file times it reads back by its offset but not the times it is given; every
// date set here is set against that shift, measured on the file itself, so the desk
// reads back the date the test asked for. On a plain system the shift is zero.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>

#include "runtime/value/date.h"

namespace virivu::testing {

// What reading a file's time adds to the time it was set to (zero unless a faked
// clock stands between); the file's time is left as it was.
inline std::chrono::seconds fileTimeShift(const std::filesystem::path& p) {
  namespace fs = std::filesystem;
  using fs::file_time_type;
  const file_time_type was = fs::last_write_time(p);
  const file_time_type probe =
      file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(1'000'000'000));
  fs::last_write_time(p, probe);
  const auto shift = std::chrono::duration_cast<std::chrono::seconds>(fs::last_write_time(p) - probe);
  fs::last_write_time(p, was - shift);
  return shift;
}

// Local time of a Julian day and seconds past midnight.
inline std::time_t localTime(std::int32_t julian, int secondsOfDay) {
  runtime::Ymd d = runtime::ymdFromJulian(julian);
  std::tm local{};
  local.tm_year = d.year - 1900;
  local.tm_mon = d.month - 1;
  local.tm_mday = d.day;
  local.tm_sec = secondsOfDay;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

// The day and time to give a file so that it reads back as (julian, secondsOfDay):
// the same on a plain system, moved back by a faked clock's shift under one.
struct DayTime {
  std::int32_t julian;
  int secondsOfDay;
};
inline DayTime againstShift(const std::filesystem::path& p, std::int32_t julian, int secondsOfDay) {
  std::time_t t = localTime(julian, secondsOfDay) - fileTimeShift(p).count();
  std::tm local{};
  localtime_r(&t, &local);
  return {runtime::julianFromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
          local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec};
}

// The local day of a file's modification time, as the desk reads it.
inline std::int32_t fileDate(const std::filesystem::path& p) {
  const auto t = std::chrono::system_clock::to_time_t(
      std::chrono::file_clock::to_sys(std::filesystem::last_write_time(p)));
  std::tm local{};
  localtime_r(&t, &local);
  return runtime::julianFromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// Sets the file's modification time to local noon of the given Julian day.
inline void setFileDate(const std::filesystem::path& p, std::int32_t julian) {
  const std::time_t t = localTime(julian, 12 * 3600) - fileTimeShift(p).count();
  std::filesystem::last_write_time(
      p, std::filesystem::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(t)));
}

}  // namespace virivu::testing
