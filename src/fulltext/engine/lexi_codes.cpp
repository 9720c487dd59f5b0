/*
 * Maps a negative engine result to a fixed text through a single switch. It keeps no state and
 * returns string literals, so the pointer stays valid for the whole run and is never freed.
 */
#include "fulltext/engine/lexi_codes.h"

namespace virivu::fulltext {

const char* lexiMessage(int code) {
  switch (code) {
    // create() also returns this when no handle is free, where open() returns NOMOREHANDLES.
    case lexi::kCreateFail: return "CREATEFAIL: file creation error";
    case lexi::kMemErr: return "MEMERR: memory allocation error";
    case lexi::kNullPtr: return "NULLPTR: internal function call with NULL pointer";
    case lexi::kBadSeek: return "BADSEEK: illegal seek";
    case lexi::kBadRead: return "BADREAD: read error";
    case lexi::kBadWrite: return "BADWRITE: write error";
    case lexi::kRecBound: return "RECBOUND: record number out of bounds";
    case lexi::kIsDeleted: return "ISDELETED: record already deleted";
    case lexi::kNotDeleted: return "NOTDELETED: rec not deleted";
    case lexi::kOpenErr: return "OPENERR: unable to open LEXI file";
    case lexi::kIntErr: return "INTERR: internal error";
    // set() returns this when the count is still 0 after pending signatures were written.
    case lexi::kNoRecs: return "NORECS: LEXIset called with empty file";
    case lexi::kIlLevel: return "ILLEVEL: bad \"level\" parameter to LEXIfind";
    case lexi::kBadParms: return "BADPARMS: illegal number or type of parameters";
    case lexi::kNoMoreHandles: return "NOMOREHANDLES: out of handles for LEXI";
    case lexi::kBadHandle: return "BADHANDLE: invalid handle";
    case lexi::kBadIHandle: return "BADIHANDLE: invalid internal handle";
    case lexi::kLockFailed: return "LOCKFAILED: unable to lock file";
    case lexi::kNoMoreLocks: return "NOMORELOCKS: lock table exhausted";
    case lexi::kCannotUnlock: return "CANNOTUNLOCK: unable to unlock file";
    // Callers must test for null before printing: a record number such as 5 ends here, as does a
    // code added without its own case.
    default: return nullptr;
  }
}

}  // namespace virivu::fulltext
