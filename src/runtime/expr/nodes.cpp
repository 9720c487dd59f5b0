#include "runtime/expr/nodes.h"

#include <cmath>

#include "runtime/memvar/memvar.h"
#include "runtime/session/session.h"
#include "runtime/value/compare.h"

namespace virivu::runtime::expr_detail {

namespace {

// Subsystem codes of the BASE errors, one per operation.
constexpr int kSubNoVar = 1003;
constexpr int kSubNoAlias = 1002;
constexpr int kSubField = 1004;
constexpr int kSubArrayBound = 1132;
constexpr int kSubArrayType = 1068;
constexpr int kSubCond = 1066;
constexpr int kSubNot = 1077;
constexpr int kSubAnd = 1078;
constexpr int kSubOr = 1079;
constexpr int kSubNeg = 1080;
constexpr int kSubZeroDiv = 1340;
constexpr int kSubMacro = 1449;

constexpr std::int32_t kLastJulian = 5373484;  // 31 December 9999
// Longest text an operator builds; beyond it the operation fails with gen 3.
constexpr std::size_t kMaxText = 16 * 1024 * 1024;

int subOf(Op op) {
  switch (op) {
    case Op::ExactEq: return 1070;
    case Op::Eq: return 1071;
    case Op::Ne: return 1072;
    case Op::Lt: return 1073;
    case Op::Le: return 1074;
    case Op::Gt: return 1075;
    case Op::Ge: return 1076;
    case Op::Add: return 1081;
    case Op::Sub: return 1082;
    case Op::Mul: return 1083;
    case Op::Div: return 1084;
    case Op::Mod: return 1085;
    case Op::Pow: return 1088;
    case Op::Contains: return 1109;
  }
  return 1000;
}

// Scratch values let go of arrays and blocks once used, so that a block whose
// body holds itself in a scratch value (EVAL(FACT, ...)) is not kept alive by it.
void dropRefs(Value& v) {
  if (v.isArray() || v.isBlock()) v.setNil();
}

const Value& nilValue() {
  static const Value v{};
  return v;
}

std::int32_t dateShift(std::int32_t j, double days) {
  double r = static_cast<double>(j) + std::round(days);
  if (!(r >= 1 && r <= kLastJulian)) return 0;
  return static_cast<std::int32_t>(r);
}

int maxDec(const Value& a, const Value& b) { return a.decimals() > b.decimals() ? a.decimals() : b.decimals(); }

// Applies a binary operator to out (left) and r; returns 0 or a generic error code.
int apply(Op op, Value& out, const Value& r, const Settings& set) {
  const Value& l = out;
  switch (op) {
    case Op::Add:
      if (l.isNum() && r.isNum()) {
        out.setNum(l.asNum() + r.asNum(), -1, maxDec(l, r));
      } else if (l.isStr() && r.isStr()) {
        if (l.asStr().size() + r.asStr().size() > kMaxText) return gen::kStrOverflow;
        if (!r.asStr().empty()) out.mutStr().append(r.asStr());  // a key's progress hook adds ""
        else out.mutStr();
      } else if (l.isDate() && r.isNum()) {
        out.setDate(dateShift(l.asDate(), r.asNum()));
      } else if (l.isNum() && r.isDate()) {
        out.setDate(dateShift(r.asDate(), l.asNum()));
      } else {
        return gen::kArgument;
      }
      return 0;
    case Op::Sub:
      if (l.isNum() && r.isNum()) {
        out.setNum(l.asNum() - r.asNum(), -1, maxDec(l, r));
      } else if (l.isStr() && r.isStr()) {
        if (l.asStr().size() + r.asStr().size() > kMaxText) return gen::kStrOverflow;
        // The left side's trailing blanks move behind the right side.
        std::string& s = out.mutStr();
        std::size_t keep = s.find_last_not_of(' ');
        std::size_t blanks = keep == std::string::npos ? s.size() : s.size() - keep - 1;
        s.resize(s.size() - blanks);
        s.append(r.asStr());
        s.append(blanks, ' ');
      } else if (l.isDate() && r.isDate()) {
        out.setNum(static_cast<double>(l.asDate()) - r.asDate(), -1, 0);
      } else if (l.isDate() && r.isNum()) {
        out.setDate(dateShift(l.asDate(), -r.asNum()));
      } else {
        return gen::kArgument;
      }
      return 0;
    case Op::Mul:
      if (!l.isNum() || !r.isNum()) return gen::kArgument;
      out.setNum(l.asNum() * r.asNum(), -1,
                 l.decimals() >= 0 && r.decimals() >= 0 ? l.decimals() + r.decimals() : -1);
      return 0;
    case Op::Div:
      if (!l.isNum() || !r.isNum()) return gen::kArgument;
      if (r.asNum() == 0) return gen::kZeroDiv;
      out.setNum(l.asNum() / r.asNum(), -1, set.decimals);
      return 0;
    case Op::Mod:
      if (!l.isNum() || !r.isNum()) return gen::kArgument;
      if (r.asNum() == 0) return gen::kZeroDiv;
      out.setNum(std::fmod(l.asNum(), r.asNum()), -1, maxDec(l, r));
      return 0;
    case Op::Pow:
      if (!l.isNum() || !r.isNum()) return gen::kArgument;
      out.setNum(std::pow(l.asNum(), r.asNum()), -1, -1);
      return 0;
    case Op::ExactEq: {
      bool ok;
      bool eq = exactEquals(l, r, ok);
      if (!ok) return gen::kArgument;
      out.setLogical(eq);
      return 0;
    }
    case Op::Eq:
    case Op::Ne: {
      bool eq;
      if (l.isNil() || r.isNil()) {
        eq = l.isNil() && r.isNil();
      } else {
        bool ok;
        int cmp = compareValues(l, r, set.exact, ok);
        if (!ok) return gen::kArgument;
        eq = cmp == 0;
      }
      out.setLogical(op == Op::Eq ? eq : !eq);
      return 0;
    }
    case Op::Lt:
    case Op::Le:
    case Op::Gt:
    case Op::Ge: {
      bool ok;
      int cmp = compareValues(l, r, set.exact, ok);
      if (!ok || l.isNil()) return gen::kArgument;
      bool res = op == Op::Lt ? cmp < 0 : op == Op::Le ? cmp <= 0 : op == Op::Gt ? cmp > 0 : cmp >= 0;
      out.setLogical(res);
      return 0;
    }
    case Op::Contains: {
      if (!l.isStr() || !r.isStr()) return gen::kArgument;
      bool in = !l.asStr().empty() && r.asStr().find(l.asStr()) != std::string::npos;
      out.setLogical(in);
      return 0;
    }
  }
  return gen::kArgument;
}

}  // namespace

const char* opText(Op op) {
  switch (op) {
    case Op::Add: return "+";
    case Op::Sub: return "-";
    case Op::Mul: return "*";
    case Op::Div: return "/";
    case Op::Mod: return "%";
    case Op::Pow: return "**";
    case Op::Eq: return "=";
    case Op::ExactEq: return "==";
    case Op::Ne: return "<>";
    case Op::Lt: return "<";
    case Op::Le: return "<=";
    case Op::Gt: return ">";
    case Op::Ge: return ">=";
    case Op::Contains: return "$";
  }
  return "?";
}

void Literal::eval(EvalCtx&, Value& out) {
  switch (v.type()) {
    case Type::Character: out.setStr(v.asStr()); break;
    case Type::Numeric: out.setNum(v.asNum(), v.width(), v.decimals()); break;
    case Type::Logical: out.setLogical(v.asLogical()); break;
    case Type::Date: out.setDate(v.asDate()); break;
    default: out = v;
  }
}

Value* MemvarCache::lookup(Session& s, const std::string& key) {
  Memvars& m = s.memvars();
  if (&m != owner || m.generation() != gen) {
    owner = &m;
    gen = m.generation();
    var = m.find(key);
  }
  return var;
}

bool FieldCache::lookup(FieldAccess& fa, int a, const std::string& name) {
  std::uint64_t g = fa.generation();
  if (&fa != owner || g != gen || a != area) {
    owner = &fa;
    gen = g;
    area = a;
    found = a > 0 && fa.findField(a, name, h);
  }
  return found;
}

Name::Name(int p, std::string n) : Node(p), name(std::move(n)), key(memvarKey(name)) {}

bool Name::currentField(EvalCtx& c, FieldHandle& h) {
  FieldAccess* fa = c.s.fieldAccess;
  if (!fa) return false;
  if (!fields.lookup(*fa, fa->currentArea(), name)) return false;
  h = fields.h;
  return true;
}

void Name::eval(EvalCtx& c, Value& out) {
  for (int tries = 1;; ++tries) {
    FieldHandle h;
    if (currentField(c, h)) {
      Status st = c.s.fieldAccess->readField(h, out);
      if (st.ok()) return;
      if (!raiseError(c, gen::kRead, kSubField, name, {}, out, nilValue(), true, tries,
                      st.failure().message))
        return;
      continue;
    }
    if (Value* v = vars.lookup(c.s, key)) {
      out = *v;
      return;
    }
    if (!raiseError(c, gen::kNoVar, kSubNoVar, name, {}, out, nilValue(), true, tries)) return;
  }
}

MemvarRef::MemvarRef(int p, std::string n) : Node(p), name(std::move(n)), key(memvarKey(name)) {}

void MemvarRef::eval(EvalCtx& c, Value& out) {
  for (int tries = 1;; ++tries) {
    if (Value* v = vars.lookup(c.s, key)) {
      out = *v;
      return;
    }
    if (!raiseError(c, gen::kNoVar, kSubNoVar, name, {}, out, nilValue(), true, tries)) return;
  }
}

int FieldRef::areaOf(EvalCtx& c, FieldAccess& fa) {
  if (fixedArea > 0) return fixedArea;
  if (alias.empty()) return fa.currentArea();
  std::uint64_t g = fa.generation();
  if (&fa != aliasOwner || g != aliasGen) {
    aliasOwner = &fa;
    aliasGen = g;
    aliasArea = fa.areaOfAlias(alias);
  }
  (void)c;
  return aliasArea;
}

bool FieldRef::resolve(EvalCtx& c, FieldHandle& h, Value& out) {
  for (int tries = 1;; ++tries) {
    FieldAccess* fa = c.s.fieldAccess;
    int a = fa ? areaOf(c, *fa) : 0;
    if (a <= 0) {
      if (!raiseError(c, gen::kNoAlias, kSubNoAlias, alias.empty() ? name : alias, {}, out,
                      nilValue(), true, tries))
        return false;
      continue;
    }
    if (fields.lookup(*fa, a, name)) {
      h = fields.h;
      return true;
    }
    if (!raiseError(c, gen::kNoVar, kSubNoVar, name, {}, out, nilValue(), true, tries))
      return false;
  }
}

void FieldRef::eval(EvalCtx& c, Value& out) {
  for (int tries = 1;; ++tries) {
    FieldHandle h;
    if (!resolve(c, h, out)) return;
    Status st = c.s.fieldAccess->readField(h, out);
    if (st.ok()) return;
    if (!raiseError(c, gen::kRead, kSubField, name, {}, out, nilValue(), true, tries,
                    st.failure().message))
      return;
  }
}

void AliasExpr::eval(EvalCtx& c, Value& out) {
  for (int tries = 1;; ++tries) {
    FieldAccess* fa = c.s.fieldAccess;
    int a = fa ? area.areaOf(c, *fa) : 0;
    if (a <= 0) {
      if (!raiseError(c, gen::kNoAlias, kSubNoAlias, area.alias, {}, out, nilValue(), true, tries))
        return;
      continue;
    }
    int before = fa->currentArea();
    fa->selectArea(a);
    struct Restore {
      FieldAccess* fa;
      int area;
      ~Restore() {
        if (area > 0) fa->selectArea(area);
      }
    } restore{fa, before};
    body->eval(c, out);
    return;
  }
}

void ParamRef::eval(EvalCtx& c, Value& out) {
  if (static_cast<std::size_t>(index) < c.params.size())
    out = c.params[static_cast<std::size_t>(index)];
  else
    out.setNil();
}

Macro::Macro(int p, std::string n) : Node(p), name(std::move(n)), key(memvarKey(name)) {}

void Macro::eval(EvalCtx& c, Value& out) {
  for (int tries = 1;; ++tries) {
    Value* v = vars.lookup(c.s, key);
    if (!v) {
      if (!raiseError(c, gen::kNoVar, kSubNoVar, name, {}, out, nilValue(), true, tries)) return;
      continue;
    }
    if (!v->isStr()) {
      Value arg = *v;
      if (!raiseError(c, gen::kArgument, kSubMacro, "&", std::span<const Value>(&arg, 1), out,
                      nilValue(), false, tries))
        return;
      continue;
    }
    if (!cached || cachedText != v->asStr()) {
      CompileError err;
      auto prog = compileProgram(v->asStr(), {}, &err);
      if (!prog) {
        bool noFunc = err.kind == CompileError::Kind::UndefinedFunction;
        if (c.quiet) throw QuietAbort{noFunc ? "UI" : "UE"};
        Value arg = *v;
        cached.reset();
        if (!raiseError(c, noFunc ? gen::kNoFunc : gen::kSyntax, kSubMacro, "&",
                        std::span<const Value>(&arg, 1), out, nilValue(), false, tries,
                        err.message))
          return;
        continue;
      }
      cachedText = v->asStr();
      cached = std::move(prog);
    }
    // The program is held here so that a macro that reassigns its own variable
    // while it runs cannot free the tree under itself.
    std::shared_ptr<Program> keep = cached;
    if (keep->usesProcedure && c.quiet) throw QuietAbort{"UI"};
    evalProgram(*keep, c, out);
    return;
  }
}

void Binary::eval(EvalCtx& c, Value& out) {
  for (int tries = 1;; ++tries) {
    l->eval(c, out);
    r->eval(c, rv);
    int err = apply(op, out, rv, c.s.set());
    if (err == 0) {
      dropRefs(rv);
      return;
    }
    Value operands[2] = {out, rv};
    dropRefs(rv);
    Value dflt = err == gen::kZeroDiv ? Value::num(0) : Value();
    if (!raiseError(c, err, err == gen::kZeroDiv ? kSubZeroDiv : subOf(op), opText(op),
                    operands, out, dflt, false, tries))
      return;
  }
}

void Logic::eval(EvalCtx& c, Value& out) {
  for (int tries = 1;; ++tries) {
    l->eval(c, out);
    if (out.isLogical()) {
      if (isAnd ? !out.asLogical() : out.asLogical()) return;  // decided by the left side
      r->eval(c, out);
      if (out.isLogical()) return;
    }
    Value arg = out;
    if (!raiseError(c, gen::kArgument, isAnd ? kSubAnd : kSubOr, isAnd ? ".AND." : ".OR.",
                    std::span<const Value>(&arg, 1), out, Value::logical(false), false, tries))
      return;
  }
}

void Unary::eval(EvalCtx& c, Value& out) {
  for (int tries = 1;; ++tries) {
    e->eval(c, out);
    if (op == '!' && out.isLogical()) {
      out.setLogical(!out.asLogical());
      return;
    }
    if (op != '!' && out.isNum()) {
      if (op == '-') out.setNum(-out.asNum(), out.width(), out.decimals());
      return;
    }
    Value arg = out;
    if (!raiseError(c, gen::kArgument, op == '!' ? kSubNot : kSubNeg,
                    op == '!' ? ".NOT." : (op == '-' ? "-" : "+"),
                    std::span<const Value>(&arg, 1), out, Value(), false, tries))
      return;
  }
}

void Iif::eval(EvalCtx& c, Value& out) {
  for (int tries = 1;; ++tries) {
    cond->eval(c, cv);
    if (cv.isLogical()) {
      (cv.asLogical() ? a : b)->eval(c, out);
      return;
    }
    if (!raiseError(c, gen::kArgument, kSubCond, "IIF", std::span<const Value>(&cv, 1), out,
                    Value(), false, tries))
      return;
  }
}

void CallNode::eval(EvalCtx& c, Value& out) {
  for (int tries = 1;; ++tries) {
    for (std::size_t i = 0; i < args.size(); ++i) args[i]->eval(c, vals[i]);
    if (c.quiet && fn->kind == FunctionKind::Procedure) throw QuietAbort{"UI"};
    Call call(c.s, vals, fn->name);
    struct Drop {
      std::vector<Value>& v;
      ~Drop() {
        for (auto& x : v) dropRefs(x);
      }
    } drop{vals};
    if (fn->fn && fn->fn(call, out)) return;
    int genCode = fn->fn ? call.failCode() : gen::kNoFunc;
    if (genCode == 0) genCode = gen::kArgument;
    if (!raiseError(c, genCode, call.failSubCode(), fn->name, vals, out, Value(), false, tries,
                    call.failText()))
      return;
  }
}

void Sequence::eval(EvalCtx& c, Value& out) {
  for (std::size_t i = 0; i + 1 < items.size(); ++i) items[i]->eval(c, scratch);
  dropRefs(scratch);
  items.back()->eval(c, out);
}

void Assign::eval(EvalCtx& c, Value& out) {
  value->eval(c, out);
  for (int tries = 1;; ++tries) {
    FieldHandle h;
    bool isField = false;
    std::string_view what;
    if (auto* n = dynamic_cast<Name*>(target.get())) {
      isField = n->currentField(c, h);
      what = n->name;
      if (!isField) {
        c.s.memvars().assign(n->key, out);
        return;
      }
    } else if (auto* m = dynamic_cast<MemvarRef*>(target.get())) {
      c.s.memvars().assign(m->key, out);
      return;
    } else if (auto* f = dynamic_cast<FieldRef*>(target.get())) {
      Value scratch;
      if (!f->resolve(c, h, scratch)) return;
      isField = true;
      what = f->name;
    }
    if (!isField) return;
    Status st = c.s.fieldAccess->writeField(h, out);
    if (st.ok()) return;
    Value arg = out;
    Value dummy;
    if (!raiseError(c, gen::kWrite, kSubField, what, std::span<const Value>(&arg, 1), dummy,
                    Value(), true, tries, st.failure().message))
      return;
  }
}

void BlockLit::eval(EvalCtx&, Value& out) { out = Value::block(block); }

void ArrayLit::eval(EvalCtx& c, Value& out) {
  Array a(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) items[i]->eval(c, a[i]);
  out = Value::array(std::move(a));
}

void Index::eval(EvalCtx& c, Value& out) {
  for (int tries = 1;; ++tries) {
    base->eval(c, out);
    index->eval(c, iv);
    if (out.isArray() && iv.isNum()) {
      double i = iv.asNum();
      auto arr = out.arrayRef();
      if (i >= 1 && i <= static_cast<double>(arr->size())) {
        out = (*arr)[static_cast<std::size_t>(i) - 1];
        return;
      }
      Value operands[2] = {out, iv};
      if (!raiseError(c, gen::kBound, kSubArrayBound, "array access", operands, out, Value(),
                      false, tries))
        return;
      continue;
    }
    Value operands[2] = {out, iv};
    if (!raiseError(c, gen::kArgument, kSubArrayType, "array access", operands, out, Value(),
                    false, tries))
      return;
  }
}

}  // namespace virivu::runtime::expr_detail
