// File: one open file of the operating system, the only way the runtime reads and
// writes bytes on disk.
//
// A File owns its descriptor (move-only). Reads and writes are positioned
// (pread/pwrite), so a File has no current offset to share. Two kinds of locking:
//  - the share mode of the open (DOS share modes): a byte-range lock on the share
//    byte (kShareLockAt, beyond every record, file and append lock): Shared a read
//    lock, Exclusive a write lock, both non-blocking; a refused open closes the file
//    and fails with FailKind::Locked, DOS error 32 (sharing violation). Every lock of
//    the desk is thus one kind, which network file systems carry between machines
//    as they are meant, and none of a station's own locks blocks another of its own.
//  - byte-range locks (record, file, header, index, full-text locks): exclusive
//    open-file-description locks (F_OFD_SETLK). They belong to this open file, not
//    to the process, so two Files in one process lock against each other exactly
//    as two stations do, and closing another descriptor does not drop them. A lock
//    of length 0 ("the whole file") reaches up to the share byte, never over it.
// An open also learns whether the file lives on a network or FUSE file system
// (onNetwork()), where a shared mapping need not show another machine's writes.
// Every failure carries the DOS error number mapped from errno (dos_error.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/error/result.h"

namespace virivu::runtime {

enum class Access { Read, ReadWrite };
enum class Share { None, Shared, Exclusive };

// The share byte: the one-byte range whose read lock is a shared open and whose
// write lock an exclusive one. It lies beyond the xBase locks (the file lock ends at
// byte 2,000,000,000) and below 2^31, for servers that keep 32-bit lock offsets.
constexpr std::uint64_t kShareLockAt = 2100000000ull;

class File {
 public:
  File() = default;
  ~File();
  File(File&& o) noexcept;
  File& operator=(File&& o) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing file (a host path: translate DOS-style paths first).
  static Result<File> open(const std::string& path, Access access, Share share);
  // Creates (or truncates) a file and opens it read-write.
  static Result<File> create(const std::string& path, Share share);
  // Creates a new file; fails with FailKind::Exists (DOS 80) when it is there.
  static Result<File> createNew(const std::string& path, Share share);

  bool isOpen() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }
  int fd() const { return fd_; }
  // True when the file lives on a network or FUSE file system (NFS, SMB/CIFS, FUSE
  // clients such as GlusterFS's, Ceph, 9P, AFS...): there a shared mapping or the
  // page cache need not show another machine's writes, so readers use pread only.
  bool onNetwork() const { return network_; }

  // Reads up to n bytes at off; fewer only at the end of the file.
  Result<std::size_t> readAt(std::uint64_t off, void* buf, std::size_t n) const;
  // Reads exactly n bytes at off, or fails (Corrupt when the file is too short).
  Status readExact(std::uint64_t off, void* buf, std::size_t n) const;
  Status writeAt(std::uint64_t off, const void* buf, std::size_t n);
  Status writeAt(std::uint64_t off, std::string_view bytes) {
    return writeAt(off, bytes.data(), bytes.size());
  }
  Result<std::uint64_t> size() const;
  // What says whether the file changed since it was last looked at: its size and
  // the time of its last change (nanoseconds since the epoch, as coarse as the
  // file system keeps it), with the clock's time now for judging how recent it is.
  struct Stamp {
    std::uint64_t size = 0;
    std::int64_t changedNs = 0;
    std::int64_t nowNs = 0;
    bool sameFileState(const Stamp& o) const { return size == o.size && changedNs == o.changedNs; }
  };
  Result<Stamp> stamp() const;
  Status truncate(std::uint64_t size);
  Status sync();

  // Byte-range lock, exclusive, non-blocking: true when granted, false when another
  // open file holds an overlapping lock. Relocking a range this File holds succeeds.
  Result<bool> tryLock(std::uint64_t off, std::uint64_t len);
  Status unlock(std::uint64_t off, std::uint64_t len);
  // True when another open file holds a lock overlapping the range (F_OFD_GETLK).
  Result<bool> lockedElsewhere(std::uint64_t off, std::uint64_t len) const;

  // True when the host path names this open file (the same file on the same device);
  // false when the path is missing or names another file. A name that was renamed
  // away or replaced since the open no longer names it.
  bool isAt(const std::string& hostPath) const;

  void close();

  // Wraps a descriptor the caller opened; the File owns it from here.
  static File adopt(int fd, std::string path);

 private:
  File(int fd, std::string path);
  int fd_ = -1;
  bool network_ = false;
  std::string path_;
};

// A file rewritten whole: written under a temporary name beside the target and put
// in the target's place only when complete, so that the target is at every moment
// either the old whole file or the new whole one, whenever the program stops.
// begin() opens an existing target exclusively and keeps it open until the end
// (Locked, DOS 32, when another station has it open: nobody's file is replaced
// under them) and creates the temporary file. commit() syncs the new file, renames
// it over the target and syncs the directory. A replacement dropped without commit
// removes its temporary file and leaves the target as it was; one cut short by the
// program's death leaves the temporary file, which the next replacement reuses.
class FileReplacement {
 public:
  static Result<FileReplacement> begin(const std::string& target);
  FileReplacement(FileReplacement&& o) noexcept;
  FileReplacement& operator=(FileReplacement&&) = delete;
  ~FileReplacement();

  File& file() { return temp_; }
  const std::string& tempPath() const { return tempPath_; }
  const std::string& target() const { return target_; }
  Status commit();

  // The temporary name used for a target.
  static std::string tempNameFor(const std::string& target) { return target + ".$$$"; }

 private:
  FileReplacement() = default;
  std::string target_, tempPath_;
  File guard_, temp_;
  bool pending_ = false;
};

// Renames from over to (replacing it) and syncs the directory, through the fault seam.
Status replaceFile(const std::string& from, const std::string& to);
// Renames a host path, never replacing a file already there (fails with Exists, DOS
// 5); atomic: of two renames of one file only one succeeds (the other: NotFound, 2).
// Where the file system refuses a no-replace rename (GlusterFS, some NFS and SMB
// servers), a hard link to the new name and the old name's removal do the same:
// the link cannot replace, and of two stations only one removes the old name. A
// station that dies between the two leaves both names on the one file (two links),
// which the caller that next holds the file's lock sees and mends.
// The fault seam (FileOp::Rename) answers for the no-replace rename itself.
Status renameNoReplace(const std::string& from, const std::string& to);

// True when the file system holding the descriptor is a network or FUSE one.
bool onNetworkFileSystem(int fd);
// Removes a file by its host path.
Status removeFile(const std::string& path);

}  // namespace virivu::runtime
