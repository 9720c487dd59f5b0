// The checks of a text file merged into a note (F2 in the note editor): the file
// must exist, hold at most 32,000 bytes, and have none of the bytes 01h, 03h, 04h,
// 06h or 07h in its first 512 bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace virivu::runtime {
class Session;
}

namespace virivu::calls {

inline constexpr std::size_t kImportMaxBytes = 32000;

enum class ImportCheck { Ok, NotFound, TooBig, NotText };

struct ImportFile {
  ImportCheck check = ImportCheck::NotFound;
  std::string text;  // the whole file when check is Ok
};

// Reads the file named (a DOS-style path as typed) for the note import.
ImportFile readImportFile(runtime::Session& s, std::string_view name);

// The message of a refused import ("File not found...").
const char* importMessage(ImportCheck c);

}  // namespace virivu::calls
