/*
 * Translates a failed system call's errno into what the rest of the runtime reports: a DOS error
 * number, a text for such a number, and a complete Failure. failureFromErrno chooses the failure
 * kind in its own switch, builds the message from strerror, and takes the DOS number from
 * dosErrorFromErrno. The text lookup stands apart from that path: it starts from a DOS number, and
 * its wording does not enter the Failure's message. Nothing is remembered between calls except a
 * constant table.
 */
#include "runtime/files/dos_error.h"

#include <cerrno>
#include <cstring>

namespace virivu::runtime {

// Several errno values fold into one DOS number, so the result cannot be turned back into the
// errno. This switch and the one in failureFromErrno are independent; an errno added here keeps
// the kind Io there until it gets a case of its own.
int dosErrorFromErrno(int err) {
  switch (err) {
    case 0: return dos::kNone;
    // ENOENT is also what the system gives when a directory on the way is missing, so that case
    // reports 2 as well. Number 3 comes from paths that cannot be walked: with a plain file
    // /d/T.DBF, opening /d/T.DBF/x gives ENOTDIR and so 3.
    case ENOENT: return dos::kFileNotFound;
    case ENOTDIR: return dos::kPathNotFound;
    case ENAMETOOLONG: return dos::kPathNotFound;
    case ELOOP: return dos::kPathNotFound;
    case EMFILE:
    case ENFILE: return dos::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY: return dos::kAccessDenied;
    // A file server that went away (network file systems).
    case ESTALE:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ECONNRESET:
    case ETIMEDOUT: return dos::kNetworkError;
    case EBADF: return dos::kInvalidHandle;
    case ENOMEM: return dos::kInsufficientMemory;
    case EINVAL: return dos::kInvalidParameter;
    case ENODEV:
    case ENXIO: return dos::kInvalidDrive;
    case ENOTEMPTY:
    case EBUSY: return dos::kCannotRemoveDir;
    case EXDEV: return dos::kNotSameDevice;
    case EROFS: return dos::kWriteProtect;
    case ESPIPE: return dos::kSeekError;
    // A full disk, a file grown past its size limit and a used-up quota all stop a write, so they
    // share 29; the strerror text in the Failure still tells them apart.
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return dos::kWriteFault;
    case EIO: return dos::kGeneralFailure;
    // On Linux EAGAIN has the same value, so a lock refused with EAGAIN lands here too, and a
    // separate case for it would not compile as a duplicate label.
    case EWOULDBLOCK: return dos::kSharingViolation;
    case EDEADLK: return dos::kLockViolation;
    case EEXIST: return dos::kFileExists;
    // An errno without a case still yields a nonzero number, so a failure is never mistaken for 0,
    // no error.
    default: return dos::kGeneralFailure;
  }
}

const char* dosErrorText(int n) {
  // The position in the table is the DOS number, so the empty strings must stay: they hold the
  // places of numbers without a text. Dropping the one at 81 would shift "Cannot make directory
  // entry" from 82 to 81.
  static const char* const kText[89] = {"",
                                        "Invalid function number",
                                        "File not found",
                                        "Path not found",
                                        "Too many open files",
                                        "Access denied",
                                        "Invalid handle",
                                        "Memory",
                                        "Insufficient memory",
                                        "Memory",
                                        "Invalid environment",
                                        "Invalid format",
                                        "Invalid access code",
                                        "Invalid data",
                                        "",
                                        "Invalid drive",
                                        "Cannot remove directory",
                                        "Not same device",
                                        "No more files",
                                        "Write-protect",
                                        "Unknown unit",
                                        "Drive not ready",
                                        "Unknown command",
                                        "Data error (CRC)",
                                        "Bad request",
                                        "Seek error",
                                        "Unknown media type",
                                        "Sector not found",
                                        "Printer out of paper",
                                        "Write fault",
                                        "Read fault",
                                        "General failure",
                                        "Sharing violation",
                                        "Lock violation",
                                        "Invalid disk change",
                                        "FCB unavailable",
                                        "Sharing buffer overflow",
                                        "",
                                        "",
                                        "",
                                        "",
                                        "",
                                        "",
                                        "",
                                        "",
                                        "",
                                        "",
                                        "",
                                        "",
                                        "",
                                        "Network request not supported",
                                        "Remote not listening",
                                        "Duplicate name on network",
                                        "Network name not found",
                                        "Network busy",
                                        "Network device no longer exists",
                                        "Network BIOS command limit exceeded",
                                        "Network adapter hardware error",
                                        "Incorrect response from network",
                                        "Unexpected network error",
                                        "Incompatible remote adapter",
                                        "Print queue full",
                                        "Not enough space for print file",
                                        "Print file deleted",
                                        "Network name deleted",
                                        "Access denied",
                                        "Network device type incorrect",
                                        "Network name not found",
                                        "Network name limit exceeded",
                                        "Network BIOS session limit exceeded",
                                        "Temporarily paused",
                                        "Network request not accepted",
                                        "Print or disk redirection paused",
                                        "",
                                        "",
                                        "",
                                        "",
                                        "",
                                        "",
                                        "",
                                        "File already exists",
                                        "",
                                        "Cannot make directory entry",
                                        "Fail on INT 24H",
                                        "Too many redirections",
                                        "Duplicate redirection",
                                        "Invalid password",
                                        "Invalid parameter",
                                        "Network device fault"};
  // The bounds go with the table's 89 entries, 0 to 88; a longer table needs the upper bound
  // raised too. Out-of-range numbers, negative ones included, give an empty text and not a null
  // pointer, so the result can be printed unchecked.
  if (n < 1 || n > 88) return "";
  return kText[n];
}

// The caller passes err by value, saved before any cleanup that could change errno. It should be
// nonzero: 0 would still build a Failure, of kind Io with DOS number 0. For ENOENT, "cannot open"
// and "/d/T.DBF" the result is kind NotFound, DOS number 2 and the message "cannot open /d/T.DBF:
// No such file or directory".
Failure failureFromErrno(int err, const std::string& what, const std::string& file) {
  // Io is the kind for everything the switch does not name, such as ENOSPC, EIO or ESTALE; their
  // DOS numbers 29, 31 and 59 still differ.
  FailKind kind = FailKind::Io;
  switch (err) {
    case ENOENT:
    case ENOTDIR: kind = FailKind::NotFound; break;
    case EACCES:
    case EPERM:
    // The kind is coarser than the number: a read-only file system is Refused like EACCES, but
    // carries 19 where EACCES carries 5.
    case EROFS: kind = FailKind::Refused; break;
    case EWOULDBLOCK: kind = FailKind::Locked; break;
    case EEXIST: kind = FailKind::Exists; break;
    case EINVAL:
    case ENAMETOOLONG: kind = FailKind::BadArg; break;
    default: break;
  }
  std::string msg = what;
  // Without a file name the separating blank is left out too, giving "what: reason".
  if (!file.empty()) msg += " " + file;
  msg += ": ";
  // The text is copied into msg at once, since strerror may reuse its buffer on a later call.
  msg += std::strerror(err);
  return Failure::make(kind, std::move(msg), file, dosErrorFromErrno(err));
}

}  // namespace virivu::runtime
