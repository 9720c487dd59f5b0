// Evaluation entry points, error raising, TYPE() and the function registry.
#include <atomic>
#include <unordered_map>

#include "runtime/expr/functions.h"
#include "runtime/expr/nodes.h"
#include "runtime/memvar/memvar.h"
#include "runtime/session/session.h"

namespace virivu::runtime {

namespace {
// Nesting of evaluations (macros within macros, blocks calling blocks): a text that
// expands into itself ends with an error instead of exhausting the stack.
constexpr int kMaxEvalDepth = 128;

struct DepthGuard {
  int& d;
  explicit DepthGuard(int& depth) : d(depth) { ++d; }
  ~DepthGuard() { --d; }
};
}  // namespace

std::uint64_t nextGeneration() {
  static std::atomic<std::uint64_t> counter{1};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

namespace expr_detail {

bool raiseError(EvalCtx& c, int genCode, int subCode, std::string_view operation,
                std::span<const Value> args, Value& out, const Value& dflt, bool canRetry, int tries,
                std::string_view description) {
  if (c.quiet) throw QuietAbort{"U"};
  ErrorDescription e;
  e.genCode = genCode;
  e.severity = 2;
  e.subsystem = "BASE";
  e.subCode = subCode;
  e.description = description.empty() ? genCodeText(genCode) : std::string(description);
  e.operation.assign(operation);
  std::vector<Value> argv(args.begin(), args.end());
  if (!argv.empty()) e.args = &argv;
  e.tries = tries;
  e.canRetry = canRetry;
  e.canDefault = true;
  ErrorAction a = c.s.raise(e);
  if (a == ErrorAction::Break) throw BreakException(e.description);
  if (a == ErrorAction::Retry && canRetry) return true;
  out = dflt;
  return false;
}

void evalProgram(Program& p, EvalCtx& c, Value& out) {
  if (!p.root) {
    out.setNil();
    return;
  }
  if (c.s.evaluation.depth >= kMaxEvalDepth) {
    raiseError(c, gen::kCompMacro, 1449, p.text, {}, out, Value(), false, 1);
    return;
  }
  DepthGuard depth(c.s.evaluation.depth);
  if (p.active) {
    // Re-entered (a block evaluating itself): the scratch values of this tree are in
    // use further up, so evaluate a fresh copy.
    auto copy = compileProgram(p.text, p.params, nullptr, &p.outerParams);
    if (!copy) {
      out.setNil();
      return;
    }
    evalProgram(*copy, c, out);
    return;
  }
  struct Active {
    Program& p;
    explicit Active(Program& q) : p(q) { p.active = true; }
    ~Active() { p.active = false; }
  } active(p);
  p.root->eval(c, out);
}

}  // namespace expr_detail

using namespace expr_detail;

Result<Expr> Expr::compile(std::string_view text, CompileError* error) {
  CompileError err;
  auto prog = compileProgram(text, {}, &err);
  if (!prog) {
    Failure f = Failure::make(FailKind::BadArg, err.message);
    if (error) *error = std::move(err);
    return f;
  }
  return fromProgram(std::move(prog));
}

void Expr::eval(Session& s, Value& out) const {
  if (!p_) {
    out.setNil();
    return;
  }
  EvalCtx c{s, s.evaluation.quiet, {}};
  evalProgram(*p_, c, out);
}

bool Expr::test(Session& s) const {
  Value local;
  eval(s, local);
  if (local.isLogical()) return local.asLogical();
  EvalCtx c{s, s.evaluation.quiet, {}};
  Value out;
  raiseError(c, gen::kArgument, 1066, "condition", std::span<const Value>(&local, 1), out,
             Value::logical(false), false, 1);

  return out.isLogical() && out.asLogical();
}

const std::string& Expr::text() const {
  static const std::string kEmpty;
  return p_ ? p_->text : kEmpty;
}

namespace {
// Runs a block body over parameter slots that it may assign to.
void runBlock(Session& s, Program& p, std::span<Value> params, expr_detail::Frame* outer, Value& out) {
  EvalCtx c{s, s.evaluation.quiet, params};
  c.outer = outer;
  evalProgram(p, c, out);
}

// Runs a block body whose parameters go into a shared frame (it makes blocks that use
// them); the frame's final values are copied back into 'args' when 'back'.
void runFramed(Session& s, Program& p, int paramCount, std::span<const Value> args,
               std::span<Value> back, const std::shared_ptr<expr_detail::Frame>& env, Value& out) {
  auto frame = std::make_shared<expr_detail::Frame>();
  frame->vals.assign(args.begin(), args.end());
  if (frame->vals.size() < static_cast<std::size_t>(paramCount))
    frame->vals.resize(static_cast<std::size_t>(paramCount));
  frame->parent = env;
  EvalCtx c{s, s.evaluation.quiet, frame->vals};
  c.frame = &frame;
  c.outer = env.get();
  evalProgram(p, c, out);
  for (std::size_t i = 0; i < back.size() && i < frame->vals.size(); ++i) back[i] = frame->vals[i];
  // A block kept in one of the frame's own parameters and made over this frame would
  // keep both alive for ever (each holds the other). The block that made it has
  // returned, so the frame lets go of such blocks: copies held elsewhere (the result,
  // a variable) stay whole and see NIL in that parameter from then on.
  for (Value& v : frame->vals)
    if (v.isBlock() && v.asBlock() && v.asBlock()->holdsFrame(frame.get())) v = Value();
}
}  // namespace

bool CodeBlock::holdsFrame(const expr_detail::Frame* f) const {
  for (const expr_detail::Frame* e = env_.get(); e; e = e->parent.get())
    if (e == f) return true;
  return false;
}

void CodeBlock::eval(Session& s, std::span<const Value> args, Value& out) const {
  Program* p = body_.program();
  if (!p) {
    out.setNil();
    return;
  }
  if (p->makesFrame) {
    runFramed(s, *p, params_, args, {}, env_, out);
  } else if (p->writesParams) {
    // The body assigns to its parameters: it gets slots of its own (one for each
    // parameter, passed or not), so the caller's values stay as they were.
    std::vector<Value> local(args.begin(), args.end());
    if (local.size() < static_cast<std::size_t>(params_))
      local.resize(static_cast<std::size_t>(params_));
    runBlock(s, *p, local, env_.get(), out);
  } else {
    // A body that only reads its parameters reads the caller's values in place.
    runBlock(s, *p, std::span<Value>(const_cast<Value*>(args.data()), args.size()), env_.get(), out);
  }
}

void CodeBlock::evalRef(Session& s, std::span<Value> args, Value& out) const {
  Program* p = body_.program();
  if (!p) {
    out.setNil();
    return;
  }
  if (p->makesFrame) {
    runFramed(s, *p, params_, args, args, env_, out);
  } else if (p->writesParams && args.size() < static_cast<std::size_t>(params_)) {
    std::vector<Value> local(args.begin(), args.end());
    local.resize(static_cast<std::size_t>(params_));
    runBlock(s, *p, local, env_.get(), out);
    for (std::size_t i = 0; i < args.size(); ++i) args[i] = std::move(local[i]);
  } else {
    runBlock(s, *p, args, env_.get(), out);
  }
}

std::string typeOfText(Session& s, std::string_view text) {
  CompileError err;
  auto prog = compileProgram(text, {}, &err);
  if (!prog) return err.kind == CompileError::Kind::UndefinedFunction ? "UI" : "UE";
  if (prog->usesProcedure) return "UI";
  struct Restore {
    bool& q;
    bool v;
    ~Restore() { q = v; }
  } restore{s.evaluation.quiet, s.evaluation.quiet};
  s.evaluation.quiet = true;
  Value v;
  try {
    EvalCtx c{s, true, {}};
    evalProgram(*prog, c, v);
  } catch (const QuietAbort& a) {
    return a.answer;
  }
  return std::string(1, v.typeLetter());
}

void evalText(Session& s, std::string_view text, Value& out) {
  CompileError err;
  auto prog = compileProgram(text, {}, &err);
  EvalCtx c{s, s.evaluation.quiet, {}};
  if (!prog) {
    Value arg = Value::str(text);
    bool noFunc = err.kind == CompileError::Kind::UndefinedFunction;
    raiseError(c, noFunc ? gen::kNoFunc : gen::kSyntax, 1449, "&", std::span<const Value>(&arg, 1), out,
               Value(), false, 1, err.message);
    return;
  }
  evalProgram(*prog, c, out);
}

// ---- Calls and the registry -------------------------------------------------------

const Value& Call::arg(int i) const {
  static const Value kNil{};
  if (i < 0 || i >= count()) return kNil;
  return args_[static_cast<std::size_t>(i)];
}

bool Call::fail(int genCode, int subCode, std::string description) {
  failGen_ = genCode;
  failSub_ = subCode;
  failText_ = std::move(description);
  return false;
}

struct FunctionRegistry::Impl {
  std::unordered_map<std::string, std::unique_ptr<Entry>> byKey;
  bool sealed = false;
};

FunctionRegistry::Impl& FunctionRegistry::impl() const {
  if (!impl_) const_cast<FunctionRegistry*>(this)->impl_ = std::make_shared<Impl>();
  return *impl_;
}

bool FunctionRegistry::add(std::string_view name, Function fn, FunctionKind kind) {
  std::string key = memvarKey(name);
  auto& slot = impl().byKey[key];
  if (slot && impl().sealed) return false;
  if (!slot) {
    slot = std::make_unique<Entry>();
    slot->name = key;
  }
  slot->fn = std::move(fn);
  slot->kind = kind;
  return true;
}

void FunctionRegistry::seal() { impl().sealed = true; }
bool FunctionRegistry::sealed() const { return impl().sealed; }

const FunctionRegistry::Entry* FunctionRegistry::find(std::string_view name) const {
  auto& m = impl().byKey;
  auto it = m.find(memvarKey(name));
  return it == m.end() ? nullptr : it->second.get();
}

FunctionRegistry& functions() {
  static FunctionRegistry* r = [] {
    auto* reg = new FunctionRegistry();
    expr_detail::addBuiltins(*reg);
    return reg;
  }();
  return *r;
}

}  // namespace virivu::runtime
