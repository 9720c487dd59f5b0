// Files: the station's view of the disk as DOS showed it. It owns the drive table
// (each drive letter maps to a host directory; by default every drive is "/"), the
// current drive and each drive's current directory (kept here, not in the process,
// so two Sessions in one process can stand in different directories).
//
// resolve() is the one place where a DOS-style path becomes a host path:
//  - "\" and "/" both separate; "X:" picks a drive through the table; a relative path
//    starts from that drive's current directory; ".." stops at the drive's root, so
//    a translated path never leaves what the drive table maps.
//  - an existing file or directory is found whatever the case of each name (an exact
//    match is preferred, otherwise the first case-insensitive match in byte order);
//    no cache, so nothing goes stale. A name that does not exist keeps the case as
//    written, so a new file gets the name as written.
// Every operation returns Result/Status whose Failure carries the DOS error number
// (2 file not found, 3 path not found, 5 access denied, 32 sharing violation,
// 80 file exists, 15 invalid drive, 16 current directory, ...).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/error/result.h"
#include "runtime/files/dos_handles.h"
#include "runtime/files/file.h"

namespace virivu::runtime {

// DOS attribute bits.
namespace attr {
constexpr int kReadOnly = 0x01;
constexpr int kHidden = 0x02;
constexpr int kSystem = 0x04;
constexpr int kVolume = 0x08;
constexpr int kDirectory = 0x10;
constexpr int kArchive = 0x20;
}  // namespace attr

struct HostPath {
  std::string host;           // the host path (for File::open and friends)
  char drive = 0;             // the drive it lies on
  bool exists = false;        // the whole path names an existing file or directory
  bool parentExists = false;  // every directory before the last name exists
  std::string name;           // the last name as found on disk or as written
};

struct FileInfo {
  std::string name;        // as on disk
  std::uint64_t size = 0;  // 0 for directories
  std::int32_t date = 0;   // Julian day of the last change, local time
  std::int32_t time = 0;   // seconds since midnight of the last change
  int attributes = 0;      // attr:: bits
  bool isDir() const { return (attributes & attr::kDirectory) != 0; }
};

struct DiskSpace {
  std::uint64_t bytesPerSector = 512;
  std::uint64_t sectorsPerCluster = 0;
  std::uint64_t totalClusters = 0;
  std::uint64_t freeClusters = 0;  // free for this user
  std::uint64_t clusterBytes() const { return bytesPerSector * sectorsPerCluster; }
  std::uint64_t totalBytes() const { return clusterBytes() * totalClusters; }
  std::uint64_t freeBytes() const { return clusterBytes() * freeClusters; }
};

class Files {
 public:
  // Every drive maps to "/"; the current drive is C:, standing in the process's
  // current directory.
  Files();

  // Drive table. mapDrive puts the drive's current directory at its root (the host
  // directory must exist); unmapDrive removes a drive (it then answers 15, invalid
  // drive). The current drive cannot be unmapped.
  Status mapDrive(char drive, const std::string& hostRoot);
  Status unmapDrive(char drive);
  bool hasDrive(char drive) const;
  std::string driveRoot(char drive) const;  // "" when not mapped
  std::string drives() const;               // the mapped letters in order, e.g. "ACD"

  char currentDrive() const { return current_; }
  Status setCurrentDrive(char drive);

  // The drive's current directory as xBase's CURDIR() gives it: without drive and
  // without leading backslash ("MORAAR\DATA", "" at the root). drive 0: current.
  Result<std::string> curdir(char drive = 0) const;
  // With drive, colon and backslash: "C:\MORAAR\DATA", "C:\" at the root.
  Result<std::string> curdirWithDrive(char drive = 0) const;
  // Changes the current directory of the path's drive (not the current drive).
  Status chdir(std::string_view dosPath);
  // The directory the station started in, with drive ("C:\VIRIVU").
  const std::string& startDirectory() const { return start_; }

  // DOS-style path to host path; fails only for an unmapped drive (15).
  Result<HostPath> resolve(std::string_view dosPath) const;

  // Facts.
  bool exists(std::string_view dosPath) const;  // file or directory
  bool isFile(std::string_view dosPath) const;
  bool isDirectory(std::string_view dosPath) const;
  Result<FileInfo> stat(std::string_view dosPath) const;
  // Entries matching the last name of `dosPattern` ("\LOG\*.*", "ERR_?.ERR") in the
  // directory it names, sorted by name. Normal files always; hidden, system and
  // directory entries only when their bit is in `attributes` (as DOS's search did).
  // "." and ".." are never listed. A missing directory fails with 3.
  Result<std::vector<FileInfo>> list(std::string_view dosPattern, int attributes = 0) const;

  // Changes. remove erases a file (5 for a directory or a read-only file); rename
  // keeps the new name as written and fails with 5 when it exists (DOS never
  // replaced a file on rename; a change of case only is allowed), 17 across drives.
  // removeDir refuses a drive's root or current directory (16) and a directory that
  // is not empty (5).
  Status remove(std::string_view dosPath);
  Status rename(std::string_view from, std::string_view to);
  Status makeDir(std::string_view dosPath);
  Status removeDir(std::string_view dosPath);
  // Sets the time of last change (tests of "index file date is not today").
  Status setModified(std::string_view dosPath, std::int32_t julian, std::int32_t secondsOfDay);
  Result<DiskSpace> diskSpace(char drive = 0) const;

  // File opens over DOS-style paths (share modes and locks as in File). A missing
  // directory on the way gives 3, a missing file 2.
  Result<File> open(std::string_view dosPath, Access access, Share share) const;
  Result<File> create(std::string_view dosPath, Share share) const;
  Result<File> createNew(std::string_view dosPath, Share share) const;

  // The station's DOS file handles (FOPEN and friends).
  DosHandles& handles() { return handles_; }

 private:
  struct Drive {
    std::string root;              // host directory, no trailing slash except "/"
    std::vector<std::string> cur;  // current directory below root, names as on disk
    bool mapped = false;
  };
  const Drive* drive(char letter) const;
  Drive* drive(char letter);
  Result<HostPath> resolveFrom(std::string_view dosPath, std::vector<std::string>* dirParts) const;
  Drive drives_[26];
  char current_ = 'C';
  std::string start_;
  DosHandles handles_;
};

}  // namespace virivu::runtime
