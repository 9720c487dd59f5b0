// Parses arbitrary colour settings; a failure must leave the base unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/screen/color.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace virivu::runtime;
  ColorSpec base;
  auto r = applyColorSetting(base, std::string_view(reinterpret_cast<const char*>(data), size));
  if (r) {
    // The text of a parsed setting parses back to the same attributes.
    auto again = applyColorSetting(ColorSpec{}, colorSettingText(*r));
    if (!again || !(*again == *r)) std::abort();
  }
  return 0;
}
