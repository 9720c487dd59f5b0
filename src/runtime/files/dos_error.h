// The one mapping from the operating system's errno to the DOS error numbers that the
// desk shows ("Dos error 2: File not found") and that FERROR() reports.
#pragma once

#include <string>

#include "runtime/error/result.h"

namespace virivu::runtime {

namespace dos {
constexpr int kNone = 0;
constexpr int kInvalidFunction = 1;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kInsufficientMemory = 8;
constexpr int kInvalidAccess = 12;
constexpr int kInvalidData = 13;
constexpr int kInvalidDrive = 15;
constexpr int kCannotRemoveDir = 16;
constexpr int kNotSameDevice = 17;
constexpr int kNoMoreFiles = 18;
constexpr int kWriteProtect = 19;
constexpr int kDriveNotReady = 21;
constexpr int kSeekError = 25;
constexpr int kWriteFault = 29;
constexpr int kReadFault = 30;
constexpr int kGeneralFailure = 31;
constexpr int kSharingViolation = 32;
constexpr int kLockViolation = 33;
constexpr int kNetworkError = 59;
constexpr int kFileExists = 80;
constexpr int kCannotMakeDir = 82;
constexpr int kInvalidParameter = 87;
}  // namespace dos

// DOS error number for an errno value (0 for 0).
int dosErrorFromErrno(int err);

// The error box's text for a DOS error number: 1 to 88, "" for numbers without one.
const char* dosErrorText(int dosError);

// A Failure for the current errno: kind from the errno, message with the file name.
Failure failureFromErrno(int err, const std::string& what, const std::string& file);

}  // namespace virivu::runtime
