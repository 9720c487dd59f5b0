// Stored expressions: compile once, evaluate many.
//
// Index keys, filters, conditions, report columns and printer control strings are
// texts in the xBase expression language. Expr::compile() turns one into a tree with
// its functions resolved; Expr::eval() evaluates it against a Session into a
// caller-supplied Value. Evaluation reuses the tree's own scratch values, so an
// evaluation that is repeated (a key per record) allocates nothing once the buffers
// have grown to size. A compiled Expr is shared and cheap to copy; it must not be
// evaluated by two threads at once (the desk is single-threaded). A compiled tree
// that is re-entered while it runs (a block that calls itself) evaluates a fresh copy.
//
// Names: an unqualified name is a field of the current work area when that area has
// one, else a memory variable (M->x and MEMVAR->x force the variable, FIELD->x and
// alias->x the field). Fields are reached only through FieldAccess, which the table
// layer implements and installs in Session::fieldAccess; with none installed every
// unqualified name is a memory variable and aliased names fail.
//
// Functions come from one process-wide registry (functions()). The runtime's own
// functions are there from the start; the table layer adds EOF, RECNO, ... and the
// application its procedures (IASTRING, FCINDEX, ...) by calling add() at start-up.
// Names are compared case-insensitively on their first 10 characters.
//
// Errors: a malformed text is a compile failure with the position (0-based byte
// offset) of the fault. A runtime fault (type mismatch, zero divisor, undefined
// variable) goes to the session's error handler as an ErrorDescription of subsystem
// "BASE": Retry runs the operation again, Default continues with its default result
// (0 for a zero divisor, NIL otherwise), Break throws BreakException.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "runtime/error/result.h"
#include "runtime/value/value.h"

namespace virivu::runtime {

class Session;

// ---- Fields: implemented by the table layer --------------------------------------

// A field resolved in one work area; meaningful only to the FieldAccess that made it.
struct FieldHandle {
  int area = 0;    // 1..15
  int index = -1;  // field position in that area's table
};

class FieldAccess {
 public:
  virtual ~FieldAccess() = default;

  // The selected work area (1..15), 0 when none is usable.
  virtual int currentArea() = 0;
  // Selects an area (used by alias->(expression)); 'area' is 1..15.
  virtual void selectArea(int area) = 0;
  // The area named by an alias text (the table's alias, or a letter A..J handled
  // by the caller already); 0 when no open area has that alias.
  virtual int areaOfAlias(std::string_view alias) = 0;
  // Looks a field name up in an area; false when the area is closed or has no such
  // field. Names arrive upper-cased.
  virtual bool findField(int area, std::string_view name, FieldHandle& out) = 0;
  // Reads the field of the area's current record into 'out' (reusing its buffer).
  virtual Status readField(const FieldHandle& h, Value& out) = 0;
  // Writes a value into the field of the area's current record.
  virtual Status writeField(const FieldHandle& h, const Value& v) = 0;
  // Moves whenever a handle may have gone stale (a table opened or closed in any
  // area); compiled expressions cache handles and look them up again when it moves.
  // Take the values from nextGeneration() so that they never repeat across
  // instances (a cache must not mistake a new FieldAccess for an old one).
  virtual std::uint64_t generation() = 0;
};

// A process-wide counter for the generation() of caches (FieldAccess, Memvars).
std::uint64_t nextGeneration();

// ---- Functions --------------------------------------------------------------------

// One call of a registered function: its session and evaluated arguments.
class Call {
 public:
  Call(Session& s, std::span<Value> args, std::string_view name)
      : session_(s), args_(args), name_(name) {}

  Session& session() const { return session_; }
  int count() const { return static_cast<int>(args_.size()); }
  // The i-th argument (0-based); a NIL value for an argument not passed.
  const Value& arg(int i) const;
  Value& mutArg(int i) { return args_[static_cast<std::size_t>(i)]; }
  std::span<Value> args() const { return args_; }
  std::string_view name() const { return name_; }

  // Reports a failure of this call; the function then returns false and the
  // evaluator hands the error (with the arguments) to the session's handler.
  bool fail(int genCode, int subCode = 0, std::string description = {});
  int failCode() const { return failGen_; }
  int failSubCode() const { return failSub_; }
  const std::string& failText() const { return failText_; }

 private:
  Session& session_;
  std::span<Value> args_;
  std::string_view name_;
  int failGen_ = 0;
  int failSub_ = 0;
  std::string failText_;
};

// A function writes its result into 'out' and returns true, or returns call.fail().
// Functions report their failures through Call::fail and never call Session::raise
// themselves: the evaluator raises (or, inside TYPE(), stays quiet) for them.
using Function = std::function<bool(Call& call, Value& out)>;

enum class FunctionKind : std::uint8_t {
  Runtime,    // a runtime function: TYPE() evaluates expressions that use it
  Procedure,  // an application procedure: TYPE() answers "UI" rather than run it
};

class FunctionRegistry {
 public:
  struct Entry {
    std::string name;  // as registered, upper case
    Function fn;
    FunctionKind kind = FunctionKind::Runtime;
  };

  // Adds or replaces a function; compiled expressions that already call it see the
  // replacement. Once sealed, a name that is there is never replaced (a compiled call
  // may be running it on another station): add() refuses it and returns false.
  bool add(std::string_view name, Function fn, FunctionKind kind = FunctionKind::Runtime);
  // Ends the filling: the program seals the registry once every part of the desk has
  // registered its functions, before any station starts.
  void seal();
  bool sealed() const;
  // The entry for a name, or null. Entries live as long as the registry.
  const Entry* find(std::string_view name) const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
  Impl& impl() const;
};

// The process-wide registry, holding the runtime's functions from first use.
FunctionRegistry& functions();

// ---- Compiling and evaluating ----------------------------------------------------

struct CompileError {
  enum class Kind : std::uint8_t { Syntax, UndefinedFunction };
  Kind kind = Kind::Syntax;
  int position = 0;     // byte offset in the text where the fault was found
  std::string message;  // e.g. "unexpected ')' at position 7"
};

namespace expr_detail {
struct Program;
struct Frame;
}  // namespace expr_detail

class Expr {
 public:
  Expr() = default;

  // Compiles a text. On failure the Failure (kind BadArg) says what and where;
  // 'error', when given, receives the same as a structured record.
  static Result<Expr> compile(std::string_view text, CompileError* error = nullptr);

  // Evaluates into 'out'. Errors go to the session's handler (see above); on Break
  // this throws BreakException. An empty Expr evaluates to NIL.
  void eval(Session& s, Value& out) const;
  Value eval(Session& s) const {
    Value v;
    eval(s, v);
    return v;
  }
  // Evaluates a condition: true only for a logical true result. A result that is
  // not logical is reported as a type error (Default: false).
  bool test(Session& s) const;

  const std::string& text() const;
  bool empty() const { return !p_; }

  // For the compiler: wraps a compiled program.
  static Expr fromProgram(std::shared_ptr<expr_detail::Program> p) {
    Expr e;
    e.p_ = std::move(p);
    return e;
  }
  expr_detail::Program* program() const { return p_.get(); }

 private:
  friend class CodeBlock;
  std::shared_ptr<expr_detail::Program> p_;
};

// A code block {|a, b| expression}: a compiled expression with parameters. A block
// made inside another block may use that block's parameters: it then holds them
// (the frame of the block that made it), shared with that block.
class CodeBlock {
 public:
  CodeBlock(Expr body, int params, std::shared_ptr<expr_detail::Frame> env = {})
      : body_(std::move(body)), params_(params), env_(std::move(env)) {}
  // Evaluates with the given arguments (missing ones are NIL, extra ones ignored).
  void eval(Session& s, std::span<const Value> args, Value& out) const;
  // The same, with arguments passed by reference: what the block assigns to its
  // parameters is left in 'args'.
  void evalRef(Session& s, std::span<Value> args, Value& out) const;
  int paramCount() const { return params_; }
  const std::string& text() const { return body_.text(); }
  // True when the block holds 'f' (its own frame or one the frame holds).
  bool holdsFrame(const expr_detail::Frame* f) const;
  // This block's body holding 'env' as the frame of the block that made it.
  std::shared_ptr<const CodeBlock> withEnv(std::shared_ptr<expr_detail::Frame> env) const {
    return std::make_shared<const CodeBlock>(body_, params_, std::move(env));
  }

 private:
  Expr body_;
  int params_;
  std::shared_ptr<expr_detail::Frame> env_;
};

// TYPE() of an expression text, without raising: the VALTYPE() letter of its value,
// "U" when it cannot be evaluated (undefined name, runtime error), "UE" for a syntax
// error, "UI" for an undefined function or one that is an application procedure.
std::string typeOfText(Session& s, std::string_view text);

// Compiles and evaluates a text once (macro use); a compile error is handed to the
// session's handler as a syntax error (gen 7) and gives NIL on Default.
void evalText(Session& s, std::string_view text, Value& out);

}  // namespace virivu::runtime
