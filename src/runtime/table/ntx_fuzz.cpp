// Fuzz target: the .NTX reader (header, pages, seek, skip both ways, the full walk).
#include <cstdint>

#include "runtime/table/fuzz_memfd.h"
#include "runtime/table/ntx_index.h"

using namespace virivu::runtime;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemFile mf(data, size);
  if (!mf.ok()) return 0;
  Result<std::unique_ptr<NtxIndex>> x = NtxIndex::open(mf.path(), false, true);
  if (!x) return 0;
  NtxIndex& ix = **x;
  // A damaged tree may share pages between branches; bound the steps.
  int steps = 0;
  for (Result<bool> r = ix.first(); r && *r && steps < 20000; r = ix.next()) ++steps;
  steps = 0;
  for (Result<bool> r = ix.last(); r && *r && steps < 2000; r = ix.prev()) ++steps;
  bool found;
  for (const char* k : {"", "A", "M", "ZZZZ", "0"}) (void)ix.seek(k, found);
  (void)ix.walk([](std::string_view, std::uint32_t) {});
  return 0;
}
