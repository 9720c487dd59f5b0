// MemoFile: the .DBT memo file of a table (dBASE III).
//
// 512-byte blocks; block 0 is the header, whose bytes 0-3 hold the next free block.
// A memo is its text followed by 1Ah 1Ah, in whole blocks from its first block. A
// rewritten memo is always appended at the next free block; old blocks are abandoned
// until a pack copies the table. In shared mode the next-free number is re-read and
// moved under a byte-range lock at offset 1,000,000,000 of the .DBT, so two stations
// never write a memo into the same blocks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/error/result.h"
#include "runtime/files/file.h"

namespace virivu::runtime {

constexpr std::size_t kMemoBlock = 512;

class MemoFile {
 public:
  static Result<MemoFile> open(const std::string& path, bool shared, bool readOnly);
  static Status create(const std::string& path);

  // The memo text at block (0 = none: ""). Corrupt when the block lies past the end.
  Result<std::string> read(std::uint32_t block) const;
  // Writes text as a new memo, returns its first block (0 for an empty text).
  Result<std::uint32_t> write(std::string_view text);
  // Next free block as stored in the header.
  Result<std::uint32_t> nextFree() const;

  const std::string& path() const { return file_.path(); }
  void close() { file_.close(); }
  bool isOpen() const { return file_.isOpen(); }

 private:
  File file_;
  bool shared_ = false;
  bool readOnly_ = false;
};

// The memo text of a memo file's bytes at a block, for the fuzz target and tests: the
// same rules as MemoFile::read over an in-memory file.
Result<std::string> decodeMemo(std::string_view fileBytes, std::uint32_t block);

// The block a memo field's pointer names: a whole number from 0 (no memo) to the
// largest block a .DBT can hold; anything else (a fraction, a negative number, one
// beyond 2^32) is damage, Corrupt.
Result<std::uint32_t> memoBlock(double pointer, const std::string& file);

}  // namespace virivu::runtime
