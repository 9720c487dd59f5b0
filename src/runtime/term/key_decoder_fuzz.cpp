// Feeds arbitrary terminal bytes to the key decoder, in pieces as a terminal sends them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/term/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  virivu::runtime::KeyDecoder d;
  std::string_view all(reinterpret_cast<const char*>(data), size);
  std::size_t step = size ? data[0] % 7 + 1 : 1;
  for (std::size_t i = 0; i < all.size(); i += step) {
    d.feed(all.substr(i, step));
    while (d.next()) {
    }
  }
  while (d.pending()) {
    d.flushEscape();
    while (d.next()) {
    }
  }
  return 0;
}
