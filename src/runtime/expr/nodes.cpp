/*
 * Evaluates a compiled expression tree: each node evaluates its children into the caller's output
 * value or into scratch values of its own, then combines them through apply(), a registered
 * function or a nested program. A failure goes to raiseError() inside a loop, where true means
 * evaluate again and false means leave with the handler's default in the output. Nodes that can be
 * written add load() and store(), which assignments, steps and by-reference arguments use as a
 * pair. Variable, field and macro lookups are cached in the nodes and checked again before each
 * use, so evaluating changes the tree itself.
 */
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
constexpr int kSubArrayAssign = 1133;
constexpr int kSubArrayType = 1068;
constexpr int kSubCond = 1066;
constexpr int kSubNot = 1077;
constexpr int kSubAnd = 1078;
constexpr int kSubOr = 1079;
constexpr int kSubNeg = 1080;
constexpr int kSubZeroDiv = 1340;
constexpr int kSubMacro = 1449;
constexpr int kSubInc = 1086;
constexpr int kSubDec = 1087;

constexpr std::int32_t kLastJulian = 5373484;  // 31 December 9999
// Longest text an operator builds; beyond it the operation fails with gen 3.
constexpr std::size_t kMaxText = 16 * 1024 * 1024;

// Gives the code for an operator that refused its operands. The callers choose kSubZeroDiv
// themselves when the divisor was zero, so 7 % 0 reports 1340 and not 1085.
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

// Fractions of a day round to the nearest whole one, halves away from zero: 2.5 moves three days.
// The range is tested on the double because converting an out-of-range double to an integer is
// undefined; the negated test also turns NaN into 0.
std::int32_t dateShift(std::int32_t j, double days) {
  double r = static_cast<double>(j) + std::round(days);
  if (!(r >= 1 && r <= kLastJulian)) return 0;
  return static_cast<std::int32_t>(r);
}

// A negative count, which stands for no fixed decimals, loses to a count of zero or more.
int maxDec(const Value& a, const Value& b) {
  return a.decimals() > b.decimals() ? a.decimals() : b.decimals();
}

// Applies a binary operator to out (left) and r; returns 0 or a generic error code.
int apply(Op op, Value& out, const Value& r, const Settings& set) {
  // The left operand and the result share one object. Each failing branch returns before it writes
  // to out, so on a nonzero return the callers still find the left operand there and can pass it
  // to the error handler.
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
        // A sum outside the date range is no error here: dateShift() gives 0 and the operation
        // succeeds with day number 0.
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
        // "AB  " - "CD" has its last non-blank at 1, so blanks is 4 - 1 - 1 = 2 and the result is
        // "ABCD  ". A left side of blanks only has no such position, and all of it moves behind
        // the right side.
        std::size_t blanks = keep == std::string::npos ? s.size() : s.size() - keep - 1;
        s.resize(s.size() - blanks);
        s.append(r.asStr());
        s.append(blanks, ' ');
      } else if (l.isDate() && r.isDate()) {
        // Widening the left day number first makes the subtraction run in double, out of reach of
        // integer overflow.
        out.setNum(static_cast<double>(l.asDate()) - r.asDate(), -1, 0);
      } else if (l.isDate() && r.isNum()) {
        out.setDate(dateShift(l.asDate(), -r.asNum()));
      } else {
        return gen::kArgument;
      }
      return 0;
    case Op::Mul:
      if (!l.isNum() || !r.isNum()) return gen::kArgument;
      // The decimals add up: 1.25 * 0.5 is 0.625, with 2 + 1 = 3. If either side has no fixed
      // count the result has none, since adding -1 would give a wrong one.
      out.setNum(l.asNum() * r.asNum(), -1,
                 l.decimals() >= 0 && r.decimals() >= 0 ? l.decimals() + r.decimals() : -1);
      return 0;
    case Op::Div:
      if (!l.isNum() || !r.isNum()) return gen::kArgument;
      // Tested beforehand because a floating-point division by zero yields infinity or NaN instead
      // of stopping. The separate code lets the callers offer 0 as the default value.
      if (r.asNum() == 0) return gen::kZeroDiv;
      out.setNum(l.asNum() / r.asNum(), -1, set.decimals);
      return 0;
    case Op::Mod:
      if (!l.isNum() || !r.isNum()) return gen::kArgument;
      if (r.asNum() == 0) return gen::kZeroDiv;
      // fmod() takes the sign of the left operand, so -7 % 3 is -1, not 2.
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
      // NIL is settled before the comparison, so it can be tested against a value of any type: NIL
      // = 5 is false and NIL <> 5 is true, neither an error.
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
      // NIL can be equal to NIL but has no order, so NIL <= NIL is refused whatever the comparison
      // reports.
      if (!ok || l.isNil()) return gen::kArgument;
      bool res = op == Op::Lt ? cmp < 0 : op == Op::Le ? cmp <= 0 : op == Op::Gt ? cmp > 0 : cmp >= 0;
      out.setLogical(res);
      return 0;
    }
    case Op::Contains: {
      if (!l.isStr() || !r.isStr()) return gen::kArgument;
      // find() would locate an empty text at position 0; the first test makes "" $ "ABC" false
      // instead.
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

// A number passes on its width and decimals along with its value. The node's own value is only
// read, so repeated evaluations start from the same literal.
void Literal::eval(EvalCtx&, Value& out) {
  switch (v.type()) {
    case Type::Character: out.setStr(v.asStr()); break;
    case Type::Numeric: out.setNum(v.asNum(), v.width(), v.decimals()); break;
    case Type::Logical: out.setLogical(v.asLogical()); break;
    case Type::Date: out.setDate(v.asDate()); break;
    default: out = v;
  }
}

// The pointer is reused only while the same Memvars reports the same generation, so that class
// must change its generation whenever a variable appears or moves. A missing variable is
// remembered too, as null. The key is not compared: one cache serves one name.
Value* MemvarCache::lookup(Session& s, const std::string& key) {
  Memvars& m = s.memvars();
  if (&m != owner || m.generation() != gen) {
    owner = &m;
    gen = m.generation();
    var = m.find(key);
  }
  return var;
}

// The area is part of the check because the same node can run with different areas selected. A
// field that was not found is cached as well, and an area of 0 or less is answered without asking
// findField().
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

Name::Name(int p, std::string n) : Place(p), name(std::move(n)), key(memvarKey(name)) {}

// Decides between field and variable for load() and store(): a field of the current area hides a
// memory variable of the same name. False also covers a session without field access.
bool Name::currentField(EvalCtx& c, FieldHandle& h) {
  FieldAccess* fa = c.s.fieldAccess;
  if (!fa) return false;
  if (!fields.lookup(*fa, fa->currentArea(), name)) return false;
  h = fields.h;
  return true;
}

namespace {
// Writes a field, handing a failure to the handler (Retry writes again).
bool writeFieldOrRaise(EvalCtx& c, const FieldHandle& h, const Value& v, std::string_view what) {
  // The handle came from a lookup through fieldAccess, so the pointer is not tested again. A retry
  // writes through that same handle without looking the name up anew.
  for (int tries = 1;; ++tries) {
    Status st = c.s.fieldAccess->writeField(h, v);
    if (st.ok()) return true;
    Value arg = v;
    // Takes the handler's default, which is dropped because a failed write has no value to hand
    // back.
    Value dummy;
    if (!raiseError(c, gen::kWrite, kSubField, what, std::span<const Value>(&arg, 1), dummy, Value(),
                    true, tries, st.failure().message))
      return false;
  }
}
}  // namespace

// Each try starts again with the field lookup, so a retry notices an area or variable that the
// handler supplied. A field that exists but cannot be read raises the read error and does not fall
// back on the variable.
bool Name::load(EvalCtx& c, Value& out) {
  for (int tries = 1;; ++tries) {
    FieldHandle h;
    if (currentField(c, h)) {
      Status st = c.s.fieldAccess->readField(h, out);
      if (st.ok()) return true;
      if (!raiseError(c, gen::kRead, kSubField, name, {}, out, nilValue(), true, tries,
                      st.failure().message))
        return false;
      continue;
    }
    if (Value* v = vars.lookup(c.s, key)) {
      out = *v;
      return true;
    }
    if (!raiseError(c, gen::kNoVar, kSubNoVar, name, {}, out, nilValue(), true, tries)) return false;
  }
}

// An unknown name is no error here, unlike in load(): whatever is not a current field goes to the
// memory variables under the key.
bool Name::store(EvalCtx& c, const Value& v) {
  FieldHandle h;
  if (currentField(c, h)) return writeFieldOrRaise(c, h, v, name);
  c.s.memvars().assign(key, v);
  return true;
}

MemvarRef::MemvarRef(int p, std::string n) : Place(p), name(std::move(n)), key(memvarKey(name)) {}

// Fields are not consulted, so this reaches a variable even when the current area has a field of
// that name.
bool MemvarRef::load(EvalCtx& c, Value& out) {
  for (int tries = 1;; ++tries) {
    if (Value* v = vars.lookup(c.s, key)) {
      out = *v;
      return true;
    }
    if (!raiseError(c, gen::kNoVar, kSubNoVar, name, {}, out, nilValue(), true, tries)) return false;
  }
}

bool MemvarRef::store(EvalCtx& c, const Value& v) {
  c.s.memvars().assign(key, v);
  return true;
}

// aliasVal is filled by areaOf(), so for an alias expression the text describes its latest
// evaluation. The view points into this node and must be used before the node is evaluated again.
std::string_view FieldRef::aliasText() const {
  if (aliasNode)
    return aliasVal.isStr() ? std::string_view(aliasVal.asStr()) : std::string_view("(alias)");
  return alias.empty() ? std::string_view(name) : std::string_view(alias);
}

// The sources are tried in order: fixed area, alias expression, current area when no alias is
// given, alias name. When none fits the result is 0, which resolve() and AliasExpr::eval() turn
// into the alias error.
int FieldRef::areaOf(EvalCtx& c, FieldAccess& fa) {
  if (fixedArea > 0) return fixedArea;
  if (aliasNode) {
    // (expr)->: an area number, or a text naming an alias (or a letter A..J).
    aliasNode->eval(c, aliasVal);
    if (aliasVal.isNum()) {
      double n = aliasVal.asNum();
      // Only whole numbers from 1 to 15 pass: 0, 2.5 and 16 all give 0. The cast comes after the
      // test, so it cannot overflow.
      return n >= 1 && n <= 15 && n == std::floor(n) ? static_cast<int>(n) : 0;
    }
    if (!aliasVal.isStr()) return 0;
    // The text trimmed and upper-cased, as an alias word in the text would be.
    const std::string& t = aliasVal.asStr();
    std::size_t b = t.find_first_not_of(' ');
    std::size_t e = t.find_last_not_of(' ');
    aliasKey.clear();
    if (b != std::string::npos)
      for (std::size_t i = b; i <= e; ++i)
        aliasKey.push_back(t[i] >= 'a' && t[i] <= 'z' ? static_cast<char>(t[i] - 32) : t[i]);
    // A single letter is taken as an area before aliases are searched: "c" becomes "C" and gives
    // 3, even if some area has the alias C. "K" is looked up as an alias.
    if (aliasKey.size() == 1 && aliasKey[0] >= 'A' && aliasKey[0] <= 'J') return aliasKey[0] - 'A' + 1;
    return aliasKey.empty() ? 0 : fa.areaOfAlias(aliasKey);
  }
  if (alias.empty()) return fa.currentArea();
  std::uint64_t g = fa.generation();
  // Only a written alias is cached, since its text cannot change; an alias expression may give
  // another value each time. An alias without an area keeps its answer until the generation moves.
  if (&fa != aliasOwner || g != aliasGen) {
    aliasOwner = &fa;
    aliasGen = g;
    aliasArea = fa.areaOfAlias(alias);
  }
  (void)c;
  return aliasArea;
}

// A retry finds the area again, so an alias expression runs once more with its side effects. On
// false, out holds the handler's default; on true, it has not been given the field's value yet.
bool FieldRef::resolve(EvalCtx& c, FieldHandle& h, Value& out) {
  for (int tries = 1;; ++tries) {
    FieldAccess* fa = c.s.fieldAccess;
    int a = fa ? areaOf(c, *fa) : 0;
    if (a <= 0) {
      if (!raiseError(c, gen::kNoAlias, kSubNoAlias, aliasText(), {}, out, nilValue(), true, tries))
        return false;
      continue;
    }
    if (fields.lookup(*fa, a, name)) {
      h = fields.h;
      return true;
    }
    if (!raiseError(c, gen::kNoVar, kSubNoVar, name, {}, out, nilValue(), true, tries)) return false;
  }
}

bool FieldRef::load(EvalCtx& c, Value& out) {
  for (int tries = 1;; ++tries) {
    FieldHandle h;
    if (!resolve(c, h, out)) return false;
    Status st = c.s.fieldAccess->readField(h, out);
    if (st.ok()) return true;
    if (!raiseError(c, gen::kRead, kSubField, name, {}, out, nilValue(), true, tries,
                    st.failure().message))
      return false;
  }
}

bool FieldRef::store(EvalCtx& c, const Value& v) {
  FieldHandle h;
  // Receives the default of a failed lookup, which a store has no use for.
  Value scratch;
  if (!resolve(c, h, scratch)) return false;
  return writeFieldOrRaise(c, h, v, name);
}

void AliasExpr::eval(EvalCtx& c, Value& out) {
  for (int tries = 1;; ++tries) {
    FieldAccess* fa = c.s.fieldAccess;
    int a = fa ? area.areaOf(c, *fa) : 0;
    if (a <= 0) {
      if (!raiseError(c, gen::kNoAlias, kSubNoAlias, area.aliasText(), {}, out, nilValue(), true, tries))
        return;
      continue;
    }
    // Read after areaOf(), because the alias expression may itself select an area, and that later
    // selection is the one to go back to.
    int before = fa->currentArea();
    fa->selectArea(a);
    // Restoring in a destructor also covers a body that leaves by an exception, such as the
    // QuietAbort thrown by macros and calls.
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

// Depth 1 is c.outer itself and depth 2 its parent, so the loop takes depth - 1 steps. Null means
// the chain or the parameter list is too short; load() then reads NIL without raising an error.
Value* ParamRef::slot(EvalCtx& c) {
  auto i = static_cast<std::size_t>(index);
  if (depth == 0) return i < c.params.size() ? &c.params[i] : nullptr;
  Frame* f = c.outer;
  for (int d = 1; f && d < depth; ++d) f = f->parent.get();
  return f && i < f->vals.size() ? &f->vals[i] : nullptr;
}

bool ParamRef::load(EvalCtx& c, Value& out) {
  if (Value* v = slot(c)) out = *v;
  else out.setNil();
  return true;
}

bool ParamRef::store(EvalCtx& c, const Value& v) {
  // Every parameter the block names has a slot (CodeBlock::eval pads the arguments).
  if (Value* p = slot(c)) *p = v;
  return true;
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
    // The whole text is compared, so a variable that keeps its text costs one compilation and any
    // change compiles anew.
    if (!cached || cachedText != v->asStr()) {
      CompileError err;
      auto prog = compileProgram(v->asStr(), {}, &err);
      if (!prog) {
        bool noFunc = err.kind == CompileError::Kind::UndefinedFunction;
        if (c.quiet) throw QuietAbort{noFunc ? "UI" : "UE"};
        Value arg = *v;
        // cachedText still names the last text that compiled. Without the reset, the old program
        // would stay usable beside a text that failed; now even that earlier text is compiled
        // again.
        cached.reset();
        if (!raiseError(c, noFunc ? gen::kNoFunc : gen::kSyntax, kSubMacro, "&",
                        std::span<const Value>(&arg, 1), out, nilValue(), false, tries, err.message))
          return;
        continue;
      }
      cachedText = v->asStr();
      cached = std::move(prog);
    }
    // The program is held here so that a macro that reassigns its own variable
    // while it runs cannot free the tree under itself.
    std::shared_ptr<Program> keep = cached;
    // Tested on each run and not at compile time, because one cached program can serve both quiet
    // and ordinary evaluations.
    if (keep->usesProcedure && c.quiet) throw QuietAbort{"UI"};
    evalProgram(*keep, c, out);
    return;
  }
}

// The left side is finished before rv is filled, so a left operand that runs this same node again
// cannot disturb rv. A retry evaluates both sides again, side effects included.
void Binary::eval(EvalCtx& c, Value& out) {
  for (int tries = 1;; ++tries) {
    l->eval(c, out);
    r->eval(c, rv);
    int err = apply(op, out, rv, c.s.set());
    if (err == 0) {
      dropRefs(rv);
      return;
    }
    // Copied before rv lets go of its contents and before raiseError() overwrites out, which still
    // holds the left operand.
    Value operands[2] = {out, rv};
    dropRefs(rv);
    Value dflt = err == gen::kZeroDiv ? Value::num(0) : Value();
    if (!raiseError(c, err, err == gen::kZeroDiv ? kSubZeroDiv : subOf(op), opText(op), operands, out,
                    dflt, false, tries))
      return;
  }
}

void Logic::eval(EvalCtx& c, Value& out) {
  for (int tries = 1;; ++tries) {
    l->eval(c, out);
    if (out.isLogical()) {
      // .F. .AND. x returns with the .F. already in out and x never runs; .T. .OR. x likewise.
      // Otherwise the right side alone decides, so its value simply replaces the left one.
      if (isAnd ? !out.asLogical() : out.asLogical()) return;  // decided by the left side
      r->eval(c, out);
      if (out.isLogical()) return;
    }
    // Holds the side that was not logical: the left one if the right was never reached, else the
    // right one.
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
      // Negation keeps width and decimals. A plus sign changes nothing but still refuses a value
      // that is not a number.
      if (op == '-') out.setNum(-out.asNum(), out.width(), out.decimals());
      return;
    }
    Value arg = out;
    if (!raiseError(c, gen::kArgument, op == '!' ? kSubNot : kSubNeg,
                    op == '!' ? ".NOT." : (op == '-' ? "-" : "+"), std::span<const Value>(&arg, 1), out,
                    Value(), false, tries))
      return;
  }
}

// Only the chosen branch runs, writing straight to out. Errors inside it are its own affair; the
// loop here repeats the condition alone.
void Iif::eval(EvalCtx& c, Value& out) {
  for (int tries = 1;; ++tries) {
    cond->eval(c, cv);
    if (cv.isLogical()) {
      (cv.asLogical() ? a : b)->eval(c, out);
      return;
    }
    if (!raiseError(c, gen::kArgument, kSubCond, "IIF", std::span<const Value>(&cv, 1), out, Value(),
                    false, tries))
      return;
  }
}

// vals is sized from the member args, not from the moved parameter, so args must stay declared
// before vals. The positions gathered in refs are what makes the static_cast in eval() valid.
CallNode::CallNode(int p, const FunctionRegistry::Entry* f, std::vector<NodePtr> a)
    : Node(p), fn(f), args(std::move(a)), vals(args.size()) {
  for (std::size_t i = 0; i < args.size(); ++i)
    if (dynamic_cast<RefArg*>(args[i].get())) refs.push_back(i);
}

void CallNode::eval(EvalCtx& c, Value& out) {
  for (int tries = 1;; ++tries) {
    for (std::size_t i = 0; i < args.size(); ++i) args[i]->eval(c, vals[i]);
    if (c.quiet && fn->kind == FunctionKind::Procedure) throw QuietAbort{"UI"};
    Call call(c.s, vals, fn->name);
    // Runs at the end of each try and on exceptions, after the arguments have been stored back or
    // shown to the error handler, so the node does not keep arrays or blocks alive between calls.
    struct Drop {
      std::vector<Value>& v;
      ~Drop() {
        for (auto& x : v) dropRefs(x);
      }
    } drop{vals};
    if (fn->fn && fn->fn(call, out)) {
      // Variables passed by reference are written only when the function succeeds; after a failure
      // they keep what they had.
      for (std::size_t i : refs) static_cast<RefArg*>(args[i].get())->target->store(c, vals[i]);
      return;
    }
    // An entry without an implementation counts as an unknown function. One that fails without
    // naming a code is reported as an argument error.
    int genCode = fn->fn ? call.failCode() : gen::kNoFunc;
    if (genCode == 0) genCode = gen::kArgument;
    if (!raiseError(c, genCode, call.failSubCode(), fn->name, vals, out, Value(), false, tries,
                    call.failText()))
      return;
  }
}

// Needs at least one item, since back() is used without a test. Writing i + 1 < size avoids the
// wrap-around of size - 1 at zero.
void Sequence::eval(EvalCtx& c, Value& out) {
  for (std::size_t i = 0; i + 1 < items.size(); ++i) items[i]->eval(c, scratch);
  dropRefs(scratch);
  items.back()->eval(c, out);
}

void Assign::eval(EvalCtx& c, Value& out) {
  if (!compound) {
    // The value is evaluated before the target is located, so an index inside the target sees any
    // change the value expression made. The value is also the result of the whole expression.
    value->eval(c, out);
    target->store(c, out);
    return;
  }
  for (int tries = 1;; ++tries) {
    // The old value is read before the right side runs. If it cannot be read, the handler's
    // default becomes the result and nothing is stored.
    if (!target->load(c, out)) return;
    value->eval(c, rv);
    int err = apply(op, out, rv, c.s.set());
    if (err == 0) {
      dropRefs(rv);
      target->store(c, out);
      return;
    }
    Value operands[2] = {out, rv};
    dropRefs(rv);
    Value dflt = err == gen::kZeroDiv ? Value::num(0) : Value();
    // On Default the target keeps its value; the expression gives the default.
    if (!raiseError(c, err, err == gen::kZeroDiv ? kSubZeroDiv : subOf(op), opText(op), operands, out,
                    dflt, false, tries))
      return;
  }
}

void IncDec::eval(EvalCtx& c, Value& out) {
  for (int tries = 1;; ++tries) {
    if (!target->load(c, cur)) {
      out = cur;
      return;
    }
    if (cur.isNum() || cur.isDate()) {
      // With n at 5, n++ puts 5 into out before cur becomes 6, while ++n copies the 6 after the
      // store.
      if (!prefix) out = cur;
      if (cur.isNum()) cur.setNum(cur.asNum() + (inc ? 1 : -1), -1, cur.decimals());
      else cur.setDate(dateShift(cur.asDate(), inc ? 1 : -1));
      target->store(c, cur);
      if (prefix) out = cur;
      return;
    }
    Value arg = cur;
    if (!raiseError(c, gen::kArgument, inc ? kSubInc : kSubDec, inc ? "++" : "--",
                    std::span<const Value>(&arg, 1), out, Value(), false, tries))
      return;
  }
}

// A block that needs no frame, or is met while no block runs, is shared: each evaluation hands out
// the same compiled block.
void BlockLit::eval(EvalCtx& c, Value& out) {
  if (needsEnv && c.frame) {
    out = Value::block(block->withEnv(*c.frame));
    return;
  }
  out = Value::block(block);
}

void ArrayLit::eval(EvalCtx& c, Value& out) {
  Array a(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) items[i]->eval(c, a[i]);
  out = Value::array(std::move(a));
}

bool Index::locate(EvalCtx& c, Value& out, bool keep, bool assigning) {
  for (int tries = 1;; ++tries) {
    base->eval(c, out);
    index->eval(c, iv);
    if (out.isArray() && iv.isNum()) {
      double i = iv.asNum();
      // Keeps the array alive while its element is copied: in {1, 2}[1] out may be the only other
      // holder, and the copy overwrites out.
      auto a = out.arrayRef();
      if (i >= 1 && i <= static_cast<double>(a->size())) {
        // Positions count from 1 and fractions are cut: in an array of three, 2.7 gives position
        // 1, the second element. With two elements 2.7 has already failed the range test.
        auto pos = static_cast<std::size_t>(i) - 1;
        if (keep) {
          arr = a;
          at = pos;
        }
        out = (*a)[pos];
        return true;
      }
      Value operands[2] = {out, iv};
      if (!raiseError(c, gen::kBound, assigning ? kSubArrayAssign : kSubArrayBound,
                      assigning ? "array assign" : "array access", operands, out, Value(), false, tries))
        return false;
      continue;
    }
    Value operands[2] = {out, iv};
    if (!raiseError(c, gen::kArgument, kSubArrayType, assigning ? "array assign" : "array access",
                    operands, out, Value(), false, tries))
      return false;
  }
}

bool Index::store(EvalCtx& c, const Value& v) {
  // Taking the location out of the node means it serves one store only; a later plain assignment
  // finds arr empty and locates its element afresh.
  std::shared_ptr<Array> a = std::move(arr);
  arr.reset();
  if (!a) {
    // A plain assignment: the element is located here.
    if (!locate(c, bv, true, true)) return false;
    a = std::move(arr);
    arr.reset();
    dropRefs(bv);
  }
  if (at < a->size()) (*a)[at] = v;  // the array may have shrunk meanwhile
  return true;
}

}  // namespace virivu::runtime::expr_detail
