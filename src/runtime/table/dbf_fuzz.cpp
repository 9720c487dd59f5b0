// Fuzz target: the .DBF reader (header, count against size, every field of every
// record).
#include <cstdint>

#include "runtime/table/dbf_file.h"
#include "runtime/table/fuzz_memfd.h"

using namespace virivu::runtime;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemFile mf(data, size);
  if (!mf.ok()) return 0;
  Result<std::unique_ptr<DbfFile>> t = DbfFile::open(mf.path(), OpenMode{false, true});
  if (!t) return 0;
  DbfFile& d = **t;
  std::string rec(static_cast<std::size_t>(d.recLen()), ' ');
  Value v;
  std::uint32_t n = d.count() < 2000 ? d.count() : 2000;
  for (std::uint32_t r = 1; r <= n; ++r) {
    if (!d.read(r, rec.data())) break;
    for (const FieldDef& f : d.fields()) decodeField(f, rec.data(), v);
  }
  return 0;
}
