// The expression language without tables: operators, functions, errors, TYPE().
#include "runtime/expr/expr.h"

#include <gtest/gtest.h>

#include "runtime/clock/clock.h"
#include "runtime/memvar/memvar.h"
#include "runtime/session/session.h"
#include "runtime/value/date.h"
#include "runtime/value/format.h"

namespace virivu::runtime {
namespace {

class ExprTest : public ::testing::Test {
 protected:
  // The handler records the error and returns the answer member, which is Default. Evaluation then
  // goes on with the default result, so an expected error does not throw. No table layer is
  // attached to the session, so plain names resolve to variables.
  void SetUp() override {
    s.setErrorHandler([this](Session&, const ErrorDescription& e) {
      errors.push_back(e);
      if (e.args) args = *e.args;
      return answer;
    });
  }
  Value eval(const std::string& text) {
    auto e = Expr::compile(text);
    EXPECT_TRUE(e.ok()) << text << ": " << (e.ok() ? "" : e.failure().message);
    if (!e.ok()) return {};
    return e->eval(s);
  }
  // The value as one comparable text: C as is, N by STR(n, 20, 4), D as DTOS, L T/F.
  std::string shown(const Value& v) {
    std::string out;
    switch (v.type()) {
      case Type::Character: return v.asStr();
      // Twenty places less the first 20 - 4 - 1 - 9 = 6 leaves 14: nine for the integer part, the
      // point and four decimals. That is the layout num() produces, so the two can be compared.
      case Type::Numeric: return strOf(v.asNum(), 20, 4).substr(20 - 4 - 1 - 9);
      case Type::Date: dateToDtos(out, v.asDate()); return out;
      case Type::Logical: return v.asLogical() ? "T" : "F";
      case Type::Nil: return "NIL";
      default: return std::string(1, v.typeLetter());
    }
  }

  Session s;
  std::vector<ErrorDescription> errors;
  std::vector<Value> args;
  ErrorAction answer = ErrorAction::Default;
};

// Numbers are compared as text with four decimals, so tiny binary differences vanish. The padding
// also keeps types apart: a character result "7" would not match num(7).
std::string num(double d) { return strOf(d, 14, 4); }

// ** groups from the left, so 2 ** 3 ** 2 is 8 ** 2 = 64, and a leading minus binds tighter, so -2
// ** 2 is 4. Subtracting strings moves the trailing blanks of the left one to the end. With EXACT
// off, = stops at the end of its right side, which is why 'ABC' = '' holds; == compares the whole
// text, blanks included.
TEST_F(ExprTest, OperatorsAndPrecedence) {
  struct Case {
    const char* text;
    std::string want;
  } cases[] = {
      {"1 + 2 * 3", num(7)},
      {"(1 + 2) * 3", num(9)},
      {"2 ** 3 ** 2", num(64)},
      {"2 ^ 10", num(1024)},
      {"-2 ** 2", num(4)},
      {"- -3", num(3)},
      {"7 % 3", num(1)},
      {"10 / 4", num(2.5)},
      {"10 - 2 - 3", num(5)},
      {"'ab' + 'cd'", "abcd"},
      {"'ab  ' - 'cd'", "abcd  "},
      {"'ab' - 'cd '", "abcd "},
      {"!1 = 2", "T"},  // .NOT. binds looser than the relations
      {".NOT. .T. .OR. .T.", "T"},
      {".T. .AND. .F.", "F"},
      {".F. .OR. .T.", "T"},
      {".t. .and. .y.", "T"},
      {".N.", "F"},
      {"'bc' $ 'abcd'", "T"},
      {"'x' $ 'abcd'", "F"},
      {"'' $ 'abcd'", "F"},
      {"'ABC' = 'AB'", "T"},
      {"'AB' = 'ABC'", "F"},
      {"'ABC' = ''", "T"},
      {"'ABC' == 'AB'", "F"},
      {"'AB ' == 'AB'", "F"},
      {"'AB' == 'AB'", "T"},
      {"'ABC' != 'AB'", "F"},
      {"'ABC' <> 'ABD'", "T"},
      {"'ABC' # 'ABD'", "T"},
      {"'ABC' < 'ABD'", "T"},
      {"'ABD' >= 'AB'", "T"},
      {"3 > 2 .AND. 2 >= 2 .AND. 1 < 2 .AND. 2 <= 2", "T"},
      {".F. < .T.", "T"},
      {"1 + 2 = 3", "T"},
      {".F. .AND. NOSUCH", "F"},  // short-circuit: NOSUCH is never looked up
      {".T. .OR. 1/0 = 0", "T"},
      {"IIF(.F., 1/0, 5)", num(5)},
      {"IF(1 < 2, 'y', 'n')", "y"},
      {"[brackets]", "brackets"},
      {"\"it's\"", "it's"},
      {"'say \"hi\"'", "say \"hi\""},
      {"CTOD('01/02/93') + 3", "19930105"},
      {"3 + CTOD('01/02/93')", "19930105"},
      {"CTOD('01/05/93') - CTOD('01/02/93')", num(3)},
      {"DTOC(CTOD('01/02/93') - 2)", "12/31/92"},
      {"(1, 2, 3)", num(3)},
      {"{1, 2, 3}[2]", num(2)},
      {"LEN({1, 'a'})", num(2)},
      {"EVAL({|a, b| a + b}, 2, 3)", num(5)},
      {"EVAL({|a| a}, )", "NIL"},
      {"VALTYPE({|| 1})", "B"},
      {"EVAL({|x| IIF(x > 1, 'big', 'small')}, 5)", "big"},
      {"1.5 * 2", num(3)},
      {".5 + 1.", num(1.5)},
  };
  for (const auto& c : cases) {
    Value v = eval(c.text);
    std::string got = v.isNum() ? num(v.asNum()) : shown(v);
    EXPECT_EQ(got, c.want) << c.text;
  }
  // This also proves the short-circuit cases: a skipped operand such as 1/0 after .T. .OR. would
  // have left an error here had it been evaluated.
  EXPECT_TRUE(errors.empty());
}

// Odd arguments have fixed results: CHR(321) wraps to 321 - 256 = 65, SUBSTR from 0 starts at the
// first character, and LEFT or SPACE with a negative count gives an empty text. STR fills the
// field with stars when the number does not fit. Halves round away from zero, so ROUND(-2.5, 0) is
// -3. PADL keeps the left end of a text that is too long, as PADR does.
TEST_F(ExprTest, RuntimeFunctions) {
  // The clock is fixed because DATE() and TIME() are among the cases. The century given to
  // two-digit years also hangs on this day while no epoch is set.
  installTestClock(s, julianFromYmd(1993, 1, 2), 9 * 3600 + 5 * 60 + 7);
  struct Case {
    const char* text;
    std::string want;
  } cases[] = {
      {"ALLTRIM('  ab  ')", "ab"},
      {"LTRIM('  ab ')", "ab "},
      {"RTRIM('  ab ')", "  ab"},
      {"TRIM('ab  ')", "ab"},
      {"ASC('A')", num(65)},
      {"ASC('')", num(0)},
      {"ASC(CHR(200))", num(200)},
      {"AT('b', 'abcb')", num(2)},
      {"AT('', 'abc')", num(0)},
      {"AT('x', 'abc')", num(0)},
      {"RAT('b', 'abcb')", num(4)},
      {"CHR(65)", "A"},
      {"CHR(321)", "A"},
      {"LEFT('abc', 2)", "ab"},
      {"LEFT('abc', -1)", ""},
      {"LEFT('abc', 9)", "abc"},
      {"RIGHT('abc', 2)", "bc"},
      {"RIGHT('abc', 5)", "abc"},
      {"SUBSTR('abcdef', 2, 3)", "bcd"},
      {"SUBSTR('abcdef', 3)", "cdef"},
      {"SUBSTR('abcdef', -2)", "ef"},
      {"SUBSTR('abc', 5)", ""},
      {"SUBSTR('abc', 0, 2)", "ab"},
      {"SUBSTR('abc', 2, -1)", ""},
      {"LEN('abc')", num(3)},
      {"UPPER('aBc1')", "ABC1"},
      {"LOWER('AbC1')", "abc1"},
      {"SPACE(3)", "   "},
      {"SPACE(-2)", ""},
      {"REPLICATE('ab', 3)", "ababab"},
      {"PADL('ab', 4)", "  ab"},
      {"PADR('ab', 4, '*')", "ab**"},
      {"PADC('ab', 6)", "  ab  "},
      {"PADL(5, 3)", "  5"},
      {"PADR('abcdef', 3)", "abc"},
      {"PADL('abcdef', 3)", "abc"},
      {"STRTRAN('a-b-c', '-', '+')", "a+b+c"},
      {"STRTRAN('a-b-c', '-')", "abc"},
      {"STRTRAN('a-b-c-d', '-', '+', 2, 1)", "a-b+c-d"},
      {"STUFF('abcdef', 2, 3, 'XY')", "aXYef"},
      {"STUFF('abc', 4, 0, 'd')", "abcd"},
      {"ISDIGIT('1a')", "T"},
      {"ISALPHA('1a')", "F"},
      {"ISUPPER('Ab')", "T"},
      {"ISLOWER('Ab')", "F"},
      {"ABS(-3)", num(3)},
      {"INT(3.7)", num(3)},
      {"INT(-3.7)", num(-3)},
      {"ROUND(2.5, 0)", num(3)},
      {"ROUND(-2.5, 0)", num(-3)},
      {"ROUND(1.2345, 2)", num(1.23)},
      {"ROUND(1250, -2)", num(1300)},
      {"MAX(1, 2)", num(2)},
      {"MIN(1, 2)", num(1)},
      {"DTOS(MAX(CTOD('01/02/93'), CTOD('01/03/93')))", "19930103"},
      {"STR(3.14159, 6, 2)", "  3.14"},
      {"STR(42)", "        42"},
      {"STR(42, 5)", "   42"},
      {"STR(-1.5, 4)", "  -2"},
      {"STR(12345, 3)", "***"},
      {"STR(10/4)", "         2.50"},
      {"VAL('12.5')", num(12.5)},
      {"VAL(' -7x')", num(-7)},
      {"DAY(CTOD('01/02/93'))", num(2)},
      {"MONTH(CTOD('01/02/93'))", num(1)},
      {"YEAR(CTOD('01/02/93'))", num(1993)},
      {"DOW(CTOD('01/02/93'))", num(7)},
      {"CDOW(CTOD('01/02/93'))", "Saturday"},
      {"CMONTH(CTOD('01/02/93'))", "January"},
      {"CDOW(CTOD(''))", ""},
      {"DTOS(CTOD('01/02/93'))", "19930102"},
      {"DTOS(CTOD(''))", "        "},
      {"DTOC(CTOD(''))", "  /  /  "},
      {"DTOC(STOD('19930102'))", "01/02/93"},
      {"EMPTY(CTOD(''))", "T"},
      {"EMPTY('  ')", "T"},
      {"EMPTY(0)", "T"},
      {"EMPTY('a')", "F"},
      {"EMPTY(.F.)", "T"},
      {"EMPTY(1)", "F"},
      {"TRANSFORM('5551234567', '@R 999-999-9999')", "555-123-4567"},
      {"TRANSFORM(1234.5, '9,999.99')", "1,234.50"},
      {"TRANSFORM(.T., 'Y')", "Y"},
      {"TYPE('1')", "N"},
      {"VALTYPE('a')", "C"},
      {"VALTYPE(NIL_ARG())", "U"},
      {"DESCEND(5)", num(-5)},
      {"DESCEND(.T.)", "F"},
      {"DESCEND(CHR(1))", "\xFF"},
      {"DTOC(DATE())", "01/02/93"},
      {"TIME()", "09:05:07"},
      {"sUbStR('abc', 2, 1)", "b"},
  };
  functions().add("NIL_ARG", [](Call&, Value& out) {
    out.setNil();
    return true;
  });
  for (const auto& c : cases) {
    Value v = eval(c.text);
    std::string got = v.isNum() ? num(v.asNum()) : shown(v);
    EXPECT_EQ(got, c.want) << c.text;
  }
  EXPECT_TRUE(errors.empty());
  s.set().century = true;
  EXPECT_EQ(eval("DTOC(CTOD('01/02/1993'))").asStr(), "01/02/1993");
  // The epoch is the first year of a hundred-year window: with 1950, the year 49 falls in 2049.
  s.set().epoch = 1950;
  EXPECT_EQ(eval("YEAR(CTOD('01/02/49'))").asNum(), 2049);
  // Without SET EPOCH the window ends twenty years after the station's today.
  s.set().epoch = 0;
  // With today at 2 January 2027 the window ends on 2 January 2047. 3 January 47 lies one day past
  // it and so becomes 1947, while December 26 becomes 2026.
  installTestClock(s, julianFromYmd(2027, 1, 2), 9 * 3600);
  EXPECT_EQ(eval("DTOS(CTOD('12/01/26'))").asStr(), "20261201");
  EXPECT_EQ(eval("DTOS(CTOD('01/03/47'))").asStr(), "19470103");
}

// Covers the three answers of a handler: Default goes on with a substitute, 0 for a zero divisor
// and NIL for a type mismatch; Retry runs the failed lookup again; Break throws.
TEST_F(ExprTest, RuntimeErrorsGoToTheHandler) {
  // Zero divisor: generic code 5, default result 0.
  Value v = eval("1 / 0");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].genCode, gen::kZeroDiv);
  EXPECT_EQ(errors[0].subsystem, "BASE");
  EXPECT_EQ(errors[0].operation, "/");
  EXPECT_TRUE(errors[0].canDefault);
  ASSERT_TRUE(v.isNum());
  EXPECT_EQ(v.asNum(), 0);
  EXPECT_EQ(eval("5 % 0").asNum(), 0);

  // Type mismatch: argument error naming the operator and its operands.
  errors.clear();
  v = eval("1 + 'a'");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].genCode, gen::kArgument);
  EXPECT_EQ(errors[0].operation, "+");
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(errorArgText(args[0], s.set()) + errorArgText(args[1], s.set()), "(N) 1 (C) \"a\" ");
  EXPECT_TRUE(v.isNil());

  // A function given the wrong types.
  errors.clear();
  eval("SUBSTR(1, 2)");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].genCode, gen::kArgument);
  EXPECT_EQ(errors[0].operation, "SUBSTR");

  // Conditions that are not logical.
  errors.clear();
  eval("IIF(1, 2, 3)");
  eval("1 .AND. .T.");
  eval(".NOT. 'x'");
  EXPECT_EQ(errors.size(), 3u);

  // Undefined variable: Retry after the handler created it gives its value.
  errors.clear();
  // The handler creates the variable before it answers Retry, so the second lookup succeeds: one
  // error is recorded and the result is 7 + 1 = 8.
  s.setErrorHandler([this](Session& ss, const ErrorDescription& e) {
    errors.push_back(e);
    ss.memvars().assign("NOSUCH", Value::num(7));
    return e.canRetry ? ErrorAction::Retry : ErrorAction::Default;
  });
  v = eval("NOSUCH + 1");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].genCode, gen::kNoVar);
  EXPECT_EQ(errors[0].operation, "NOSUCH");
  EXPECT_EQ(v.asNum(), 8);

  // Aliases and fields with no table layer.
  errors.clear();
  s.setErrorHandler([this](Session&, const ErrorDescription& e) {
    errors.push_back(e);
    return ErrorAction::Default;
  });
  EXPECT_TRUE(eval("A->NAME").isNil());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].genCode, gen::kNoAlias);

  // Break unwinds with BreakException; so does having no handler at all.
  s.setErrorHandler([](Session&, const ErrorDescription&) { return ErrorAction::Break; });
  // Compiling does not look at operand types, so 'a' * 2 fails only when run, and one tree serves
  // for both handler settings.
  auto e = Expr::compile("'a' * 2");
  ASSERT_TRUE(e.ok());
  EXPECT_THROW(e->eval(s), BreakException);
  s.setErrorHandler(nullptr);
  EXPECT_THROW(e->eval(s), BreakException);
  // The tree is usable again after the unwind.
  s.memvars().assign("XS", Value::str("ok"));
  auto ok = Expr::compile("XS");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->eval(s).asStr(), "ok");
}

// Each case starts from X = 5, T = "ab", D = 2 January 1993; 'after' is X (or the
// variable named in 'var') once the expression has run.
TEST_F(ExprTest, AssignmentsIncrementsAndCompoundOperators) {
  // want is what the expression itself yields, which differs from the stored value for the postfix
  // forms: X++ yields 5 and leaves 6.
  struct Case {
    const char* text;
    std::string want;
    std::string after;
    const char* var = "X";
  } cases[] = {
      {"X := 7", num(7), num(7)},
      {"X := X + 1", num(6), num(6)},
      {"Y := X := 3", num(3), num(3), "Y"},
      {"Y := X := 3", num(3), num(3)},
      {"1 + X := 2", num(3), num(2)},  // the target is the variable just before ':='
      {"X++", num(5), num(6)},
      {"X--", num(5), num(4)},
      {"++X", num(6), num(6)},
      {"--X", num(4), num(4)},
      {"X++ + X", num(11), num(6)},  // the left operand is the value before
      {"++X * 2", num(12), num(6)},
      {"-X++", num(-5), num(6)},
      {"M->X++", num(5), num(6)},
      {"X += 2", num(7), num(7)},
      {"X -= 2", num(3), num(3)},
      {"X *= 3", num(15), num(15)},
      {"X /= 2", num(2.5), num(2.5)},
      {"X %= 3", num(2), num(2)},
      {"X ^= 2", num(25), num(25)},
      {"X **= 2", num(25), num(25)},
      {"X += X += 1", num(11), num(11)},  // right to left: X += (X += 1)
      {"T += 'cd'", "abcd", "abcd", "T"},
      {"T -= 'x'", "abx", "abx", "T"},
      {"D++", "19930102", "19930103", "D"},
      {"--D", "19930101", "19930101", "D"},
      {"D += 30", "19930201", "19930201", "D"},
      {"(X := 1, X += 1, X)", num(2), num(2)},
      {"IIF(X > 1, X := 0, X := 9)", num(0), num(0)},
      {"NEW := 'v'", "v", "v", "NEW"},
  };
  // X++ + X is 5 + 6 = 11, since the right operand sees the stored increment. X += X += 1 is 5 + 6
  // = 11 too: the outer X is read before the inner assignment stores 6, otherwise the sum would be
  // 12.
  for (const auto& c : cases) {
    // Y and NEW are removed so that their cases show an assignment creating a variable; the others
    // are reset because an earlier case may have changed them.
    s.memvars().release("Y");
    s.memvars().release("NEW");
    s.memvars().assign("X", Value::num(5));
    s.memvars().assign("T", Value::str("ab"));
    s.memvars().assign("D", Value::date(julianFromYmd(1993, 1, 2)));
    Value v = eval(c.text);
    EXPECT_EQ(v.isNum() ? num(v.asNum()) : shown(v), c.want) << c.text;
    const Value* var = s.memvars().find(c.var);
    ASSERT_NE(var, nullptr) << c.text;
    EXPECT_EQ(var->isNum() ? num(var->asNum()) : shown(*var), c.after) << c.text;
  }
  EXPECT_TRUE(errors.empty());
}

// The handler answers Default, yet the default result must not be stored: after X /= 0, X is still
// 5. The NOSUCH cases watch X as a bystander, and NOSUCH itself must not come into being. subCode
// tells operators apart where genCode is the same, such as 1086 for ++ and 1087 for --.
TEST_F(ExprTest, IncrementAndCompoundErrorsLeaveTheVariable) {
  struct Case {
    const char* text;
    int genCode;
    int subCode;
    const char* var;
    std::string after;
  } cases[] = {
      {"T++", gen::kArgument, 1086, "T", "ab"},        {"--T", gen::kArgument, 1087, "T", "ab"},
      {"L++", gen::kArgument, 1086, "L", "T"},         {"T *= 2", gen::kArgument, 1083, "T", "ab"},
      {"X += 'a'", gen::kArgument, 1081, "X", num(5)}, {"X /= 0", gen::kZeroDiv, 1340, "X", num(5)},
      {"X %= 0", gen::kZeroDiv, 1340, "X", num(5)},    {"NOSUCH++", gen::kNoVar, 1003, "X", num(5)},
      {"NOSUCH += 1", gen::kNoVar, 1003, "X", num(5)},
  };
  for (const auto& c : cases) {
    s.memvars().assign("X", Value::num(5));
    s.memvars().assign("T", Value::str("ab"));
    s.memvars().assign("L", Value::logical(true));
    errors.clear();
    eval(c.text);
    ASSERT_EQ(errors.size(), 1u) << c.text;
    EXPECT_EQ(errors[0].genCode, c.genCode) << c.text;
    EXPECT_EQ(errors[0].subCode, c.subCode) << c.text;
    const Value* var = s.memvars().find(c.var);
    ASSERT_NE(var, nullptr);
    EXPECT_EQ(var->isNum() ? num(var->asNum()) : shown(*var), c.after) << c.text;
    EXPECT_EQ(s.memvars().find("NOSUCH"), nullptr) << c.text;
  }
}

TEST_F(ExprTest, ArrayElementsAreAssignable) {
  struct Case {
    const char* text;
    std::string want;
    std::string after;  // the elements of A once it ran, by STR
  } cases[] = {
      {"A[2] := 9", num(9), "1 9 3"},
      {"A[3]++", num(3), "1 2 4"},
      {"--A[1]", num(0), "0 2 3"},
      {"A[1] += A[3]", num(4), "4 2 3"},
      {"(I := 1, A[I++] += 10, I)", num(2), "11 2 3"},  // the index is evaluated once
      {"EVAL({|x| x[2] := 7}, A)", num(7), "1 7 3"},    // arrays are passed as references
  };
  for (const auto& c : cases) {
    eval("A := {1, 2, 3}");
    Value v = eval(c.text);
    EXPECT_EQ(num(v.asNum()), c.want) << c.text;
    std::string got;
    for (const Value& e : s.memvars().find("A")->asArray())
      got += (got.empty() ? "" : " ") + std::to_string(static_cast<int>(e.asNum()));
    EXPECT_EQ(got, c.after) << c.text;
  }
  EXPECT_TRUE(errors.empty());
  eval("A := {1}");
  // Writing past the end is refused and does not extend the array, which the size check after the
  // error confirms.
  eval("A[5] := 1");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].genCode, gen::kBound);
  EXPECT_EQ(errors[0].subCode, 1133);
  EXPECT_EQ(s.memvars().find("A")->asArray().size(), 1u);
}

// A block made inside another keeps hold of its maker's parameters, not a copy of their values. So
// a * 100 + b * 10 + c gives 123 although a and b belong to blocks that have returned, and two
// inner blocks that do a++ take 1 to 3. Separate calls of an outer block make separate parameters:
// EVAL(f) is 1 and EVAL(g) is 2, hence 1 + 2 * 10 = 21.
TEST_F(ExprTest, BlocksUseTheParametersOfTheBlockThatMadeThem) {
  struct Case {
    const char* text;
    std::string want;
  } cases[] = {
      {"EVAL(EVAL({|a| {|b| a + b}}, 10), 5)", num(15)},
      {"EVAL(EVAL(EVAL({|a| {|b| {|c| a * 100 + b * 10 + c}}}, 1), 2), 3)", num(123)},
      // The made block shares the parameter: an assignment after it was made is seen.
      {"EVAL({|a, b| b := {|| a}, a := 'late', EVAL(b)}, 'early')", "late"},
      // ... and an assignment it makes is seen by the block that made it.
      {"EVAL({|a| EVAL({|| a++}), EVAL({|| a++}), a}, 1)", num(3)},
      // Each call of the outer block has its own parameters.
      {"EVAL({|f, g| f := EVAL({|a| {|| a}}, 1), g := EVAL({|a| {|| a}}, 2), EVAL(f) + EVAL(g) * 10}, "
       "0)",
       num(21)},
      // An inner parameter hides an outer one of the same name.
      {"EVAL(EVAL({|a| {|a| a * 2}}, 100), 4)", num(8)},
      // Parameters not passed are NIL and can be assigned.
      {"EVAL({|a, b| b := 3, a + b}, 4)", num(7)},
      {"EVAL({|n| n++, n++, n}, 1)", num(3)},
  };
  for (const auto& c : cases) {
    Value v = eval(c.text);
    EXPECT_EQ(v.isNum() ? num(v.asNum()) : shown(v), c.want) << c.text;
  }
  EXPECT_TRUE(errors.empty());
  // A block keeps the frame it was made in after the block that made it has ended.
  s.memvars().assign("XB", Value());
  // The block is run by separate evaluations. Its captured parameter goes from 100 to 101 and then
  // 102, so it outlives the expression that made it.
  eval("XB := EVAL({|a| {|n| a += n}}, 100)");
  EXPECT_EQ(num(eval("EVAL(XB, 1) + 0").asNum()), num(101));
  EXPECT_EQ(num(eval("EVAL(XB, 1)").asNum()), num(102));
  // A block that calls itself through a variable while using an outer parameter.
  eval("XF := EVAL({|base| {|n| IIF(n <= 0, base, EVAL(XF, n - 1) + 1)}}, 40)");
  EXPECT_EQ(num(eval("EVAL(XF, 3)").asNum()), num(43));
  EXPECT_TRUE(errors.empty());
}

// mutArg(0) lets the function overwrite its argument, but the caller's variable changes only if it
// was written with @. BUF therefore goes from "old" to three stars, then two, and stays at two
// when passed plainly. EVAL hands a reference on to the block parameter in the same way, so N
// becomes 1 + 10 = 11 once and no more.
TEST_F(ExprTest, ByReferenceArgumentsReceiveWhatTheFunctionLeaves) {
  functions().add("TFILL", [](Call& c, Value& out) {
    // Fills its first argument with as many '*' as the second says.
    c.mutArg(0).setStr(std::string(static_cast<std::size_t>(c.arg(1).asNum()), '*'));
    out.setNum(c.arg(1).asNum());
    return true;
  });
  s.memvars().assign("BUF", Value::str("old"));
  EXPECT_EQ(num(eval("TFILL(@BUF, 3)").asNum()), num(3));
  EXPECT_EQ(s.memvars().find("BUF")->asStr(), "***");
  eval("TFILL(@M->BUF, 2)");
  EXPECT_EQ(s.memvars().find("BUF")->asStr(), "**");
  // Without '@' the variable keeps its value.
  eval("TFILL(BUF, 5)");
  EXPECT_EQ(s.memvars().find("BUF")->asStr(), "**");
  // A block parameter passed on by reference, and EVAL passing to a block by reference.
  EXPECT_EQ(eval("EVAL({|b| TFILL(@b, 4), b}, '')").asStr(), "****");
  s.memvars().assign("N", Value::num(1));
  eval("EVAL({|x| x += 10}, @N)");
  EXPECT_EQ(num(s.memvars().find("N")->asNum()), num(11));
  eval("EVAL({|x| x += 10}, N)");
  EXPECT_EQ(num(s.memvars().find("N")->asNum()), num(11));
  EXPECT_TRUE(errors.empty());
  // A variable that does not exist cannot be passed.
  eval("TFILL(@NOSUCH, 1)");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].genCode, gen::kNoVar);
}

// Positions count from 0. An unfinished text such as "1 +" is reported at its end, but an unclosed
// string at its opening quote. A bad assignment target points at the operator, so 1 := 2 gives 2,
// while prefix ++ points at the operand it cannot take. An unknown function is reported at its
// name and with a kind of its own.
TEST_F(ExprTest, CompileErrorsNameThePosition) {
  struct Case {
    const char* text;
    int pos;
    CompileError::Kind kind = CompileError::Kind::Syntax;
  } cases[] = {
      {"1 +", 3},
      {"LEFT(PIN", 8},
      {"'abc", 0},
      {"1 2", 2},
      {"A->", 3},
      {"@", 0},
      {".X.", 0},
      {"IIF(1,2)", 0},
      {"", 0},
      {"(((", 3},
      {"{|a| a", 6},
      {"16->X", 0},
      {"1 := 2", 2},
      {"x[1", 3},
      {"LEFT(1,,", 8},
      {"a .AND.", 7},
      {"NOFUNC(1)", 0, CompileError::Kind::UndefinedFunction},
      {"1 + nofunc()", 4, CompileError::Kind::UndefinedFunction},
      {"X++ := 1", 4},
      {"++1", 2},
      {"(X + 1)--", 7},
      {"X + 1 += 2", 6},
      {"LEN(@1)", 5},
      {"LEN(@X[1])", 6},
      {"LEN(@FIELD->X)", 5},
      {"@X", 0},
      {"X := 1 := 2", 7},
      {"'a'++", 3},
  };
  for (const auto& c : cases) {
    CompileError err;
    auto e = Expr::compile(c.text, &err);
    ASSERT_FALSE(e.ok()) << c.text;
    EXPECT_EQ(err.position, c.pos) << c.text << ": " << err.message;
    EXPECT_EQ(err.kind, c.kind) << c.text;
    EXPECT_NE(e.failure().message.find("position " + std::to_string(c.pos)), std::string::npos)
        << e.failure().message;
    EXPECT_EQ(e.failure().kind, FailKind::BadArg);
  }
  // Deep nesting is refused, not a stack overflow.
  std::string deep(5000, '(');
  deep += "1" + std::string(5000, ')');
  EXPECT_FALSE(Expr::compile(deep).ok());
  std::string minus(5000, '-');
  EXPECT_FALSE(Expr::compile(minus + "1").ok());
}

// The answer is a type letter, U when the value is undefined or evaluating it fails, UE for a
// syntax error, and UI when a called function is unknown or may not be run. Failures such as 1 +
// 'a' must not reach the handler. A macro is judged by the text it holds, so &XBAD is UE and not
// U.
TEST_F(ExprTest, TypeAnswersWithoutRaising) {
  s.memvars().assign("XPIN", Value::str("301"));
  s.memvars().assign("XKEY", Value::str("XPIN + 'x'"));
  s.memvars().assign("XMEMO", Value::str("m", true));
  s.memvars().assign("XBAD", Value::str("1 +"));
  s.memvars().assign("XNOFN", Value::str("NOFUNC(1)"));
  // A Procedure must not be called just to learn a type, since it could have effects of its own.
  // The answer is UI even when the call is part of a larger expression, and ADD_FAILURE turns a
  // call into a failed test.
  functions().add(
      "APPPROC",
      [](Call&, Value& out) {
        ADD_FAILURE() << "TYPE() must not run an application procedure";
        out.setStr("");
        return true;
      },
      FunctionKind::Procedure);
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"XPIN", "C"},      {"M->XPIN", "C"},   {"1 + 2", "N"},      {"CTOD('')", "D"},
      {".T.", "L"},       {"XMEMO", "M"},     {"{|| 1}", "B"},     {"{1}", "A"},
      {"NOSUCH", "U"},    {"1 + 'a'", "U"},   {"A->NAME", "U"},    {"1 +", "UE"},
      {"'abc", "UE"},     {"NOFUNC()", "UI"}, {"APPPROC()", "UI"}, {"XPIN + APPPROC()", "UI"},
      {"&XKEY", "C"},     {"&XBAD", "UE"},    {"&XNOFN", "UI"},    {"IIF(.T., 1, 'a')", "N"},
      {"SUBSTR(1)", "U"},
  };
  for (const auto& c : cases) EXPECT_EQ(typeOfText(s, c.text), c.want) << c.text;
  EXPECT_EQ(eval("TYPE('XPIN')").asStr(), "C");
  EXPECT_EQ(eval("TYPE('NOSUCH')").asStr(), "U");
  EXPECT_TRUE(errors.empty());  // the handler never saw any of it
}

// Uses a registry of its own, so that sealing it does not touch functions(), which other tests add
// to. Names match without regard to case: hook replaces HOOK while the registry is open, and after
// seal() Hook is refused, so the function found still answers 2.
TEST(FunctionRegistry, ASealedRegistryNeverReplacesAFunction) {
  FunctionRegistry r;
  auto answer = [](double n) {
    return [n](Call&, Value& out) {
      out.setNum(n);
      return true;
    };
  };
  EXPECT_TRUE(r.add("HOOK", answer(1)));
  EXPECT_TRUE(r.add("hook", answer(2)));  // before sealing: replaced
  r.seal();
  EXPECT_FALSE(r.add("Hook", answer(3)));
  runtime::Session s;
  Call call(s, {}, "HOOK");
  Value v;
  ASSERT_NE(r.find("HOOK"), nullptr);
  r.find("HOOK")->fn(call, v);
  EXPECT_EQ(v.asNum(), 2);
  EXPECT_TRUE(r.add("OTHER", answer(4)));  // a new name binds no compiled call yet
}

// A compiled call does not hold on to the function it was compiled with, so e answers v2 without
// being compiled again. The lower-case iastring(1, 2) finds the upper-case name, and count()
// reports its two arguments.
TEST_F(ExprTest, ApplicationFunctionsRegisterByNameAndReplace) {
  functions().add(
      "IASTRING",
      [](Call& c, Value& out) {
        out.setStr("v1:" + std::to_string(c.count()));
        return true;
      },
      FunctionKind::Procedure);
  auto e = Expr::compile("iastring(1, 2)");
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e->eval(s).asStr(), "v1:2");
  functions().add(
      "IASTRING",
      [](Call&, Value& out) {
        out.setStr("v2");
        return true;
      },
      FunctionKind::Procedure);
  EXPECT_EQ(e->eval(s).asStr(), "v2");  // the compiled call sees the replacement
  // Ten significant characters: DBSELECTAREA and DBSELECTAR are one function.
  functions().add("DBSELECTAREA", [](Call&, Value& out) {
    out.setNum(3);
    return true;
  });
  EXPECT_EQ(eval("DBSELECTAR()").asNum(), 3);
  // A function that fails reports through the handler with its own codes.
  functions().add("FAILS", [](Call& c, Value&) { return c.fail(gen::kOpen, 1001, "cannot open"); });
  EXPECT_TRUE(eval("FAILS('x')").isNil());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].genCode, gen::kOpen);
  EXPECT_EQ(errors[0].subCode, 1001);
  EXPECT_EQ(errors[0].description, "cannot open");
  EXPECT_EQ(errors[0].operation, "FAILS");
}

// FACT is looked up when the block runs, so the block can be made before the variable exists. IIF
// evaluates just the branch it takes, which stops the recursion at n = 1: 5 * 4 * 3 * 2 * 1 = 120.
TEST_F(ExprTest, BlocksThatCallThemselvesEvaluateSafely) {
  // FACT holds a block that recurses through EVAL of itself.
  s.memvars().assign("FACT", eval("{|n| IIF(n <= 1, 1, n * EVAL(FACT, n - 1))}"));
  EXPECT_EQ(eval("EVAL(FACT, 5)").asNum(), 120);
  // Unbounded recursion ends with an error.
  s.memvars().assign("LOOP", eval("{|| EVAL(LOOP)}"));
  EXPECT_TRUE(eval("EVAL(LOOP)").isNil());
  ASSERT_FALSE(errors.empty());
  // The recursion limit raises the same generic code as a macro that expands into itself. Only the
  // last error is checked, so the test leaves open how many are raised.
  EXPECT_EQ(errors.back().genCode, gen::kCompMacro);
}

}  // namespace
}  // namespace virivu::runtime
