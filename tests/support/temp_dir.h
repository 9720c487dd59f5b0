// Directory: a directory of a test, with small readers and writers of its files
// (names relative to it). TempDir: a fresh Directory for one test, removed with
// everything in it at the end (write permission is given back first, so a test that
// made it read-only still cleans up).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace virivu::testing {

struct Directory {
  std::filesystem::path path;

  std::string file(const std::string& name) const { return (path / name).string(); }
  std::string operator/(const std::string& name) const { return file(name); }
  bool has(const std::string& name) const { return std::filesystem::exists(path / name); }
  // Writes a file whole, making the directories on its way.
  void write(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories((path / name).parent_path());
    std::ofstream(path / name, std::ios::binary) << bytes;
  }
  // A file's bytes ("" when it is not there).
  std::string read(const std::string& name) const {
    std::ifstream in(path / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

class TempDir : public Directory {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "virivu-XXXXXX").string();  // TMPDIR
    path = std::filesystem::canonical(::mkdtemp(tmpl.data()));
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

}  // namespace virivu::testing
