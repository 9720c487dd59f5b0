// Fuzz target: any bytes as a call file of the telephone front end. The first byte
// picks the file's name (a call-file name or not); the rest is the file. What reads
// as a call carries the name's PIN, a station of at most 8 characters, and cells
// that are all within line 1.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/call_file.h"

using namespace virivu::data;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* names[] = {"30112000.001", "99999999.999", "3011200.0001", "PIN.TXT",
                                "30112000.001.~0000abcd"};
  std::string name = names[data[0] % 5];
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto call = parseCallFile(name, bytes);
  if (!call) return 0;
  if (isCallFileName(name) && call->pin.size() != 11) __builtin_trap();
  if (call->station.size() > 8) __builtin_trap();
  if (call->line1.size() > bytes.size()) __builtin_trap();
  std::size_t max = (call->line1.size() + 1) / 2;
  for (int cell : chosenCells(call->line1))
    if (cell < 1 || static_cast<std::size_t>(cell) > max) __builtin_trap();
  return 0;
}
