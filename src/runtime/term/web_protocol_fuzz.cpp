// Feeds arbitrary messages to the browser station's decoders: what a page sends (only
// well-formed keys and mouse events pass, and they encode back to the same bytes) and
// what a page reads (a frame applied to a grid never writes outside it).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/term/web_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace virivu::runtime;
  std::string_view msg(reinterpret_cast<const char*>(data), size);
  if (auto e = web::decodeInput(msg)) {
    std::string again =
        e->kind == InputEvent::Kind::Key ? web::encodeKey(e->key) : web::encodeMouse(e->mouse);
    if (again != msg) std::abort();
  }
  ScreenFrame grid;
  grid.rows = 25;
  grid.cells.assign(25 * 80, Cell{});
  int changed = 0;
  if (web::applyFrame(msg, grid, &changed)) {
    if (grid.cells.size() != static_cast<std::size_t>(grid.rows) * 80) std::abort();
    if (changed < 0 || static_cast<std::size_t>(changed) > (size / 2)) std::abort();
  }
  return 0;
}
