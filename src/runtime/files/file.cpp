/*
 * Wraps a descriptor for positioned reads and writes, share locks, byte-range locks and whole-file
 * replacement. Opening goes through openWith, which takes the share lock before a File exists, so
 * a refused open leaves no descriptor behind. Several operations first ask fileFault and treat a
 * nonzero answer as the errno of a failed call. FileReplacement builds on this: begin locks the
 * target and creates the temporary file, the caller writes through file(), and commit syncs and
 * renames.
 */
#include "runtime/files/file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "runtime/files/dos_error.h"
#include "runtime/files/file_faults.h"

namespace virivu::runtime {

namespace {

// LOCK_NB makes a conflicting lock fail at once with EWOULDBLOCK instead of waiting. That case
// gets its own message; other errors go through the general mapping. A signal merely repeats the
// call.
Status takeShare(int fd, Share share, const std::string& path) {
  if (share == Share::None) return {};
  int op = (share == Share::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  while (flock(fd, op) != 0) {
    if (errno == EINTR) continue;
    int err = errno;
    if (err == EWOULDBLOCK)
      return Failure::make(FailKind::Locked, "file is in use by another station", path,
                           dos::kSharingViolation);
    return failureFromErrno(err, "cannot lock", path);
  }
  return {};
}

// O_CLOEXEC keeps the descriptor out of programs started by exec; an inherited copy would hold the
// flock after this File is closed, because the lock belongs to the shared open file description.
Result<File> openWith(const std::string& path, int flags, Share share, const char* what) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return failureFromErrno(errno, what, path);
  if (Status s = takeShare(fd, share, path); !s) {
    ::close(fd);
    // The descriptor has no owner yet, so it is closed by hand before the failure is passed on.
    return s.takeFailure();
  }
  return File::adopt(fd, path);
}

}  // namespace

File File::adopt(int fd, std::string path) { return File(fd, std::move(path)); }

File::~File() { close(); }

// The source is left with -1, so its destructor closes nothing and the descriptor keeps one owner.
File::File(File&& o) noexcept : fd_(std::exchange(o.fd_, -1)), path_(std::move(o.path_)) {}

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    // The descriptor held so far is closed first, which also releases its locks; the
    // self-assignment test keeps a File from closing itself.
    close();
    fd_ = std::exchange(o.fd_, -1);
    path_ = std::move(o.path_);
  }
  return *this;
}

Result<File> File::open(const std::string& path, Access access, Share share) {
  return openWith(path, access == Access::Read ? O_RDONLY : O_RDWR, share, "cannot open");
}

Result<File> File::create(const std::string& path, Share share) {
  // Truncate only after the share lock is granted, never under another station.
  Result<File> f = openWith(path, O_RDWR | O_CREAT, share, "cannot create");
  if (!f) return f;
  // On failure f goes out of scope and closes the file, which also drops the share lock.
  if (Status s = f->truncate(0); !s) return s.takeFailure();
  return f;
}

Result<File> File::createNew(const std::string& path, Share share) {
  // O_EXCL makes the existence test and the creation one step, so of two stations creating the
  // same name one gets EEXIST.
  return openWith(path, O_RDWR | O_CREAT | O_EXCL, share, "cannot create");
}

// pread may return fewer bytes than asked, so the loop goes on until n bytes are in or a read
// returns 0. Reading 20 bytes at offset 90 of a 100-byte file gets 10, then 0, and returns 10.
Result<std::size_t> File::readAt(std::uint64_t off, void* buf, std::size_t n) const {
  if (int err = fileFault(FileOp::Read, path_)) return failureFromErrno(err, "read error", path_);
  std::size_t done = 0;
  auto* p = static_cast<char*>(buf);
  while (done < n) {
    ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(off + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return failureFromErrno(errno, "read error", path_);
    }
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return done;
}

Status File::readExact(std::uint64_t off, void* buf, std::size_t n) const {
  Result<std::size_t> r = readAt(off, buf, n);
  if (!r) return r.takeFailure();
  if (*r != n)
    return Failure::make(FailKind::Corrupt, "file ends early", path_, dos::kReadFault);
  return {};
}

// Partial writes are continued from where they stopped. A failure midway leaves the bytes already
// written in the file.
Status File::writeAt(std::uint64_t off, const void* buf, std::size_t n) {
  if (int err = fileFault(FileOp::Write, path_)) return failureFromErrno(err, "write error", path_);
  std::size_t done = 0;
  auto* p = static_cast<const char*>(buf);
  while (done < n) {
    ssize_t r = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(off + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return failureFromErrno(errno, "write error", path_);
    }
    done += static_cast<std::size_t>(r);
  }
  return {};
}

Result<std::uint64_t> File::size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return failureFromErrno(errno, "cannot stat", path_);
  return static_cast<std::uint64_t>(st.st_size);
}

Result<File::Stamp> File::stamp() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return failureFromErrno(errno, "cannot stat", path_);
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  Stamp out;
  out.size = static_cast<std::uint64_t>(st.st_size);
  // Seconds are widened to 64 bits before the multiplication: 2 s and 5 ns become 2000000005.
  out.changedNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  out.nowNs = std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
  return out;
}

// A size beyond the present end lengthens the file, and the added bytes read as zero.
Status File::truncate(std::uint64_t size) {
  if (int err = fileFault(FileOp::Write, path_)) return failureFromErrno(err, "cannot truncate", path_);
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
    return failureFromErrno(errno, "cannot truncate", path_);
  return {};
}

Status File::sync() {
  if (int err = fileFault(FileOp::Sync, path_)) return failureFromErrno(err, "cannot sync", path_);
  // fdatasync writes the data and the metadata needed to read it back, such as a new size, but may
  // leave out timestamps.
  if (::fdatasync(fd_) != 0) return failureFromErrno(errno, "cannot sync", path_);
  return {};
}

Result<bool> File::tryLock(std::uint64_t off, std::uint64_t len) {
  // Zeroing the structure matters: the open-file-description lock commands require l_pid to be 0.
  // A length of 0 would mean up to the end of the file, however far it grows.
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(off);
  fl.l_len = static_cast<off_t>(len);
  while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
    if (errno == EINTR) continue;
    // POSIX allows either errno for a conflicting lock, so both mean "not granted" and not an
    // error.
    if (errno == EAGAIN || errno == EACCES) return false;
    return failureFromErrno(errno, "lock error", path_);
  }
  return true;
}

Status renameNoReplace(const std::string& from, const std::string& to) {
  // The kernel checks for the target and renames in one step, so no other station can create the
  // name in between.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
    return failureFromErrno(errno, "Cannot rename", from);
  return {};
}

Status removeFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return failureFromErrno(errno, "Cannot erase", path);
  return {};
}

bool File::isAt(const std::string& hostPath) const {
  struct stat a, b;
  if (fd_ < 0 || ::fstat(fd_, &a) != 0 || ::stat(hostPath.c_str(), &b) != 0) return false;
  // Device and inode together identify a file, so a hard link or a symbolic link to it counts as
  // the same file.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

Status File::unlock(std::uint64_t off, std::uint64_t len) {
  struct flock fl = {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(off);
  fl.l_len = static_cast<off_t>(len);
  while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
    if (errno == EINTR) continue;
    return failureFromErrno(errno, "unlock error", path_);
  }
  return {};
}

Result<bool> File::lockedElsewhere(std::uint64_t off, std::uint64_t len) const {
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(off);
  fl.l_len = static_cast<off_t>(len);
  // The kernel overwrites fl with a lock that would block this one, or sets l_type to F_UNLCK if
  // there is none. Asking as a writer makes read locks count too; this open file's own locks do
  // not.
  if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0) return failureFromErrno(errno, "lock query", path_);
  return fl.l_type != F_UNLCK;
}

void File::close() {
  // Closing twice does nothing the second time, so an explicit close before the destructor is
  // fine.
  if (fd_ >= 0) {
    ::close(fd_);  // drops the share lock and this file's byte-range locks
    fd_ = -1;
  }
}

Status replaceFile(const std::string& from, const std::string& to) {
  if (int err = fileFault(FileOp::Rename, to)) return failureFromErrno(err, "cannot replace", to);
  if (::rename(from.c_str(), to.c_str()) != 0) return failureFromErrno(errno, "cannot replace", to);
  // The rename itself is made durable by syncing the directory that holds both names.
  std::string::size_type slash = to.rfind('/');
  // "/d/a.dbf" gives "/d", "/a" gives "/", and a bare name gives the current directory.
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
  // From here on the new file is already in place, so a failure concerns whether the rename
  // survives a crash, not whether it happened.
  if (int err = fileFault(FileOp::Sync, dir)) return failureFromErrno(err, "cannot sync", dir);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failureFromErrno(errno, "cannot sync", dir);
  int rc = ::fsync(fd);
  // Saved at once, because close may change errno.
  int err = errno;
  ::close(fd);
  // Some file systems cannot sync a directory; the rename stands all the same.
  if (rc != 0 && err != EINVAL && err != EROFS) return failureFromErrno(err, "cannot sync", dir);
  return {};
}

Result<FileReplacement> FileReplacement::begin(const std::string& target) {
  FileReplacement r;
  r.target_ = target;
  r.tempPath_ = tempNameFor(target);
  struct stat st;
  // A missing target is no failure: guard_ stays unopened and commit creates the name.
  if (::stat(target.c_str(), &st) == 0) {
    Result<File> g = File::open(target, Access::Read, Share::Exclusive);
    if (!g) return g.takeFailure();
    r.guard_ = std::move(*g);
  }
  Result<File> t = File::create(r.tempPath_, Share::Exclusive);
  if (!t) return t.takeFailure();
  r.temp_ = std::move(*t);
  // Set last, so that when another station holds the temporary file, the failed begin does not
  // delete it on the way out.
  r.pending_ = true;
  return r;
}

// Taking over pending_ keeps the moved-from object from deleting the temporary file in its
// destructor.
FileReplacement::FileReplacement(FileReplacement&& o) noexcept
    : target_(std::move(o.target_)),
      tempPath_(std::move(o.tempPath_)),
      guard_(std::move(o.guard_)),
      temp_(std::move(o.temp_)),
      pending_(std::exchange(o.pending_, false)) {}

FileReplacement::~FileReplacement() {
  if (!pending_) return;
  temp_.close();
  ::unlink(tempPath_.c_str());
}

Status FileReplacement::commit() {
  if (!pending_) return Failure::make(FailKind::BadArg, "nothing to replace", target_);
  // The contents must reach the disk before the rename; otherwise a crash could leave the target's
  // name on an incomplete file. An early return leaves pending_ set, so the destructor still
  // cleans up.
  if (Status s = temp_.sync(); !s) return s;
  if (Status s = replaceFile(tempPath_, target_); !s) return s;
  pending_ = false;
  // The temporary file is now the target, and its exclusive lock holds until this close, which
  // keeps out stations that ask for a share lock.
  temp_.close();
  guard_.close();
  return {};
}

}  // namespace virivu::runtime
