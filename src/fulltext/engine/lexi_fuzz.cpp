// Fuzz target for opening and searching an index file: the input is a query
// (its first byte gives the length) followed by the file's bytes. Whatever the
// bytes, open must refuse or succeed cleanly, and a search must hand back record
// numbers in ascending order, each once, none beyond the count the header claims.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fulltext/engine/lexi_engine.h"
#include "fulltext/engine/lexi_format.h"

namespace {

const std::string& scratchFile() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/lexi-fuzz-XXXXXX";
    const char* dir = ::mkdtemp(tmpl);
    if (!dir) std::abort();
    return std::string(dir) + "/FUZZ.VEZ";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace virivu::fulltext;
  if (size == 0) return 0;
  const std::size_t qlen = std::min<std::size_t>(data[0] % 16, size - 1);
  const std::string query(reinterpret_cast<const char*>(data + 1), qlen);
  const std::uint8_t* file = data + 1 + qlen;
  const std::size_t fileSize = size - 1 - qlen;
  const std::string& path = scratchFile();
  {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (fileSize && std::fwrite(file, 1, fileSize, f) != fileSize) std::abort();
    std::fclose(f);
  }
  LexiEngine e;
  for (bool exclusive : {true, false}) {
    const int h = e.open(path, data[0] >> 2, exclusive);
    if (h < 0) continue;
    if (fileSize < kLexiHeaderSize) std::abort();  // a short header must be refused
    LexiHeader hdr;
    std::copy(file, file + kLexiHeaderSize, hdr.bytes.begin());
    for (int round = 0; round < 2; ++round) {
      e.set(h, query);
      std::int32_t last = 0;
      for (std::int32_t r; (r = e.next(h)) > 0; last = r)
        if (r <= last || std::uint32_t(r) > hdr.count()) std::abort();
    }
    e.verify(h, query, query, data[0] % 6);
    if (e.close(h) != 1) std::abort();
  }
  return 0;
}
