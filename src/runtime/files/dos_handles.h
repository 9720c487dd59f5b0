// DosHandles: the station's table of DOS file handles, as the desk's low-level file
// functions (FOPEN, FREAD, FSEEK, ...) use them: small numbers, each an open File
// with its own file pointer, plus the last DOS error those functions report.
// Numbers 0 to 4 were DOS's standard devices, so the first file gets 5; a closed
// number is given out again, lowest first. Owned by the session's Files.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/files/file.h"

namespace virivu::runtime {

struct OpenHandle {
  File file;
  std::uint64_t pos = 0;  // the DOS file pointer
};

class DosHandles {
 public:
  static constexpr int kFirst = 5;
  static constexpr int kLimit = 255;  // DOS handles were bytes

  // The new handle, or -1 when all numbers are in use (DOS error 4).
  int add(File f);
  OpenHandle* get(int handle);
  // False when the number is not an open handle.
  bool close(int handle);
  void closeAll() { open_.clear(); }
  int count() const;

  int lastError = 0;  // the last DOS error of the file functions (FERROR)

 private:
  std::vector<std::unique_ptr<OpenHandle>> open_;  // index = handle - kFirst
};

}  // namespace virivu::runtime
