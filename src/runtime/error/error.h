// Error descriptions and the session's error handler.
//
// A failing operation at the application facade builds an ErrorDescription (the
// fields the error box shows and logs) and hands it to the handler installed in the
// Session *before* anything unwinds. The handler answers Retry (the operation runs
// again), Default (the operation returns its default result) or Break; on Break the
// facade throws BreakException, which the restart loop catches. Nothing here prints.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/error/result.h"

namespace virivu::runtime {

class Session;
class Value;

// Generic codes the handler distinguishes (the rest are numbered alongside).
namespace gen {
constexpr int kArgument = 1;
constexpr int kBound = 2;
constexpr int kStrOverflow = 3;
constexpr int kNumOverflow = 4;
constexpr int kZeroDiv = 5;
constexpr int kNumErr = 6;
constexpr int kSyntax = 7;
constexpr int kCompMacro = 8;
constexpr int kMemory = 11;
constexpr int kNoFunc = 12;
constexpr int kNoMethod = 13;
constexpr int kNoVar = 14;
constexpr int kNoAlias = 15;
constexpr int kNoVarMethod = 16;
constexpr int kCreate = 20;
constexpr int kOpen = 21;
constexpr int kClose = 22;
constexpr int kRead = 23;
constexpr int kWrite = 24;
constexpr int kPrint = 25;
constexpr int kUnsupported = 30;
constexpr int kLimit = 31;
constexpr int kCorruption = 32;
constexpr int kDataType = 33;
constexpr int kDataWidth = 34;
constexpr int kNoTable = 35;
constexpr int kNoOrder = 36;
constexpr int kShared = 37;
constexpr int kUnlocked = 38;
constexpr int kReadOnly = 39;
constexpr int kAppendLock = 40;
constexpr int kLock = 41;
}  // namespace gen

// Text of a generic code, as the error box shows it after "Code n: ".
const char* genCodeText(int genCode);

struct ErrorDescription {
  int genCode = 0;                     // class of error (gen::k...)
  int osCode = 0;                      // DOS error number, 0 when none
  int severity = 2;                    // 1 warning, 2 error, 3 severe, other: message
  std::string subsystem;               // component that raised it, e.g. "DBFNTX", "BASE", "TERM"
  int subCode = 0;                     // its own code
  std::string description;             // text of the generic code (genCodeText when left empty)
  std::string detail;                  // what the failing layer said, for tools and logs; may be empty
  std::string operation;               // operation or function that failed, may be empty
  std::vector<Value>* args = nullptr;  // operands of the failed operation, may be null
  std::string fileName;                // file involved, may be empty
  int tries = 0;                       // how often the operation has been retried
  bool canRetry = false;
  bool canDefault = false;
};

enum class ErrorAction { Retry, Default, Break };

using ErrorHandler = std::function<ErrorAction(Session&, const ErrorDescription&)>;

// Thrown when the handler answers Break; the restart loop (or a test) catches it.
class BreakException : public std::runtime_error {
 public:
  explicit BreakException(const std::string& what) : std::runtime_error(what) {}
};

// Builds the description of a runtime Failure for the given operation.
ErrorDescription describe(const Failure& f, int genCode, std::string subsystem, std::string operation);

}  // namespace virivu::runtime
