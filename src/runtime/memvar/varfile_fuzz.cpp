// Fuzz target: read any bytes as a variable file. What is read must save again and
// read back to the same variables.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/memvar/varfile.h"

using namespace virivu::runtime;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  VarFileContents c = decodeVarFile(bytes);
  auto again = encodeVarFile(c.records);
  if (!again.ok()) __builtin_trap();
  VarFileContents back = decodeVarFile(*again);
  if (!back.complete() || back.records.size() != c.records.size()) __builtin_trap();
  for (std::size_t i = 0; i < c.records.size(); ++i) {
    const Value& a = c.records[i].value;
    const Value& b = back.records[i].value;
    if (c.records[i].name != back.records[i].name || a.type() != b.type()) __builtin_trap();
    if (a.isStr() && a.asStr() != b.asStr()) __builtin_trap();
    if (a.isNum() && a.asNum() != b.asNum()) __builtin_trap();
    if (a.isDate() && a.asDate() != b.asDate()) __builtin_trap();
    if (a.isLogical() && a.asLogical() != b.asLogical()) __builtin_trap();
  }
  return 0;
}
