/*
 * Turns failure kinds and generic codes into texts, and a runtime Failure into the
 * ErrorDescription that an error handler receives. Both lookups are switches over string literals,
 * so the returned pointers stay valid for the whole run and are not to be freed. describe() takes
 * its main text from the generic code and carries the failure's own message and file along in
 * separate fields. The functions share no state and can be called in any order.
 */
#include "runtime/error/error.h"

namespace virivu::runtime {

const char* failKindName(FailKind k) {
  switch (k) {
    case FailKind::NotFound: return "not found";
    case FailKind::Corrupt: return "corrupt";
    case FailKind::Io: return "I/O error";
    case FailKind::Locked: return "locked";
    case FailKind::Refused: return "refused";
    case FailKind::BadArg: return "bad argument";
    case FailKind::Exists: return "already exists";
  }
  // Reached by a value outside the enumerators; as the switch has no default label, compilers can
  // warn when a new FailKind lacks its case.
  return "error";
}

const char* genCodeText(int c) {
  switch (c) {
    case gen::kArgument: return "Argument error";
    case gen::kBound: return "Bound error";
    case gen::kStrOverflow: return "String overflow";
    case gen::kNumOverflow: return "Numeric overflow";
    case gen::kZeroDiv: return "Zero divisor";
    case gen::kNumErr: return "Numeric error";
    case gen::kSyntax: return "Syntax error";
    case gen::kCompMacro: return "Operation too complex";
    case gen::kMemory: return "Memory low";
    case gen::kNoFunc: return "Undefined function";
    case gen::kNoMethod: return "No exported method";
    case gen::kNoVar: return "Variable does not exist";
    case gen::kNoAlias: return "Alias does not exist";
    case gen::kNoVarMethod: return "No exported variable";
    case gen::kCreate: return "Create error";
    case gen::kOpen: return "Open error";
    case gen::kClose: return "Close error";
    case gen::kRead: return "Read error";
    case gen::kWrite: return "Write error";
    case gen::kPrint: return "Print error";
    case gen::kUnsupported: return "Operation not supported";
    case gen::kLimit: return "Limit exceeded";
    case gen::kCorruption: return "Corruption detected";
    case gen::kDataType: return "Data type error";
    case gen::kDataWidth: return "Data width error";
    case gen::kNoTable: return "Workarea not in use";
    case gen::kNoOrder: return "Workarea not indexed";
    case gen::kShared: return "Exclusive required";
    case gen::kUnlocked: return "Lock required";
    case gen::kReadOnly: return "Write not allowed";
    case gen::kAppendLock: return "Append lock failed";
    case gen::kLock: return "Lock failure";
  }
  // The codes have gaps: 9 and 10, for instance, have no case and end here.
  return "Unknown error";
}

// Fields not set here keep their defaults: severity 2, no retry and no default result, so a caller
// that can offer either must set canRetry or canDefault itself.
ErrorDescription describe(const Failure& f, int genCode, std::string subsystem, std::string operation) {
  ErrorDescription e;
  e.genCode = genCode;
  e.osCode = f.dosError;
  e.subsystem = std::move(subsystem);
  // The box shows the generic code's own text; what the failure says in detail is
  // left to the file name and the DOS error beside it.
  e.description = genCodeText(genCode);
  e.detail = f.message;
  e.operation = std::move(operation);
  e.fileName = f.file;
  return e;
}

}  // namespace virivu::runtime
