// SwapStore: where the launcher keeps what it sets aside while a child program runs
// (the child's environment block and the desk's screen image), in swap files at one
// or two locations.
//
// A swap file is created only when there is something to write, at the next
// location: a unique name of eight digits without extension (the way DOS made
// unique names), or with own naming the template's four zeros replaced by a counter
// (TEMP0001.RAM, TEMP0002.RAM, ...; names that exist are skipped). A location whose
// disk fills up is closed at the length written and the rest goes to the next
// location. read() gives the bytes back in the order written; release() closes and
// deletes every file this store created (the last location's first).
//
// Error codes (the launcher's): 12 no further location, 13 a swap file could not be
// created, 14 one could not be opened again for reading, 15 a write failed, 16 a
// read failed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace virivu::launcher {

class SwapStore {
 public:
  SwapStore(std::vector<std::string> dirs, bool ownNames, std::string nameTemplate);
  ~SwapStore();
  SwapStore(const SwapStore&) = delete;
  SwapStore& operator=(const SwapStore&) = delete;

  // Appends the bytes; 0 or an error code.
  int write(const std::string& bytes);
  // `length` bytes from `offset` of what was written; 0 or an error code.
  int read(std::uint64_t offset, std::uint64_t length, std::string& out);
  void release();
  // The files created so far, in location order.
  std::vector<std::string> paths() const;
  // The write call (::write unless a test gives one that fails as a full disk does).
  using WriteFn = std::function<ssize_t(int fd, const void* data, std::size_t n)>;
  void setWrite(WriteFn w) { write_ = std::move(w); }

 private:
  struct Piece {
    std::string path;
    std::uint64_t length = 0;
  };
  int openNext();
  std::vector<std::string> dirs_;
  bool ownNames_;
  std::string template_;
  std::size_t nextDir_ = 0;
  int fd_ = -1;
  std::vector<Piece> files_;
  WriteFn write_;
};

}  // namespace virivu::launcher
