// The node kinds of a compiled expression (internal to runtime/expr).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/expr/node.h"

namespace virivu::runtime {
class Memvars;
}

namespace virivu::runtime::expr_detail {

struct Literal : Node {
  Value v;
  Literal(int p, Value val) : Node(p), v(std::move(val)) {}
  void eval(EvalCtx& c, Value& out) override;
};

// A cached memory-variable lookup.
struct MemvarCache {
  const Memvars* owner = nullptr;
  std::uint64_t gen = 0;
  Value* var = nullptr;
  Value* lookup(Session& s, const std::string& key);
};

// A cached field lookup in one area.
struct FieldCache {
  const FieldAccess* owner = nullptr;
  std::uint64_t gen = 0;
  int area = -1;
  bool found = false;
  FieldHandle h;
  bool lookup(FieldAccess& fa, int area, const std::string& name);
};

// A node that names a place a value can be stored in: a variable, a field, an array
// element or a block parameter. load() reads it as eval() does and returns false when
// it could not be read (the error has been handled and 'out' holds the default);
// store() writes it and returns false when the write failed and the handler gave up.
struct Place : Node {
  using Node::Node;
  virtual bool load(EvalCtx& c, Value& out) = 0;
  virtual bool store(EvalCtx& c, const Value& v) = 0;
  void eval(EvalCtx& c, Value& out) override { load(c, out); }
};

// An unqualified name: a field of the current area, else a memory variable.
struct Name : Place {
  std::string name;  // upper case
  std::string key;   // memory-variable key
  FieldCache fields;
  MemvarCache vars;
  Name(int p, std::string n);
  bool load(EvalCtx& c, Value& out) override;
  bool store(EvalCtx& c, const Value& v) override;
  // The field this name means now, if any (for assignment).
  bool currentField(EvalCtx& c, FieldHandle& h);
};

struct MemvarRef : Place {
  std::string name, key;
  MemvarCache vars;
  MemvarRef(int p, std::string n);
  bool load(EvalCtx& c, Value& out) override;
  bool store(EvalCtx& c, const Value& v) override;
};

// alias->field. Area fixed (number or letter), by alias name, by the value of an
// expression ((expr)->field: an alias text or an area number), or current (FIELD->).
struct FieldRef : Place {
  int fixedArea = 0;     // 1..15, or 0
  std::string alias;     // when the area is found by alias
  std::string name;      // field name, upper case
  NodePtr aliasNode;     // when the area is found by an expression
  Value aliasVal;        // its value
  std::string aliasKey;  // that value trimmed and upper-cased
  FieldCache fields;
  std::uint64_t aliasGen = 0;
  const FieldAccess* aliasOwner = nullptr;
  int aliasArea = 0;
  FieldRef(int p, int area, std::string aliasName, std::string field)
      : Place(p), fixedArea(area), alias(std::move(aliasName)), name(std::move(field)) {}
  // The area meant, 0 when it cannot be found (the error has been raised: 'out' set).
  int areaOf(EvalCtx& c, FieldAccess& fa);
  bool resolve(EvalCtx& c, FieldHandle& h, Value& out);
  // The alias as named in an error.
  std::string_view aliasText() const;
  bool load(EvalCtx& c, Value& out) override;
  bool store(EvalCtx& c, const Value& v) override;
};

// alias->(expression): evaluated with that area selected.
struct AliasExpr : Node {
  FieldRef area;  // only its area part is used
  NodePtr body;
  AliasExpr(int p, int fixed, std::string aliasName, NodePtr b)
      : Node(p), area(p, fixed, std::move(aliasName), {}), body(std::move(b)) {}
  void eval(EvalCtx& c, Value& out) override;
};

// A block parameter: of the running block (depth 0) or of the block 'depth' levels
// around it.
struct ParamRef : Place {
  int depth;
  int index;
  ParamRef(int p, int d, int i) : Place(p), depth(d), index(i) {}
  Value* slot(EvalCtx& c);
  bool load(EvalCtx& c, Value& out) override;
  bool store(EvalCtx& c, const Value& v) override;
};

// &name: the text held by a memory variable, compiled (and cached) and evaluated.
struct Macro : Node {
  std::string name, key;
  MemvarCache vars;
  std::string cachedText;
  std::shared_ptr<Program> cached;
  Macro(int p, std::string n);
  void eval(EvalCtx& c, Value& out) override;
};

enum class Op : std::uint8_t {
  Add,
  Sub,
  Mul,
  Div,
  Mod,
  Pow,
  Eq,
  ExactEq,
  Ne,
  Lt,
  Le,
  Gt,
  Ge,
  Contains,
};
const char* opText(Op op);

struct Binary : Node {
  Op op;
  NodePtr l, r;
  Value rv;  // the right operand's value
  Binary(int p, Op o, NodePtr a, NodePtr b) : Node(p), op(o), l(std::move(a)), r(std::move(b)) {}
  void eval(EvalCtx& c, Value& out) override;
};

struct Logic : Node {
  bool isAnd;
  NodePtr l, r;
  Logic(int p, bool a, NodePtr x, NodePtr y) : Node(p), isAnd(a), l(std::move(x)), r(std::move(y)) {}
  void eval(EvalCtx& c, Value& out) override;
};

struct Unary : Node {
  char op;  // '-', '+', '!'
  NodePtr e;
  Unary(int p, char o, NodePtr x) : Node(p), op(o), e(std::move(x)) {}
  void eval(EvalCtx& c, Value& out) override;
};

struct Iif : Node {
  NodePtr cond, a, b;
  Value cv;
  Iif(int p, NodePtr x, NodePtr y, NodePtr z)
      : Node(p), cond(std::move(x)), a(std::move(y)), b(std::move(z)) {}
  void eval(EvalCtx& c, Value& out) override;
};

// @name as an argument: the variable's value goes in, and what the function leaves
// in that argument is stored back into the variable.
struct RefArg : Node {
  std::unique_ptr<Place> target;
  RefArg(int p, std::unique_ptr<Place> t) : Node(p), target(std::move(t)) {}
  void eval(EvalCtx& c, Value& out) override { target->load(c, out); }
};

struct CallNode : Node {
  const FunctionRegistry::Entry* fn;
  std::vector<NodePtr> args;
  std::vector<Value> vals;
  std::vector<std::size_t> refs;  // positions of the by-reference arguments
  CallNode(int p, const FunctionRegistry::Entry* f, std::vector<NodePtr> a);
  void eval(EvalCtx& c, Value& out) override;
};

// (a, b, c): each evaluated, the last is the value.
struct Sequence : Node {
  std::vector<NodePtr> items;
  Value scratch;
  Sequence(int p, std::vector<NodePtr> v) : Node(p), items(std::move(v)) {}
  void eval(EvalCtx& c, Value& out) override;
};

// target := value, or target op= value (compound: the operator applied to the
// target's value and the value, stored back).
struct Assign : Node {
  std::unique_ptr<Place> target;
  NodePtr value;
  bool compound = false;
  Op op = Op::Add;
  Value rv;
  Assign(int p, std::unique_ptr<Place> t, NodePtr v)
      : Node(p), target(std::move(t)), value(std::move(v)) {}
  Assign(int p, std::unique_ptr<Place> t, Op o, NodePtr v)
      : Node(p), target(std::move(t)), value(std::move(v)), compound(true), op(o) {}
  void eval(EvalCtx& c, Value& out) override;
};

// ++target, --target (the new value), target++, target-- (the old value).
struct IncDec : Node {
  std::unique_ptr<Place> target;
  bool inc;
  bool prefix;
  Value cur;
  IncDec(int p, std::unique_ptr<Place> t, bool i, bool pre)
      : Node(p), target(std::move(t)), inc(i), prefix(pre) {}
  void eval(EvalCtx& c, Value& out) override;
};

struct BlockLit : Node {
  std::shared_ptr<const CodeBlock> block;
  bool needsEnv = false;  // made afresh each time, holding the running block's frame
  BlockLit(int p, std::shared_ptr<const CodeBlock> b, bool env)
      : Node(p), block(std::move(b)), needsEnv(env) {}
  void eval(EvalCtx& c, Value& out) override;
};

struct ArrayLit : Node {
  std::vector<NodePtr> items;
  ArrayLit(int p, std::vector<NodePtr> v) : Node(p), items(std::move(v)) {}
  void eval(EvalCtx& c, Value& out) override;
};

// array[index]; as an assignment target the element is located once: load() keeps
// the array and position for the store() that follows it (a[i++] += 1 steps i once).
struct Index : Place {
  NodePtr base, index;
  Value iv;
  Value bv;                    // the base's value while storing
  std::shared_ptr<Array> arr;  // located by load() for the next store()
  std::size_t at = 0;
  Index(int p, NodePtr b, NodePtr i) : Place(p), base(std::move(b)), index(std::move(i)) {}
  void eval(EvalCtx& c, Value& out) override { locate(c, out, false, false); }
  bool load(EvalCtx& c, Value& out) override { return locate(c, out, true, false); }
  bool store(EvalCtx& c, const Value& v) override;
  // Evaluates base and index into the element's value; 'keep' remembers where it is,
  // 'assigning' names the failure as an assignment's.
  bool locate(EvalCtx& c, Value& out, bool keep, bool assigning);
};

}  // namespace virivu::runtime::expr_detail
