// Fuzz target: the .DBT memo reader, following the block numbers of the header and
// of the first bytes of the input.
#include <cstdint>

#include "runtime/table/coding.h"
#include "runtime/table/fuzz_memfd.h"
#include "runtime/table/memo_file.h"

using namespace virivu::runtime;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemFile mf(data, size);
  if (!mf.ok()) return 0;
  Result<MemoFile> m = MemoFile::open(mf.path(), false, true);
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (std::uint32_t block :
       {1u, 2u, size >= 8 ? getU32(data + 4) : 3u, size >= 4 ? getU32(data) - 1 : 4u}) {
    if (m) (void)m->read(block);
    (void)decodeMemo(bytes, block);
  }
  return 0;
}
