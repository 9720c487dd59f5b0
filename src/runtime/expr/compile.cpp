// The expression compiler: a hand-written scanner and a precedence-climbing parser.
//
// Precedence, loosest first: .OR. ; .AND. ; .NOT. ! ; relations (= == != <> #
// < <= > >= $, left to right) ; + - ; * / % ; ** ^ ; unary + - and prefix ++ -- ;
// postfix (calls, alias->, [index], ++ --). As in the xBase family .NOT. binds looser
// than the relations, so "!A = B" is "!(A = B)". The assignments (:= += -= *= /= ^=
// **= %=) take everything to their right and group right to left; their left side
// is the variable, field, parameter or array element just before them, so "1 + X := 2" is
// "1 + (X := 2)". A '=' is always a comparison.
#include <cmath>
#include <cstdlib>

#include "runtime/expr/nodes.h"
#include "runtime/memvar/memvar.h"

namespace virivu::runtime::expr_detail {

namespace {

// Limit for depth_, which keeps the recursion from exhausting the stack. A pair of parentheses
// costs two levels, one in parseExpr and one in parsePrimary, so 99 nested pairs around a number
// use 200 levels and pass, while 100 pairs fail.
constexpr int kMaxNesting = 200;

enum class Tok : std::uint8_t {
  End,
  Number,
  String,
  Ident,
  Logical,
  Op,
  LParen,
  RParen,
  Comma,
  LBrace,
  RBrace,
  Pipe,
  LBracket,
  RBracket,
  Amp,
  Arrow,
  AssignOp,
  IncDec,
  At,
};

// pos is the zero-based byte offset of the token's first character. Number and Logical leave text
// empty and carry their value in num and decimals or in logical.
struct Token {
  Tok kind = Tok::End;
  int pos = 0;
  std::string text;  // identifier (upper case), string contents, operator text
  double num = 0;
  int decimals = 0;
  bool logical = false;
};

// These tests cover ASCII only and do not depend on the locale; a byte above 127 never starts or
// continues a name.
char up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
bool isIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isIdentChar(char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Carries the error from any depth of the parser up to compileProgram, which catches it and hands
// out the CompileError inside.
struct SyntaxError {
  CompileError err;
};

// Recursive descent with one token of lookahead: cur_ is the token to be looked at and i_ already
// stands behind it. A parse function starts with cur_ on its first token and leaves it on the
// first token it did not use. Each advance() must say whether an operand may follow, because the
// scanner cannot tell the two meanings of '[' by itself.
class Parser {
 public:
  Parser(std::string_view text, const std::vector<std::string>& params, Program& prog,
         const std::vector<std::vector<std::string>>* outer)
      : t_(text), prog_(prog) {
    // Scopes and programs are pushed in pairs, so one index serves both vectors; the null entry
    // keeps them in step.
    if (outer)
      for (const auto& o : *outer) {
        scopes_.push_back(o);
        programs_.push_back(nullptr);  // compiled elsewhere: nothing to mark
      }
    scopes_.push_back(params);
    programs_.push_back(&prog);
  }

  // parseList does not check what follows when its end is Tok::End, so leftovers are caught here:
  // "1 2" fails with "unexpected number at position 2". An empty text fails earlier, in
  // parsePrimary.
  NodePtr parseAll() {
    advance(true);
    NodePtr e = parseList(Tok::End);
    if (cur_.kind != Tok::End) fail(cur_.pos, "unexpected " + describe(cur_));
    return e;
  }

 private:
  std::string_view t_;
  Program& prog_;
  std::size_t i_ = 0;
  Token cur_;
  int depth_ = 0;
  // Number of block literals around the current token; parseCall uses it to tell calls of the
  // program itself from calls inside a block.
  int blockDepth_ = 0;
  std::vector<std::vector<std::string>> scopes_;  // parameter names, outermost first
  std::vector<Program*> programs_;                // the program of each scope

  // Being noreturn, it lets functions such as parsePrimary end on a fail() without returning a
  // node.
  [[noreturn]] void fail(int pos, std::string msg, CompileError::Kind k = CompileError::Kind::Syntax) {
    CompileError e;
    e.kind = k;
    e.position = pos;
    e.message = std::move(msg) + " at position " + std::to_string(pos);
    throw SyntaxError{std::move(e)};
  }

  static std::string describe(const Token& t) {
    switch (t.kind) {
      case Tok::End: return "end of expression";
      case Tok::Number: return "number";
      case Tok::String: return "string";
      case Tok::Ident: return "name " + t.text;
      case Tok::Logical: return "logical";
      default: return "'" + t.text + "'";
    }
  }

  // Scans the next token. 'operand' says whether an operand is expected, which
  // decides whether '[' opens a string or an index.
  void advance(bool operand) {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\r' || t_[i_] == '\n')) ++i_;
    // A fresh token, so nothing of the previous one shines through. As cur_ is replaced at the
    // end, callers copy the position or text they still need before they advance.
    Token k;
    k.pos = static_cast<int>(i_);
    // i_ stays at the end, so further calls give End again.
    if (i_ >= t_.size()) {
      k.kind = Tok::End;
      cur_ = std::move(k);
      return;
    }
    char c = t_[i_];
    auto single = [&](Tok kind) {
      k.kind = kind;
      k.text.assign(1, c);
      ++i_;
    };
    // Tested before the '.' branch below, so that ".5" is a number while ".T." goes on to the
    // dotted words.
    if (isDigit(c) || (c == '.' && i_ + 1 < t_.size() && isDigit(t_[i_ + 1]))) {
      scanNumber(k);
    } else if (c == '"' || c == '\'' || (c == '[' && operand)) {
      // There is no escape character: the string ends at the first closing character. A text with
      // an apostrophe is therefore written in double quotes or brackets.
      char close = c == '[' ? ']' : c;
      std::size_t end = t_.find(close, i_ + 1);
      if (end == std::string_view::npos) fail(k.pos, "unterminated string");
      k.kind = Tok::String;
      k.text.assign(t_.substr(i_ + 1, end - i_ - 1));
      i_ = end + 1;
    } else if (isIdentStart(c)) {
      std::size_t s = i_;
      while (i_ < t_.size() && isIdentChar(t_[i_])) ++i_;
      k.kind = Tok::Ident;
      for (std::size_t j = s; j < i_; ++j) k.text.push_back(up(t_[j]));
    } else if (c == '.') {
      // .T. .F. .Y. .N. .AND. .OR. .NOT.
      std::size_t s = i_ + 1, e = s;
      while (e < t_.size() && isIdentStart(t_[e])) ++e;
      // The word needs its closing dot and at least one letter or underscore, so ".AND" at the end
      // of the text and ".." both fail here.
      if (e >= t_.size() || t_[e] != '.' || e == s) fail(k.pos, "unexpected '.'");
      std::string w;
      for (std::size_t j = s; j < e; ++j) w.push_back(up(t_[j]));
      i_ = e + 1;
      if (w == "T" || w == "Y" || w == "F" || w == "N") {
        k.kind = Tok::Logical;
        k.logical = w == "T" || w == "Y";
      } else if (w == "AND" || w == "OR" || w == "NOT") {
        k.kind = Tok::Op;
        k.text = "." + w + ".";
      } else {
        fail(k.pos, "unknown operator ." + w + ".");
      }
    } else {
      auto two = [&](const char* op) {
        return i_ + 1 < t_.size() && t_[i_] == op[0] && t_[i_ + 1] == op[1];
      };
      // Longer operators are tried before their beginnings: were "**" tested first, "X **= 2"
      // would scan as "**" and a separate "=".
      if (two("->")) {
        k.kind = Tok::Arrow;
        k.text = "->";
        i_ += 2;
      } else if (two("**") && i_ + 2 < t_.size() && t_[i_ + 2] == '=') {
        k.kind = Tok::AssignOp;
        k.text = "**=";
        i_ += 3;
      } else if (two(":=") || two("+=") || two("-=") || two("*=") || two("/=") || two("^=") ||
                 two("%=")) {
        k.kind = Tok::AssignOp;
        k.text.assign(t_.substr(i_, 2));
        i_ += 2;
      } else if (two("++") || two("--")) {
        // Two signs in a row make one token, so "A--B" reads as "A--" followed by a stray B, which
        // parseAll rejects; "A - -B" needs the space.
        k.kind = Tok::IncDec;
        k.text.assign(t_.substr(i_, 2));
        i_ += 2;
      } else if (two("==") || two("!=") || two("<>") || two("<=") || two(">=") || two("**")) {
        k.kind = Tok::Op;
        k.text.assign(t_.substr(i_, 2));
        i_ += 2;
      } else {
        switch (c) {
          case '(': single(Tok::LParen); break;
          case ')': single(Tok::RParen); break;
          case ',': single(Tok::Comma); break;
          case '{': single(Tok::LBrace); break;
          case '}': single(Tok::RBrace); break;
          case '|': single(Tok::Pipe); break;
          case '[': single(Tok::LBracket); break;
          case ']': single(Tok::RBracket); break;
          case '&': single(Tok::Amp); break;
          case '@': single(Tok::At); break;
          case '+':
          case '-':
          case '*':
          case '/':
          case '%':
          case '^':
          case '=':
          case '<':
          case '>':
          case '#':
          case '$':
          case '!': single(Tok::Op); break;
          default: fail(k.pos, std::string("unexpected character '") + c + "'");
        }
      }
    }
    cur_ = std::move(k);
  }

  // Also entered on a leading dot: for ".5" the first loop takes nothing and the dot branch reads
  // one decimal. "1.50" gives the value 1.5 with decimals 2. Exponents are not known, so "1E5" is
  // the number 1 followed by the name E5.
  void scanNumber(Token& k) {
    std::size_t s = i_;
    while (i_ < t_.size() && isDigit(t_[i_])) ++i_;
    int dec = 0;
    if (i_ < t_.size() && t_[i_] == '.') {
      // "1.AND." keeps the dot for the operator; "1." and "1.5" take it.
      bool keyword = i_ + 1 < t_.size() && isIdentStart(t_[i_ + 1]);
      if (!keyword) {
        ++i_;
        while (i_ < t_.size() && isDigit(t_[i_])) {
          ++i_;
          ++dec;
        }
      }
    }
    // strtod needs a terminated string, which a piece of a string_view is not, hence the copy.
    std::string text(t_.substr(s, i_ - s));
    k.kind = Tok::Number;
    k.num = std::strtod(text.c_str(), nullptr);
    k.decimals = dec;
  }

  // The kind is compared too, because a string literal "+" has the same text as the operator.
  bool isOp(const char* op) const { return cur_.kind == Tok::Op && cur_.text == op; }

  // Checks the token but does not consume it; the caller advances afterwards, with the operand
  // flag that fits its place.
  void expect(Tok kind, const char* what) {
    if (cur_.kind != kind) fail(cur_.pos, std::string("expected ") + what + ", found " + describe(cur_));
  }

  // Counts one level for as long as it lives. When the constructor fails its destructor does not
  // run and depth_ stays one too high, which does no harm because the error ends this parser.
  struct Nest {
    Parser& p;
    explicit Nest(Parser& q, int pos) : p(q) {
      if (++p.depth_ > kMaxNesting) p.fail(pos, "expression nested too deeply");
    }
    ~Nest() { --p.depth_; }
  };

  // expr {, expr} up to 'end' (not consumed); a list of one is the expression itself.
  NodePtr parseList(Tok end) {
    // Taken before the items are parsed, so a Sequence reports the position of its first item.
    int pos = cur_.pos;
    std::vector<NodePtr> items;
    items.push_back(parseExpr());
    while (cur_.kind == Tok::Comma) {
      advance(true);
      items.push_back(parseExpr());
    }
    if (cur_.kind != end && end != Tok::End) expect(end, end == Tok::RParen ? "')'" : "'}'");
    if (items.size() == 1) return std::move(items[0]);
    return std::make_unique<Sequence>(pos, std::move(items));
  }

  NodePtr parseExpr() {
    Nest n(*this, cur_.pos);
    NodePtr left = parseOr();
    // An assignment is taken where its target is parsed (parsePostfix); one left
    // over here follows something that is not a variable.
    if (cur_.kind == Tok::AssignOp) fail(cur_.pos, "cannot assign to this");
    return left;
  }

  // The node as a place to store into, or a compile error at 'pos'.
  std::unique_ptr<Place> place(NodePtr& e, int pos, const char* what) {
    // Ownership moves only after the check, so a node that is no Place is still freed by 'e' when
    // fail() throws. On success 'e' is left empty and must not be used again. Only a parameter of
    // the innermost scope marks the current program as writing its parameters.
    auto* p = dynamic_cast<Place*>(e.get());
    if (!p) fail(pos, std::string("cannot ") + what + " this");
    if (auto* param = dynamic_cast<ParamRef*>(p); param && param->depth == 0)
      programs_.back()->writesParams = true;
    (void)e.release();  // p is that node: the place returned owns it now
    return std::unique_ptr<Place>(p);
  }

  // Whatever is not listed becomes Pow, so ":=" must be sorted out before the call, as
  // parsePostfix does.
  static Op assignOp(const std::string& t) {
    if (t == "+=") return Op::Add;
    if (t == "-=") return Op::Sub;
    if (t == "*=") return Op::Mul;
    if (t == "/=") return Op::Div;
    if (t == "%=") return Op::Mod;
    return Op::Pow;  // ^= **=
  }

  // The binary levels down to parsePower share one pattern: parse a tighter operand, then wrap the
  // tree so far for each operator, which groups from left to right. The operator's position is
  // saved first because advance() overwrites cur_.
  NodePtr parseOr() {
    NodePtr l = parseAnd();
    while (isOp(".OR.")) {
      int pos = cur_.pos;
      advance(true);
      l = std::make_unique<Logic>(pos, false, std::move(l), parseAnd());
    }
    return l;
  }

  NodePtr parseAnd() {
    NodePtr l = parseNot();
    while (isOp(".AND.")) {
      int pos = cur_.pos;
      advance(true);
      l = std::make_unique<Logic>(pos, true, std::move(l), parseNot());
    }
    return l;
  }

  // Recurses for ".NOT. .NOT. A" without passing through parseExpr, so it counts its own nesting.
  // It is reached only above the relations, so a negation on the right of one needs parentheses:
  // "A = (!B)".
  NodePtr parseNot() {
    if (isOp(".NOT.") || isOp("!")) {
      int pos = cur_.pos;
      Nest n(*this, pos);
      advance(true);
      return std::make_unique<Unary>(pos, '!', parseNot());
    }
    return parseRelation();
  }

  // Sets 'op' only when it returns true; on false the caller's variable is untouched and must not
  // be read.
  bool relationOp(Op& op) const {
    if (cur_.kind != Tok::Op) return false;
    const std::string& s = cur_.text;
    if (s == "=") op = Op::Eq;
    else if (s == "==") op = Op::ExactEq;
    else if (s == "!=" || s == "<>" || s == "#") op = Op::Ne;
    else if (s == "<") op = Op::Lt;
    else if (s == "<=") op = Op::Le;
    else if (s == ">") op = Op::Gt;
    else if (s == ">=") op = Op::Ge;
    else if (s == "$") op = Op::Contains;
    else return false;
    return true;
  }

  // "A < B = C" compares the result of "A < B" with C.
  NodePtr parseRelation() {
    NodePtr l = parseAdditive();
    Op op;
    while (relationOp(op)) {
      int pos = cur_.pos;
      advance(true);
      l = std::make_unique<Binary>(pos, op, std::move(l), parseAdditive());
    }
    return l;
  }

  NodePtr parseAdditive() {
    NodePtr l = parseMultiplicative();
    while (isOp("+") || isOp("-")) {
      Op op = cur_.text == "+" ? Op::Add : Op::Sub;
      int pos = cur_.pos;
      advance(true);
      l = std::make_unique<Binary>(pos, op, std::move(l), parseMultiplicative());
    }
    return l;
  }

  NodePtr parseMultiplicative() {
    NodePtr l = parsePower();
    while (isOp("*") || isOp("/") || isOp("%")) {
      Op op = cur_.text == "*" ? Op::Mul : cur_.text == "/" ? Op::Div : Op::Mod;
      int pos = cur_.pos;
      advance(true);
      l = std::make_unique<Binary>(pos, op, std::move(l), parsePower());
    }
    return l;
  }

  // Powers group to the left, so "2 ** 3 ** 2" is 8 ** 2 = 64. Both operands come from parseUnary,
  // so a sign binds tighter: "-2 ** 2" is 4, and "2 ** -1" needs no parentheses.
  NodePtr parsePower() {
    NodePtr l = parseUnary();
    while (isOp("**") || isOp("^")) {
      int pos = cur_.pos;
      advance(true);
      l = std::make_unique<Binary>(pos, Op::Pow, std::move(l), parseUnary());
    }
    return l;
  }

  NodePtr parseUnary() {
    if (cur_.kind == Tok::IncDec) {
      int pos = cur_.pos;
      bool inc = cur_.text == "++";
      advance(true);
      // Position of the target, so that an error from place() points at it and not at the sign.
      int at = cur_.pos;
      // parsePrimary and the index loop are used instead of parsePostfix, so "++A[1]" counts up
      // the element, and an assignment or a second "++" is not swallowed into the target.
      NodePtr target = parsePrimary();
      while (cur_.kind == Tok::LBracket) target = parseIndex(std::move(target));
      return std::make_unique<IncDec>(pos, place(target, at, inc ? "increment" : "decrement"), inc,
                                      true);
    }
    if (isOp("-") || isOp("+")) {
      int pos = cur_.pos;
      char op = cur_.text[0];
      // A chain of signs recurses only through this function, so it needs its own count.
      Nest n(*this, pos);
      advance(true);
      return std::make_unique<Unary>(pos, op, parseUnary());
    }
    return parsePostfix(parsePrimary());
  }

  // Takes one expression, not a list: "A[1, 2]" fails at the comma and is written "A[1][2]".
  // Advancing with false after ']' is what makes the second '[' an index and not a string.
  NodePtr parseIndex(NodePtr e) {
    int pos = cur_.pos;
    advance(true);
    NodePtr idx = parseExpr();
    expect(Tok::RBracket, "']'");
    advance(false);
    return std::make_unique<Index>(pos, std::move(e), std::move(idx));
  }

  NodePtr parsePostfix(NodePtr e) {
    while (cur_.kind == Tok::LBracket) e = parseIndex(std::move(e));
    if (cur_.kind == Tok::IncDec) {
      int pos = cur_.pos;
      bool inc = cur_.text == "++";
      auto target = place(e, pos, inc ? "increment" : "decrement");
      advance(false);
      return std::make_unique<IncDec>(pos, std::move(target), inc, false);
    }
    if (cur_.kind == Tok::AssignOp) {
      int pos = cur_.pos;
      std::string op = cur_.text;
      auto target = place(e, pos, "assign to");
      advance(true);
      // Parsing the value with parseExpr gives the assignment everything to its right: "X := Y :=
      // 2" stores 2 in Y first and then in X.
      NodePtr value = parseExpr();
      if (op == ":=") return std::make_unique<Assign>(pos, std::move(target), std::move(value));
      return std::make_unique<Assign>(pos, std::move(target), assignOp(op), std::move(value));
    }
    return e;
  }

  // A block parameter by name: the innermost block that has it. A parameter of an
  // outer block marks the blocks in between as holding the frame it lives in.
  NodePtr paramRef(int pos, const std::string& name) {
    // Searches from the innermost scope outwards, so an inner parameter hides an outer one of the
    // same name. The unsigned counter is tested before it is decremented, which lets the loop
    // reach 0 and stop.
    for (std::size_t s = scopes_.size(); s-- > 0;) {
      const auto& ps = scopes_[s];
      for (std::size_t i = 0; i < ps.size(); ++i) {
        // Names from the scanner are upper case, so parameter names passed to compileProgram must
        // be upper case to be found.
        if (ps[i] != name) continue;
        std::size_t here = scopes_.size() - 1;
        // In "{|a| {|b| {|c| a}}}" the use of a has depth 2: the blocks of a and b get makesFrame,
        // the blocks of b and c get needsEnv. A parameter of the current scope has depth 0 and
        // marks nothing.
        for (std::size_t k = s; k < here; ++k)
          if (programs_[k]) programs_[k]->makesFrame = true;
        for (std::size_t k = s + 1; k <= here; ++k)
          if (programs_[k]) programs_[k]->needsEnv = true;
        return std::make_unique<ParamRef>(pos, static_cast<int>(here - s), static_cast<int>(i));
      }
    }
    return nullptr;
  }

  // The area an alias word names: 1..15 fixed, 0 by alias name; -1 memvar, -2 FIELD.
  static int aliasKind(const std::string& w) {
    if (w == "M" || w == "MEMVAR") return -1;
    if (w == "FIELD" || w == "_FIELD") return -2;
    // "C" gives area 3. Letters after J are ordinary alias names, so areas 11 to 15 are reached by
    // number only.
    if (w.size() == 1 && w[0] >= 'A' && w[0] <= 'J') return w[0] - 'A' + 1;
    return 0;
  }

  // Called with cur_ on the arrow. The area comes either as a number with a name, or as aliasNode,
  // an expression whose node this function takes over; then the other two are not used.
  NodePtr aliased(int pos, int area, std::string aliasName, NodePtr aliasNode = nullptr) {
    // After "->": a field name, or a parenthesised expression.
    advance(true);
    if (aliasNode) {
      if (cur_.kind == Tok::LParen) {
        advance(true);
        NodePtr body = parseList(Tok::RParen);
        advance(false);
        auto n = std::make_unique<AliasExpr>(pos, 0, std::string(), std::move(body));
        n->area.aliasNode = std::move(aliasNode);
        return n;
      }
      expect(Tok::Ident, "a name after '->'");
      auto f = std::make_unique<FieldRef>(pos, 0, std::string(), cur_.text);
      f->aliasNode = std::move(aliasNode);
      advance(false);
      return f;
    }
    if (cur_.kind == Tok::LParen) {
      // A memory variable has no work area to evaluate an expression in, so only a name may
      // follow. FIELD is accepted with parentheses and becomes area 0 with an empty alias name.
      if (area == -1) fail(cur_.pos, "M-> needs a variable name");
      advance(true);
      NodePtr body = parseList(Tok::RParen);
      advance(false);
      return std::make_unique<AliasExpr>(pos, area == -2 ? 0 : area,
                                         area == -2 ? std::string() : std::move(aliasName),
                                         std::move(body));
    }
    expect(Tok::Ident, "a name after '->'");
    std::string field = cur_.text;
    advance(false);
    if (area == -1) return std::make_unique<MemvarRef>(pos, std::move(field));
    if (area == -2) return std::make_unique<FieldRef>(pos, 0, std::string(), std::move(field));
    return std::make_unique<FieldRef>(pos, area, std::move(aliasName), std::move(field));
  }

  NodePtr parsePrimary() {
    Nest n(*this, cur_.pos);
    int pos = cur_.pos;
    switch (cur_.kind) {
      case Tok::Number: {
        double v = cur_.num;
        int dec = cur_.decimals;
        advance(false);
        if (cur_.kind == Tok::Arrow) {
          // The decimals are checked as well as the value, so "1.0->X" is refused although 1.0 is
          // whole.
          if (dec != 0 || v < 1 || v > 15 || v != std::floor(v)) fail(pos, "work area must be 1 to 15");
          return aliased(pos, static_cast<int>(v), {});
        }
        return std::make_unique<Literal>(pos, Value::num(v, -1, dec));
      }
      case Tok::String: {
        std::string s = std::move(cur_.text);
        advance(false);
        return std::make_unique<Literal>(pos, Value::str(s));
      }
      case Tok::Logical: {
        bool b = cur_.logical;
        advance(false);
        return std::make_unique<Literal>(pos, Value::logical(b));
      }
      case Tok::LParen: {
        advance(true);
        // Parentheses take a list and leave no node of their own, so "(A, B)" is a Sequence and
        // "(X) := 2" assigns to X.
        NodePtr e = parseList(Tok::RParen);
        advance(false);
        // (expr)->field: the area is the value of the expression.
        if (cur_.kind == Tok::Arrow) return aliased(pos, 0, {}, std::move(e));
        return e;
      }
      case Tok::Amp: {
        advance(true);
        expect(Tok::Ident, "a variable name after '&'");
        // i_ is already behind the name, so the dot can be skipped before the next token is
        // scanned. A dot with a letter, underscore or digit after it stays, which keeps the
        // operator in "&X.AND.Y".
        std::string name = cur_.text;
        // An optional '.' ends the macro name.
        if (i_ < t_.size() && t_[i_] == '.' &&
            !(i_ + 1 < t_.size() && (isIdentStart(t_[i_ + 1]) || isDigit(t_[i_ + 1]))))
          ++i_;
        advance(false);
        return std::make_unique<Macro>(pos, std::move(name));
      }
      case Tok::LBrace: return parseBrace();
      case Tok::Ident: return parseIdent();
      default: fail(pos, "unexpected " + describe(cur_));
    }
  }

  // The order of the tests decides what a name means: a call or an alias comes first, even if a
  // parameter has that name, then a parameter, then NIL. Anything else becomes a Name.
  NodePtr parseIdent() {
    int pos = cur_.pos;
    std::string name = cur_.text;
    advance(false);
    if (cur_.kind == Tok::LParen) return parseCall(pos, name);
    if (cur_.kind == Tok::Arrow) return aliased(pos, aliasKind(name), name);
    if (NodePtr p = paramRef(pos, name)) return p;
    if (name == "NIL") return std::make_unique<Literal>(pos, Value());
    return std::make_unique<Name>(pos, std::move(name));
  }

  NodePtr parseCall(int pos, const std::string& name) {
    advance(true);  // past '('
    std::vector<NodePtr> args;
    if (cur_.kind != Tok::RParen) {
      // Each comma promises another argument, so "F(,2)" passes NIL and 2, and "F(1,)" passes 1
      // and NIL. "F()" never enters the loop and passes none.
      for (;;) {
        if (cur_.kind == Tok::Comma || cur_.kind == Tok::RParen)
          args.push_back(std::make_unique<Literal>(cur_.pos, Value()));  // omitted argument
        else if (cur_.kind == Tok::At) args.push_back(parseRefArg());
        else args.push_back(parseExpr());
        if (cur_.kind == Tok::Comma) {
          advance(true);
          continue;
        }
        expect(Tok::RParen, "')' or ','");
        break;
      }
    }
    advance(false);
    std::string key = memvarKey(name);
    // Handled before the registry is asked, so a registered function under either name is not
    // reached from here.
    if (key == "IIF" || key == "IF") {
      if (args.size() != 3) fail(pos, key + " needs three arguments");
      return std::make_unique<Iif>(pos, std::move(args[0]), std::move(args[1]), std::move(args[2]));
    }
    // The lookup is made while compiling, so a function has to be registered before an expression
    // that calls it is compiled.
    const FunctionRegistry::Entry* fn = functions().find(name);
    if (!fn) fail(pos, "undefined function " + name, CompileError::Kind::UndefinedFunction);
    // prog_ is the outermost program. A call within a block literal does not mark it, since making
    // the block does not run its body.
    if (fn->kind == FunctionKind::Procedure && blockDepth_ == 0) prog_.usesProcedure = true;
    return std::make_unique<CallNode>(pos, fn, std::move(args));
  }

  // @name: a memory variable or block parameter passed by reference.
  NodePtr parseRefArg() {
    int pos = cur_.pos;
    advance(true);
    int at = cur_.pos;
    if (cur_.kind != Tok::Ident) fail(at, "expected a variable name after '@'");
    // Only a primary is read, so "@A[1]" stops at the '[' and fails in parseCall. "@M->X" passes
    // here as a memory variable, while "@FIELD->X" is refused below.
    NodePtr target = parsePrimary();
    if (auto* n = dynamic_cast<Name*>(target.get()))  // @X is the variable X, never a field
      target = std::make_unique<MemvarRef>(n->pos, n->name);
    if (!dynamic_cast<MemvarRef*>(target.get()) && !dynamic_cast<ParamRef*>(target.get()))
      fail(at, "only a variable can be passed by reference");
    // Going through place() also marks a parameter of the current scope as written, as the
    // function called may store into it.
    return std::make_unique<RefArg>(pos, place(target, at, "pass"));
  }

  NodePtr parseBrace() {
    int pos = cur_.pos;
    advance(true);
    if (cur_.kind != Tok::Pipe) {
      // An array literal {a, b, ...}.
      std::vector<NodePtr> items;
      if (cur_.kind != Tok::RBrace) {
        for (;;) {
          // Unlike a call, an array has no omitted elements: "{1,}" fails on the brace, while "{}"
          // is an empty array.
          items.push_back(parseExpr());
          if (cur_.kind == Tok::Comma) {
            advance(true);
            continue;
          }
          expect(Tok::RBrace, "'}' or ','");
          break;
        }
      }
      advance(false);
      return std::make_unique<ArrayLit>(pos, std::move(items));
    }
    // A code block {|params| expression list}.
    std::vector<std::string> params;
    advance(true);
    // "{|| ...}" skips the loop because the second bar is already current. A comma before the
    // closing bar is accepted.
    while (cur_.kind == Tok::Ident) {
      params.push_back(cur_.text);
      advance(true);
      if (cur_.kind == Tok::Comma) advance(true);
      else break;
    }
    expect(Tok::Pipe, "'|' after the block parameters");
    // Must be taken while the closing bar is current, when i_ stands right behind it. For "{|a| a
    // + 1}" the stored text is " a + 1", with its leading space.
    std::size_t textStart = i_;
    advance(true);
    auto body = std::make_shared<Program>();
    body->params = params;
    // Copied before the block's own parameters are pushed, so it holds the surrounding scopes
    // only. Together with text and params it has the form compileProgram takes.
    body->outerParams = scopes_;
    scopes_.push_back(params);
    programs_.push_back(body.get());
    ++blockDepth_;
    // The body needs at least one expression, so "{|| }" fails. Scope, program and blockDepth_ are
    // undone right after it; on an error they are not, but then the parser is discarded.
    body->root = parseList(Tok::RBrace);
    --blockDepth_;
    programs_.pop_back();
    scopes_.pop_back();
    // cur_ is the closing brace, so its position ends the text; the next advance() would lose it.
    std::size_t textEnd = static_cast<std::size_t>(cur_.pos);
    body->text.assign(t_.substr(textStart, textEnd - textStart));
    advance(false);
    // Read before the program is moved into the Expr, after which body is null.
    bool env = body->needsEnv;
    Expr e = Expr::fromProgram(std::move(body));
    auto block = std::make_shared<const CodeBlock>(std::move(e), static_cast<int>(params.size()));
    return std::make_unique<BlockLit>(pos, std::move(block), env);
  }
};

}  // namespace

// Returns null on a syntax error or unknown function and fills 'error' when one is given; on
// success 'error' is left as it was. The outer parameter lists go outermost first. The program
// keeps its own copy of the text, so the view has to last only for the call.
std::shared_ptr<Program> compileProgram(std::string_view text, const std::vector<std::string>& params,
                                        CompileError* error,
                                        const std::vector<std::vector<std::string>>* outerParams) {
  auto prog = std::make_shared<Program>();
  prog->text.assign(text);
  prog->params = params;
  if (outerParams) prog->outerParams = *outerParams;
  try {
    // The parser writes its flags into *prog while it works; after a failure the half-built
    // program is dropped with the last reference to it.
    Parser p(text, params, *prog, outerParams);
    prog->root = p.parseAll();
  } catch (SyntaxError& e) {
    if (error) *error = std::move(e.err);
    return nullptr;
  }
  return prog;
}

}  // namespace virivu::runtime::expr_detail
