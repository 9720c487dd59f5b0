// Fuzz target for the dashboard's request texts: any bytes as a form, a query or a
// Cookie header give values without fault; every value survives urlEncode and
// formFields unchanged; a date read back is written the same way.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dashboard/request_text.h"
#include "runtime/value/date.h"

using namespace virivu::dashboard;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  for (const auto& [key, value] : formFields(in)) {
    if (key.empty()) std::abort();  // a field without a name is never given
    auto back = formFields(urlEncode(key) + "=" + urlEncode(value));
    if (back.size() != 1 || back.begin()->first != key || back.begin()->second != value) std::abort();
  }
  (void)cookieValue(in, "virivu_dashboard");
  if (std::int32_t j = parseIsoDate(in.substr(0, 10))) {
    virivu::runtime::Ymd d = virivu::runtime::ymdFromJulian(j);
    char b[16];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", d.year, d.month, d.day);
    if (in.substr(0, 10) != b) std::abort();
  }
  return 0;
}
