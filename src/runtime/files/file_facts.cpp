// What DOS told about files (size, date, attributes, directory searches) and the
// changes it made (delete, rename, directories), over the station's paths.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "runtime/files/dos_error.h"
#include "runtime/files/dos_path.h"
#include "runtime/files/file_faults.h"
#include "runtime/files/files.h"
#include "runtime/value/date.h"

namespace virivu::runtime {

namespace {
// Builds each refusal this layer decides for itself, carrying a fixed DOS number instead of one
// mapped from errno. The text joins the action, the path as the caller gave it and the DOS
// wording: a missing X.DBF reads "No file X.DBF: File not found".
Failure dosFailure(FailKind kind, int dos, const std::string& what, std::string_view file) {
  std::string f(file);
  return Failure::make(kind, what + " " + f + ": " + dosErrorText(dos), f, dos);
}

// 2 when the directory is there and only the name is missing, 3 when the way is not.
Failure missing(const HostPath& hp, std::string_view file) {
  return hp.parentExists ? dosFailure(FailKind::NotFound, dos::kFileNotFound, "No file", file)
                         : dosFailure(FailKind::NotFound, dos::kPathNotFound, "No path", file);
}

// Either test alone is enough to make a file read-only. The owner's write bit is looked at first
// because access() grants the super-user writing whatever the mode says; access() adds what the
// mode can't show, such as a file system mounted read-only.
bool readOnly(const std::string& host, const struct stat& st) {
  return (st.st_mode & S_IWUSR) == 0 || ::access(host.c_str(), W_OK) != 0;
}

// Expects st from a stat() that follows links, so a link is described by what it points to. Date
// and time are the last change in local time, the time as seconds since midnight: 13:05:09 gives
// 46800 + 300 + 9 = 47109.
FileInfo infoOf(const std::string& host, const std::string& name, const struct stat& st) {
  FileInfo fi;
  fi.name = name;
  std::tm tm{};
  std::time_t t = st.st_mtim.tv_sec;
  ::localtime_r(&t, &tm);
  fi.date = julianFromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  fi.time = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
  if (S_ISDIR(st.st_mode)) {
    fi.attributes = attr::kDirectory;
  } else {
    // Set for non-directories only; a directory keeps FileInfo's initial size.
    fi.size = static_cast<std::uint64_t>(st.st_size);
    fi.attributes = attr::kArchive;
  }
  if (readOnly(host, st)) fi.attributes |= attr::kReadOnly;
  // Hidden follows the host's custom of a leading dot, so it comes from the name and not from any
  // stored flag.
  if (!name.empty() && name[0] == '.') fi.attributes |= attr::kHidden;
  // Devices, sockets and pipes count as system files, on top of the archive bit they got above.
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) fi.attributes |= attr::kSystem;
  return fi;
}

// Needs a path with a slash in it. "/srv/x" gives "/srv"; "/x" has its slash at 0 and gives "/",
// where cutting there would leave an empty string.
std::string parentOf(const std::string& host) {
  std::size_t p = host.rfind('/');
  return p == 0 ? "/" : host.substr(0, p);
}
}  // namespace

// True for directories too; a path that cannot be resolved counts as not there, and the reason is
// lost. Callers who need the reason use stat().
bool Files::exists(std::string_view dosPath) const {
  auto hp = resolve(dosPath);
  return hp && hp->exists;
}

bool Files::isFile(std::string_view dosPath) const {
  auto fi = stat(dosPath);
  return fi && !fi->isDir();
}

bool Files::isDirectory(std::string_view dosPath) const {
  auto hp = resolve(dosPath);
  struct stat st;
  return hp && hp->exists && ::stat(hp->host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Inside this class the plain name means this method, hence "struct stat" for the type and
// "::stat" for the system call. A file that vanishes after resolve() is reported from errno.
Result<FileInfo> Files::stat(std::string_view dosPath) const {
  auto hp = resolve(dosPath);
  if (!hp) return hp.takeFailure();
  if (!hp->exists) return missing(*hp, dosPath);
  struct stat st;
  if (::stat(hp->host.c_str(), &st) != 0)
    return failureFromErrno(errno, "Cannot read", std::string(dosPath));
  return infoOf(hp->host, hp->name, st);
}

// Splits the last part off as the pattern and searches the rest: C:\DATA\*.DBF looks for *.DBF in
// C:\DATA\. With a trailing separator, no parts or a final "..", the whole path is the directory
// and everything matches.
Result<std::vector<FileInfo>> Files::list(std::string_view dosPattern, int attributes) const {
  DosPath p = parseDosPath(dosPattern);
  std::string pattern = "*.*";
  if (!p.trailingSeparator && !p.parts.empty() && p.parts.back() != "..") {
    pattern = p.parts.back();
    p.parts.pop_back();
  }
  // The directory part, written back as text for resolve().
  std::string dirText;
  if (p.drive) dirText += std::string(1, p.drive) + ":";
  if (p.absolute) dirText += '\\';
  for (const auto& part : p.parts) dirText += part + "\\";
  auto hp = resolve(dirText);
  if (!hp) return hp.takeFailure();
  // A missing directory, a plain file in its place and a directory that may not be read all leave
  // d null, and all give "path not found".
  DIR* d = hp->exists ? ::opendir(hp->host.c_str()) : nullptr;
  if (!d) return dosFailure(FailKind::NotFound, dos::kPathNotFound, "No path", dosPattern);
  std::vector<FileInfo> out;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == ".." || !dosMatch(pattern, name)) continue;
    std::string host = hp->host == "/" ? "/" + name : hp->host + "/" + name;
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) continue;  // a dangling link is no entry
    FileInfo fi = infoOf(host, name, st);
    // As in a DOS search, ordinary files are always listed, while hidden, system and directory
    // entries need their bit in the request. Each special bit must be asked for: a hidden
    // directory is left out when only directories are requested. Read-only and archive never
    // filter.
    int special = fi.attributes & (attr::kHidden | attr::kSystem | attr::kDirectory);
    if ((special & ~attributes) != 0) continue;
    out.push_back(std::move(fi));
  }
  ::closedir(d);
  // readdir() promises no order, so sorting makes the result repeatable. The comparison is by
  // bytes: "B" comes before "a".
  std::sort(out.begin(), out.end(),
            [](const FileInfo& a, const FileInfo& b) { return a.name < b.name; });
  return out;
}

Status Files::remove(std::string_view dosPath) {
  auto hp = resolve(dosPath);
  if (!hp) return hp.takeFailure();
  if (!hp->exists) return missing(*hp, dosPath);
  struct stat st;
  // unlink() asks only for write permission on the directory, so without this test a read-only
  // file would be erased. If stat() fails, unlink() goes ahead and its own errno tells why.
  if (::stat(hp->host.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || readOnly(hp->host, st)))
    return dosFailure(FailKind::Refused, dos::kAccessDenied, "Cannot erase", dosPath);
  if (::unlink(hp->host.c_str()) != 0)
    return failureFromErrno(errno, "Cannot erase", std::string(dosPath));
  return {};
}

// The fault plan is asked before either path is resolved, and with the new name as DOS text, so a
// plan limited to certain files matches on the ending of the new name.
Status Files::rename(std::string_view from, std::string_view to) {
  // Through the fault seam, as every rename of the file layer.
  if (int err = fileFault(FileOp::Rename, to))
    return failureFromErrno(err, "Cannot rename", std::string(from));
  auto a = resolve(from);
  if (!a) return a.takeFailure();
  auto b = resolve(to);
  if (!b) return b.takeFailure();
  if (!a->exists) return missing(*a, from);
  // Drive letters are compared, not devices: a rename across drives is refused even when both
  // roots lie on one host file system.
  if (a->drive != b->drive)
    return dosFailure(FailKind::Refused, dos::kNotSameDevice, "Cannot rename to", to);
  if (!b->parentExists) return dosFailure(FailKind::NotFound, dos::kPathNotFound, "No path", to);
  // The new name as written, in the directory as found.
  DosPath tp = parseDosPath(to);
  if (tp.parts.empty() || tp.parts.back() == "..")
    return dosFailure(FailKind::BadArg, dos::kAccessDenied, "Cannot rename to", to);
  // b->host may carry the spelling of a file already there, so the last part is taken from the
  // caller's text. Renaming old.dbf to OLD.DBF then really changes the case.
  std::string target = parentOf(b->host);
  target += (target == "/" ? "" : "/") + tp.parts.back();
  if (b->exists) {
    // Only a change of case of the same file may rename onto an existing name.
    struct stat sa, sb;
    // Device and inode together identify a file; an inode number alone can recur on another
    // device.
    bool same = ::stat(a->host.c_str(), &sa) == 0 && ::stat(b->host.c_str(), &sb) == 0 &&
                sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    if (!same) return dosFailure(FailKind::Exists, dos::kAccessDenied, "Cannot rename to", to);
    if (::rename(a->host.c_str(), target.c_str()) != 0)
      return failureFromErrno(errno, "Cannot rename", std::string(from));
    return {};
  }
  // Refuse to replace a file that appeared meanwhile (DOS never overwrote on rename).
  if (::renameat2(AT_FDCWD, a->host.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    // Saved at once, since later calls may overwrite errno.
    int err = errno;
    if (err == EEXIST) return dosFailure(FailKind::Exists, dos::kAccessDenied, "Cannot rename to", to);
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {  // no RENAME_NOREPLACE here
      // link() fails with EEXIST when the new name is taken, which keeps the rule of never
      // replacing a file.
      if (::link(a->host.c_str(), target.c_str()) == 0) {
        if (::unlink(a->host.c_str()) == 0) return {};
        // Kept before the cleanup below, whose own unlink() could change errno and hide the real
        // cause.
        err = errno;  // renamed meanwhile by another station: ours was not the rename
        ::unlink(target.c_str());
        return failureFromErrno(err, "Cannot rename", std::string(from));
      }
      err = errno;
      if (err == EEXIST) return dosFailure(FailKind::Exists, dos::kAccessDenied, "Cannot rename to", to);
      if (err == EPERM && ::rename(a->host.c_str(), target.c_str()) == 0) return {};  // a directory
      err = errno;
    }
    return failureFromErrno(err, "Cannot rename", std::string(from));
  }
  return {};
}

Status Files::makeDir(std::string_view dosPath) {
  auto hp = resolve(dosPath);
  if (!hp) return hp.takeFailure();
  if (hp->exists) return dosFailure(FailKind::Exists, dos::kAccessDenied, "Cannot make", dosPath);
  if (!hp->parentExists) return dosFailure(FailKind::NotFound, dos::kPathNotFound, "No path", dosPath);
  if (::mkdir(hp->host.c_str(), 0777) != 0) {
    int err = errno;
    // Another station may have made the directory since resolve() looked; the answer is then the
    // same as for one found at the start.
    if (err == EEXIST) return dosFailure(FailKind::Exists, dos::kAccessDenied, "Cannot make", dosPath);
    return failureFromErrno(err, "Cannot make directory", std::string(dosPath));
  }
  return {};
}

// A path that names a plain file is answered as a missing path.
Status Files::removeDir(std::string_view dosPath) {
  auto hp = resolve(dosPath);
  if (!hp) return hp.takeFailure();
  if (!hp->exists || !isDirectory(dosPath))
    return dosFailure(FailKind::NotFound, dos::kPathNotFound, "No path", dosPath);
  // DOS refused to remove the current directory of a drive, or a drive's root.
  for (int i = 0; i < 26; ++i) {
    const Drive& d = drives_[i];
    if (!d.mapped) continue;
    // Joins root and current parts into a host path: root /srv with parts A and B gives /srv/A/B.
    // The comparison is of plain text. A directory above a current one needs no test here, as it
    // isn't empty and rmdir() refuses it.
    std::string cur = d.root;
    for (const auto& p : d.cur) cur += (cur == "/" ? "" : "/") + p;
    if (cur == hp->host || d.root == hp->host)
      return dosFailure(FailKind::Refused, dos::kCannotRemoveDir, "Cannot remove", dosPath);
  }
  if (::rmdir(hp->host.c_str()) != 0) {
    int err = errno;
    // POSIX lets a file system report a non-empty directory with either number.
    if (err == ENOTEMPTY || err == EEXIST)
      return dosFailure(FailKind::Refused, dos::kAccessDenied, "Not empty:", dosPath);
    return failureFromErrno(err, "Cannot remove directory", std::string(dosPath));
  }
  return {};
}

// The reverse of infoOf(): the date and seconds are taken as local time, so 47109 becomes
// 13:05:09.
Status Files::setModified(std::string_view dosPath, std::int32_t julian, std::int32_t secs) {
  auto hp = resolve(dosPath);
  if (!hp) return hp.takeFailure();
  if (!hp->exists) return missing(*hp, dosPath);
  Ymd d = ymdFromJulian(julian);
  std::tm tm{};
  tm.tm_year = d.year - 1900;
  tm.tm_mon = d.month - 1;
  tm.tm_mday = d.day;
  tm.tm_hour = secs / 3600;
  tm.tm_min = secs / 60 % 60;
  tm.tm_sec = secs % 60;
  // Lets mktime() work out whether summer time applied on that date; a fixed 0 would shift summer
  // times by an hour.
  tm.tm_isdst = -1;
  struct timespec ts[2];
  // Sets the access time along with the time of last change.
  ts[0].tv_sec = ts[1].tv_sec = std::mktime(&tm);
  ts[0].tv_nsec = ts[1].tv_nsec = 0;
  if (::utimensat(AT_FDCWD, hp->host.c_str(), ts, 0) != 0)
    return failureFromErrno(errno, "Cannot set the date of", std::string(dosPath));
  return {};
}

Result<DiskSpace> Files::diskSpace(char letter) const {
  // A zero letter means the current drive.
  if (!letter) letter = current_;
  const Drive* d = drive(letter);
  if (!d)
    return Failure::make(FailKind::NotFound, "Invalid drive", std::string(1, letter),
                         dos::kInvalidDrive);
  struct statvfs v;
  if (::statvfs(d->root.c_str(), &v) != 0)
    return failureFromErrno(errno, "Cannot read the disk of", d->root);
  DiskSpace s;
  // statvfs() counts blocks in f_frsize units; f_bsize stands in where that is zero.
  std::uint64_t unit = v.f_frsize ? v.f_frsize : v.f_bsize;
  // Expresses the unit as DOS sectors of at most 512 bytes: 4096 gives 512 bytes by 8 sectors. A
  // unit of zero gives zero sectors, avoiding a division by zero.
  s.bytesPerSector = unit < 512 ? unit : 512;
  s.sectorsPerCluster = s.bytesPerSector ? unit / s.bytesPerSector : 0;
  s.totalClusters = v.f_blocks;
  // Blocks open to ordinary users, leaving out those reserved for the super-user.
  s.freeClusters = v.f_bavail;
  return s;
}

Result<File> Files::open(std::string_view dosPath, Access access, Share share) const {
  auto hp = resolve(dosPath);
  if (!hp) return hp.takeFailure();
  if (!hp->exists) return missing(*hp, dosPath);
  // A file with the read-only attribute opens for reading only, as under DOS (this
  // also holds for a station running with the super-user's rights).
  struct stat st;
  if (::stat(hp->host.c_str(), &st) == 0) {
    // The system would let a directory be opened for reading, so it is refused here.
    if (S_ISDIR(st.st_mode))
      return dosFailure(FailKind::Refused, dos::kAccessDenied, "A directory:", dosPath);
    if (access == Access::ReadWrite && readOnly(hp->host, st))
      return dosFailure(FailKind::Refused, dos::kAccessDenied, "Read-only:", dosPath);
  }
  return File::open(hp->host, access, share);
}

Result<File> Files::create(std::string_view dosPath, Share share) const {
  auto hp = resolve(dosPath);
  if (!hp) return hp.takeFailure();
  // An empty name leaves nothing to create, and is answered like a missing directory.
  if (!hp->parentExists || hp->name.empty())
    return dosFailure(FailKind::NotFound, dos::kPathNotFound, "No path", dosPath);
  struct stat st;
  // Creating over an existing file empties it, so the read-only attribute has to be honoured
  // first; a new name skips the test.
  if (hp->exists && ::stat(hp->host.c_str(), &st) == 0 &&
      (S_ISDIR(st.st_mode) || readOnly(hp->host, st)))
    return dosFailure(FailKind::Refused, dos::kAccessDenied, "Cannot create", dosPath);
  return File::create(hp->host, share);
}

Result<File> Files::createNew(std::string_view dosPath, Share share) const {
  auto hp = resolve(dosPath);
  if (!hp) return hp.takeFailure();
  if (!hp->parentExists || hp->name.empty())
    return dosFailure(FailKind::NotFound, dos::kPathNotFound, "No path", dosPath);
  // Answers early for a name already found; File::createNew() still refuses one that appears after
  // this check.
  if (hp->exists) return dosFailure(FailKind::Exists, dos::kFileExists, "Already there:", dosPath);
  return File::createNew(hp->host, share);
}

}  // namespace virivu::runtime
