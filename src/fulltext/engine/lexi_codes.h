// The full-text engine's result codes and their messages.
//
// Every engine function returns a number: a handle, a record number, 1 or 0, or the
// negative of one of these codes. The engine never shows anything; the application
// turns a code into its message with lexiMessage() and decides what to show.
#pragma once

namespace virivu::fulltext {

namespace lexi {
constexpr int kCreateFail = -1;
constexpr int kMemErr = -2;
constexpr int kNullPtr = -3;
constexpr int kBadSeek = -4;
constexpr int kBadRead = -5;
constexpr int kBadWrite = -6;
constexpr int kRecBound = -7;
constexpr int kIsDeleted = -8;
constexpr int kNotDeleted = -9;
constexpr int kOpenErr = -10;
constexpr int kIntErr = -11;
constexpr int kNoRecs = -13;
constexpr int kIlLevel = -15;
constexpr int kBadParms = -16;
constexpr int kNoMoreHandles = -17;
constexpr int kBadHandle = -18;
constexpr int kBadIHandle = -19;
constexpr int kLockFailed = -20;
constexpr int kNoMoreLocks = -21;
constexpr int kCannotUnlock = -22;
}  // namespace lexi

// The message of a negative engine code ("CREATEFAIL: file creation error" for -1),
// or nullptr for a number that is no engine code (0, positive, -12, -14, below -22).
const char* lexiMessage(int code);

}  // namespace virivu::fulltext
