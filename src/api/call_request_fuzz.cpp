// Fuzz target: any bytes as the body of POST /api/v1/calls. The first byte sets the
// number of incoming categories; the rest is the body. What is taken is a call whose
// file follows the front end's rules: it reads back as the same PIN, station, cells
// and phone, within a call file's size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "api/call_request.h"
#include "data/call_file.h"

using namespace virivu;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t categories = data[0] * 16u;
  std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto decoded = api::decodeCallRequest(body, categories);
  if (auto* err = std::get_if<api::FieldError>(&decoded)) {
    if (err->message.empty()) __builtin_trap();
    return 0;
  }
  const api::CallRequest& r = std::get<api::CallRequest>(decoded);
  std::string name = data::callFileName(r.pin);
  if (!data::isCallFileName(name)) __builtin_trap();
  std::string bytes =
      data::formatCallFile(r.categories, std::min(categories, api::kMaxCallCells), r.station, r.phone);
  if (bytes.size() > data::kCallFileMaxBytes) __builtin_trap();
  auto back = data::parseCallFile(name, bytes);
  if (!back || back->pin != r.pin || back->station != r.station || back->phone != r.phone)
    __builtin_trap();
  if (data::chosenCells(back->line1) != r.categories) __builtin_trap();
  return 0;
}
