// The compiled form of an expression: a tree of nodes (internal to runtime/expr).
//
// Each node evaluates into a Value its parent supplies and keeps its own scratch
// Values for operands, so re-evaluating a tree reuses every buffer. A tree must not
// be entered twice at once; Program::active guards that (see evalProgram).
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "runtime/error/error.h"
#include "runtime/expr/expr.h"
#include "runtime/value/value.h"

namespace virivu::runtime {
class Session;
}

namespace virivu::runtime::expr_detail {

// Thrown inside a quiet evaluation (TYPE()) instead of calling the handler.
struct QuietAbort {
  const char* answer;  // "U" or "UI"
};

// The parameters of one running block, kept alive for the blocks it makes that use
// them: those blocks and the running one share the values, so an assignment made by
// either is seen by both.
struct Frame {
  std::vector<Value> vals;
  std::shared_ptr<Frame> parent;  // the frame of the block that made this block
};

struct EvalCtx {
  Session& s;
  bool quiet = false;
  std::span<Value> params;  // parameters of the code block being evaluated
  // The running block's parameters as a shared frame, when it makes blocks that use
  // them (params then points into it); null otherwise.
  const std::shared_ptr<Frame>* frame = nullptr;
  Frame* outer = nullptr;  // the frame of the block that made the running block
};

struct Node {
  int pos = 0;
  explicit Node(int p) : pos(p) {}
  virtual ~Node() = default;
  virtual void eval(EvalCtx& c, Value& out) = 0;
};
using NodePtr = std::unique_ptr<Node>;

struct Program {
  std::string text;
  std::vector<std::string> params;  // parameter names of a code block body
  // Parameter names of the blocks around a block body, outermost first (a fresh
  // copy of the body is compiled against them).
  std::vector<std::vector<std::string>> outerParams;
  NodePtr root;
  bool usesProcedure = false;  // calls an application procedure (TYPE() answers "UI")
  bool makesFrame = false;     // makes blocks that use its (or an outer block's) parameters
  bool needsEnv = false;       // uses the parameters of a block around it
  bool writesParams = false;   // assigns to its own parameters
  bool active = false;
};

// Evaluates a program; a re-entered program evaluates a freshly compiled copy.
void evalProgram(Program& p, EvalCtx& c, Value& out);

// Compiles a text; for a block body 'params' names its parameters.
std::shared_ptr<Program> compileProgram(
    std::string_view text, const std::vector<std::string>& params, CompileError* error,
    const std::vector<std::vector<std::string>>* outerParams = nullptr);

// Hands a runtime error to the handler (or aborts a quiet evaluation). Returns true
// when the operation is to be retried; otherwise 'out' holds the default result.
bool raiseError(EvalCtx& c, int genCode, int subCode, std::string_view operation,
                std::span<const Value> args, Value& out, const Value& dflt, bool canRetry, int tries,
                std::string_view description = {});

}  // namespace virivu::runtime::expr_detail
