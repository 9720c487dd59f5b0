/*
 * Runs DOS-style file, directory and drive calls for a session on top of its Files object. An
 * operation that can fail first clears the session's last error through begin(), then calls Files
 * or the open handle, and turns a failure into a DOS error number plus a plain failure result. The
 * open files and that error live in one handle table, so FERROR reports on the session's latest
 * operation. Reads and writes start at the position kept in the handle, which moves on only after
 * the transfer has succeeded.
 */
#include "syslib/dos_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "runtime/files/dos_error.h"
#include "runtime/files/dos_path.h"
#include "runtime/files/files.h"
#include "runtime/session/session.h"
#include "syslib/sysinfo.h"

namespace virivu::syslib {

using namespace runtime;

namespace {
DosHandles& table(Session& s) { return s.files().handles(); }

// Clears the last error, as every operation does on entry.
DosHandles& begin(Session& s) {
  DosHandles& h = table(s);
  h.lastError = 0;
  return h;
}

// A failure that carries no DOS number becomes the general one, so FERROR cannot read 0 after a
// recorded failure. Callers write "record(...), -1": the comma operator stores the error first and
// then yields the result.
int record(Session& s, const Failure& f) {
  table(s).lastError = f.dosError ? f.dosError : dos::kGeneralFailure;
  return table(s).lastError;
}

// Call it after begin(), which would wipe the error set here. On null the error is already
// recorded, so the caller just returns its failure result.
OpenHandle* handleOf(Session& s, int h) {
  OpenHandle* oh = table(s).get(h);
  if (!oh) table(s).lastError = dos::kInvalidHandle;
  return oh;
}

// CHDIR and ISDIR: leading blanks skipped, the path ends at the first blank.
std::string_view cutPath(std::string_view p) {
  // For "  \DATA more", i stops at 2 and leaves "\DATA more"; the next blank is at 5, so "\DATA"
  // is returned. The result is a view into the caller's text, and blanks alone give an empty path.
  std::size_t i = 0;
  while (i < p.size() && p[i] == ' ') ++i;
  p.remove_prefix(i);
  std::size_t e = p.find(' ');
  return e == std::string_view::npos ? p : p.substr(0, e);
}

char driveOf(Session& s, std::string_view arg) { return driveFromArg(arg, s.files().currentDrive()); }

// Clears and records the error itself, so the size functions at the end need only turn a failed
// result into -1.
Result<DiskSpace> disk(Session& s, std::string_view drive) {
  begin(s);
  auto d = s.files().diskSpace(driveOf(s, drive));
  if (!d) record(s, d.failure());
  return d;
}
}  // namespace

int FCREATE(Session& s, std::string_view name, int attribute) {
  DosHandles& h = begin(s);
  auto f = s.files().create(name, Share::None);
  if (!f) return record(s, f.failure()), -1;
  if (attribute & attr::kReadOnly) {
    // The attribute applies to later opens; this handle stays writable, as under DOS.
    struct stat st;
    // Works on the open descriptor, so the name is not looked up a second time. Only the three
    // write bits are taken off the mode.
    if (::fstat(f->fd(), &st) == 0)
      ::fchmod(f->fd(), st.st_mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH));
  }
  int n = h.add(std::move(*f));
  if (n < 0) h.lastError = dos::kTooManyOpenFiles;
  return n;
}

int FOPEN(Session& s, std::string_view name, int mode) {
  DosHandles& h = begin(s);
  // Mode 0x42 gives access 2 and sharing 0x40. Access 3 to 7 and sharing 0x50 to 0x70 are refused
  // before the file is touched.
  int access = mode & 7;
  int sharing = mode & 0x70;
  if (access > kReadWrite || sharing > kDenyNone) {
    h.lastError = dos::kInvalidAccess;
    return -1;
  }
  // Deny-all takes the whole file; deny-write, deny-read and deny-none open shared;
  // the compatibility mode (0) takes no share lock.
  Share share = sharing == kDenyAll ? Share::Exclusive : sharing == 0 ? Share::None : Share::Shared;
  // Only read-only is told apart here: write-only is opened for reading and writing as well.
  auto f = s.files().open(name, access == kReadOnly ? Access::Read : Access::ReadWrite, share);
  if (!f) return record(s, f.failure()), -1;
  int n = h.add(std::move(*f));
  if (n < 0) h.lastError = dos::kTooManyOpenFiles;
  return n;
}

bool FCLOSE(Session& s, int handle) {
  DosHandles& h = begin(s);
  if (!h.close(handle)) {
    h.lastError = dos::kInvalidHandle;
    return false;
  }
  return true;
}

long FREAD(Session& s, int handle, std::string& buffer, long count) {
  begin(s);
  OpenHandle* oh = handleOf(s, handle);
  if (!oh) return 0;
  // A count of 100 with a 5-byte buffer gives 5. The buffer keeps its length, so bytes after those
  // read keep their old values. A zero or negative count returns 0 with no error set.
  std::size_t n = count > 0 ? std::min(static_cast<std::size_t>(count), buffer.size()) : 0;
  if (n == 0) return 0;
  auto r = oh->file.readAt(oh->pos, buffer.data(), n);
  if (!r) return record(s, r.failure()), 0;
  oh->pos += *r;
  return static_cast<long>(*r);
}

std::string FREADSTR(Session& s, int handle, long count) {
  begin(s);
  OpenHandle* oh = handleOf(s, handle);
  if (!oh || count <= 0) return {};
  std::string buf(static_cast<std::size_t>(count), '\0');
  auto r = oh->file.readAt(oh->pos, buf.data(), buf.size());
  if (!r) return record(s, r.failure()), std::string();
  // The position moves by the bytes read, not by the text returned: four bytes that begin with a
  // zero give "" but advance it by 4.
  oh->pos += *r;
  buf.resize(*r);
  std::size_t z = buf.find('\0');
  if (z != std::string::npos) buf.resize(z);
  return buf;
}

long FWRITE(Session& s, int handle, std::string_view data, long count) {
  begin(s);
  OpenHandle* oh = handleOf(s, handle);
  if (!oh) return 0;
  // The sign is tested before the cast, which would turn a negative count into a huge unsigned
  // one.
  std::size_t n = count < 0 ? data.size() : std::min(static_cast<std::size_t>(count), data.size());
  if (n == 0) return 0;  // DOS would truncate at the pointer on a zero count: never call it
  if (Status w = oh->file.writeAt(oh->pos, data.data(), n); !w) return record(s, w.failure()), 0;
  oh->pos += n;
  return static_cast<long>(n);
}

long FSEEK(Session& s, int handle, long offset, int origin) {
  begin(s);
  OpenHandle* oh = handleOf(s, handle);
  if (!oh) return -1;
  long long base = 0;
  if (origin == 1) {
    base = static_cast<long long>(oh->pos);
  } else if (origin == 2) {
    // The length is asked for at each seek from the end, so bytes written since the opening are
    // counted.
    auto sz = oh->file.size();
    if (!sz) return record(s, sz.failure()), -1;
    base = static_cast<long long>(*sz);
  } else if (origin != 0) {
    table(s).lastError = dos::kInvalidFunction;
    return -1;
  }
  // In a 12-byte file, offset -5 from the end gives 7. The position must fit an unsigned 32-bit
  // file pointer; one past the end of the file is accepted, and a refused seek leaves the old
  // position in place.
  long long pos = base + offset;
  if (pos < 0 || pos > 0xFFFFFFFFLL) {
    table(s).lastError = dos::kSeekError;
    return -1;
  }
  oh->pos = static_cast<std::uint64_t>(pos);
  return static_cast<long>(pos);
}

bool FERASE(Session& s, std::string_view name) {
  begin(s);
  Status st = s.files().remove(name);
  if (!st) return record(s, st.failure()), false;
  return true;
}

bool FRENAME(Session& s, std::string_view oldName, std::string_view newName) {
  begin(s);
  Status st = s.files().rename(oldName, newName);
  if (!st) return record(s, st.failure()), false;
  return true;
}

int FERROR(Session& s) { return table(s).lastError; }

std::string CURDRIVE(Session& s) { return std::string(1, s.files().currentDrive()) + ":"; }

std::string CURDIR(Session& s, std::string_view drive) {
  begin(s);
  auto c = s.files().curdirWithDrive(driveOf(s, drive));
  if (!c) return record(s, c.failure()), std::string();
  return *c;
}

bool CHDIR(Session& s, std::string_view path) {
  begin(s);
  Status st = s.files().chdir(cutPath(path));
  if (!st) return record(s, st.failure()), false;
  return true;
}

bool ISDIR(Session& s, std::string_view path) {
  begin(s);
  std::string_view p = cutPath(path);
  // As a change into the path and back: the same answers, nothing moves.
  auto hp = s.files().resolve(p);
  if (!hp) return record(s, hp.failure()), false;
  DosPath parsed = parseDosPath(p);
  // A path with neither parts nor a root, such as an empty one, is refused. "\" has no parts
  // either, but it is absolute and goes on to the directory check.
  if ((parsed.parts.empty() && !parsed.absolute) || !s.files().isDirectory(p)) {
    table(s).lastError = dos::kPathNotFound;
    return false;
  }
  return true;
}

std::string DRIVESTR(Session& s) { return s.files().drives(); }

std::string GETVOLUME(Session& s, std::string_view drive) {
  DosHandles& h = begin(s);
  char d = driveOf(s, drive);
  if (!s.files().hasDrive(d)) {
    h.lastError = dos::kInvalidDrive;
    return {};
  }
  // The label of the file system that holds the drive's root; none: the search for
  // a volume entry finds nothing.
  std::string label = volumeLabel(s, s.files().driveRoot(d));
  // Cut to the 11 characters of a DOS label before trimming, since the cut can expose a blank:
  // "ABCDEFGHIJ KL" becomes "ABCDEFGHIJ ", then loses the blank.
  if (label.size() > 11) label.resize(11);
  while (!label.empty() && label.back() == ' ') label.pop_back();
  // No label and an unknown drive both return ""; the error number tells them apart.
  if (label.empty()) h.lastError = dos::kNoMoreFiles;
  return label;
}

double SECTORS(Session& s, std::string_view drive) {
  auto d = disk(s, drive);
  return d ? static_cast<double>(d->sectorsPerCluster) : -1;
}
double SECTORSIZE(Session& s, std::string_view drive) {
  auto d = disk(s, drive);
  return d ? static_cast<double>(d->bytesPerSector) : -1;
}
double CLUSTERS(Session& s, std::string_view drive) {
  auto d = disk(s, drive);
  return d ? static_cast<double>(d->totalClusters) : -1;
}
double CLUSTSIZE(Session& s, std::string_view drive) {
  auto d = disk(s, drive);
  return d ? static_cast<double>(d->clusterBytes()) : -1;
}
// Sizes are returned as doubles, which hold whole numbers exactly up to 2^53, far beyond a 32-bit
// byte count.
double DISKSIZE(Session& s, std::string_view drive) {
  auto d = disk(s, drive);
  return d ? static_cast<double>(d->totalBytes()) : -1;
}
double DISKSPACE(Session& s, std::string_view drive) {
  auto d = disk(s, drive);
  return d ? static_cast<double>(d->freeBytes()) : -1;
}

}  // namespace virivu::syslib
