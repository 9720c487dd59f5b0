// The stored key and filter expressions of the desk's tables and reports, evaluated
// over sample records.
#include <gtest/gtest.h>

#include "runtime/expr/expr.h"
#include "runtime/memvar/memvar.h"
#include "runtime/session/session.h"
#include "runtime/value/date.h"
#include "support/memory_fields.h"

namespace virivu::runtime {
namespace {

using testing::MemoryFields;

// Sets the text to exactly n characters: a short one gets trailing blanks and one longer than n
// would be cut. The expected key values below include those blanks.
std::string pad(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}
Value C(std::string s, std::size_t n) { return Value::str(pad(std::move(s), n)); }
// Width and decimals travel with the number. STR without a length uses that width, so N(1234, 8)
// prints as four blanks and 1234, and the compound keys depend on it.
Value N(double d, int w, int dec = 0) { return Value::num(d, w, dec); }
Value D(int y, int m, int d) { return Value::date(julianFromYmd(y, m, d)); }
Value L(bool b) { return Value::logical(b); }

// The sample installation: the tables in their fixed work areas.
class SampleDesk : public ::testing::Test {
 protected:
  void SetUp() override {
    s.fieldAccess = &fields;
    // Break makes a runtime error unwind out of eval() as a BreakException, so an unexpected error
    // ends the test at the expression that raised it. Tests that expect errors install a handler
    // answering Default instead.
    s.setErrorHandler([this](Session&, const ErrorDescription& e) {
      errors.push_back(e);
      return ErrorAction::Break;
    });
    // A table is its alias, its field names and its rows, whose values follow the order of the
    // names. The three phones are full, short and blank, to try the four-character suffix key on
    // each kind.
    fields.put(1, {"CUSTOMER",
                   {"CUSTOMER", "NAME", "SHIPNAME", "PHONE", "ZIP"},
                   {{N(42, 6), C("ACME TOOLS", 30), C("ACME DEPOT", 30), C("(800) 555-1234", 14),
                     C("55555-5555", 10)},
                    {N(7, 6), C("BETA", 30), C("", 30), C("555-12", 14), C("12345", 10)},
                    {N(8, 6), C("GAMMA", 30), C("", 30), C("", 14), C("", 10)}}});
    // The first and third records share customer 42 and have PINs that begin with 301, while the
    // second differs in both and has blank names and phones. Hence many filters below expect true,
    // false, true.
    fields.put(
        2, {"PIN",
            {"PIN", "CUSTOMER", "FNAME", "LNAME", "DATE", "ENDDATE", "LASTRESOLU", "LASTCAT1",
             "LASTCAT2", "PHONE1", "PHONE2"},
            {{C("30191006000", 11), N(42, 6), C("ANN", 15), C("SMITH", 20), D(1993, 1, 2), D(1994, 1, 2),
              C("FIXED", 30), C("PRINTING", 30), C("LASER", 30), C("555-1234", 20), C("", 20)},
             {C("40191006001", 11), N(7, 6), C("", 15), C("", 20), D(1992, 6, 1), D(1993, 6, 1),
              C("REPLACED", 30), C("NETWORK", 30), C("", 30), C("", 20), C("", 20)},
             {C("30192000123", 11), N(42, 6), C("BO", 15), C("", 20), D(1993, 3, 1), D(1994, 3, 1),
              C("FIX", 30), C("PRINTER", 30), C("INKJET", 30), C("", 20), C("555-9999", 20)}}});
    // One open and one closed call, for the two branches of the IIF keys. Tests read these rows by
    // column number, counted from 0 (REFERENCE 0, COMMENTS 3, TECHNICIAN 4, DATE 7), so a field
    // inserted before those would shift them. The extra true makes NOTES a memo value.
    fields.put(3, {"INCIDENT",
                   {"REFERENCE", "PIN", "OPEN", "COMMENTS", "TECHNICIAN", "CATEGORY1", "CATEGORY2",
                    "DATE", "TIME", "CUSTOMER", "NOTES"},
                   {{N(1234, 8), C("30191006000", 11), L(true), C("Printer jams", 50), C("BOB", 30),
                     C("PRINTING", 30), C("LASER", 30), D(1993, 1, 2), C("09:15:00", 8), N(42, 6),
                     Value::str("first note", true)},
                    {N(99, 8), C("40191006001", 11), L(false), C("No link", 50), C("ALICE", 30),
                     C("NETWORK", 30), C("", 30), D(1993, 1, 3), C("17:40:05", 8), N(7, 6),
                     Value::str("", true)}}});
    fields.put(5, {"HISTORY",
                   {"REFERENCE", "PIN", "ENDDATE"},
                   {{N(1234, 8), C("30191006000", 11), D(1993, 1, 5)},
                    {N(1235, 8), C("30191006000", 11), D(1993, 2, 7)}}});
    fields.put(9, {"PINAPPS",
                   {"PIN", "CATEGORY", "DATE", "COUNT"},
                   {{C("30191006000", 11), C("WORD", 20), D(1993, 1, 2), N(0, 4)}}});
    fields.put(15, {"MORAHELP",
                    {"MODULE", "CALLPRG", "HELPVAR", "LASTDATE"},
                    {{C("VIRIVU", 10), C("INCOMING", 10), C("D_PIN", 10), D(1993, 1, 2)}}});
    // The hook adds an empty string, so NAME+FCINDEX() must equal NAME. It has to be registered
    // before such a key is compiled, since a call of an unknown function is refused at compile
    // time.
    functions().add(
        "FCINDEX",
        [](Call&, Value& out) {
          out.setStr("");
          return true;
        },
        FunctionKind::Procedure);
    functions().add(
        "FNINDEX",
        [](Call&, Value& out) {
          out.setNum(0);
          return true;
        },
        FunctionKind::Procedure);
  }

  // Evaluates against the current area and record. A text that does not compile is reported with
  // EXPECT, because ASSERT cannot be used in a function that returns a value; the caller then gets
  // a default Value.
  Value eval(const std::string& text) {
    auto e = Expr::compile(text);
    EXPECT_TRUE(e.ok()) << text << ": " << (e.ok() ? "" : e.failure().message);
    if (!e.ok()) return {};
    return e->eval(s);
  }

  Session s;
  MemoryFields fields;
  std::vector<ErrorDescription> errors;
};

// One stored key with the record to evaluate it on, counted from 0. The type letter selects what
// is compared: text for C, text as a date with a two-digit year for D, number and perhaps width
// for N.
struct KeyCase {
  int area;
  std::size_t row;
  const char* key;
  char type;
  std::string text;  // character result
  double number = 0;
  int width = -1;  // numeric result's width, -1 not checked
};

// The expected texts can be worked out by hand. For PHONE "555-12", RIGHT(SPACE(4)+RTRIM(PHONE),4)
// takes the last four characters of four blanks plus 555-12, giving "5-12"; a blank phone leaves
// just the four blanks, so the key is not shorter than four. IIF(OPEN,"0","1")+STR(REFERENCE)
// sorts open calls first: "0" plus 1234 in eight places comes before "1" plus 99.
TEST_F(SampleDesk, EveryIndexKeyGivesTheRightTypeAndValue) {
  const KeyCase cases[] = {
      // CUSTOMER indexes
      {1, 0, "CUSTOMER", 'N', "", 42, 6},
      {1, 0, "NAME", 'C', pad("ACME TOOLS", 30)},
      {1, 0, "SHIPNAME", 'C', pad("ACME DEPOT", 30)},
      {1, 0, "ZIP", 'C', pad("55555-5555", 10)},
      {1, 0, "RIGHT(SPACE(4)+RTRIM(PHONE),4)", 'C', "1234"},
      {1, 1, "RIGHT(SPACE(4)+RTRIM(PHONE),4)", 'C', "5-12"},
      {1, 2, "RIGHT(SPACE(4)+RTRIM(PHONE),4)", 'C', "    "},
      // PIN indexes and the PIN report orders
      {2, 0, "PIN", 'C', "30191006000"},
      {2, 0, "CUSTOMER", 'N', "", 42, 6},
      {2, 0, "FNAME", 'C', pad("ANN", 15)},
      {2, 0, "LNAME", 'C', pad("SMITH", 20)},
      {2, 0, "LNAME+FNAME", 'C', pad("SMITH", 20) + pad("ANN", 15)},
      {2, 0, "DATE", 'D', "01/02/93"},
      {2, 0, "ENDDATE", 'D', "01/02/94"},
      {2, 0, "LASTRESOLU", 'C', pad("FIXED", 30)},
      {2, 0, "rtrim(LASTCAT1)+SPACE(1)+rtrim(LASTCAT2)", 'C', "PRINTING LASER"},
      {2, 1, "rtrim(LASTCAT1)+SPACE(1)+rtrim(LASTCAT2)", 'C', "NETWORK "},
      // INCIDENT indexes and the open-calls report orders
      {3, 0, "REFERENCE", 'N', "", 1234, 8},
      {3, 0, "PIN", 'C', "30191006000"},
      {3, 0, "IIF(OPEN,\"0\",\"1\")+STR(REFERENCE)", 'C', "0    1234"},
      {3, 1, "IIF(OPEN,\"0\",\"1\")+STR(REFERENCE)", 'C', "1      99"},
      {3, 0, "IIF(OPEN,CHR(48),CHR(49))+STR(REFERENCE)", 'C', "0    1234"},
      {3, 1, "IIF(OPEN,CHR(48),CHR(49))+STR(REFERENCE)", 'C', "1      99"},
      {3, 0, "CUSTOMER", 'N', "", 42, 6},
      {3, 0, "DTOS(DATE)+TIME", 'C', "1993010209:15:00"},
      {3, 0, "rtrim(CATEGORY1)+SPACE(1)+rtrim(CATEGORY2)", 'C', "PRINTING LASER"},
      {3, 0, "TECHNICIAN", 'C', pad("BOB", 30)},
      {3, 0, "COMMENTS", 'C', pad("Printer jams", 50)},
      // PINAPPS, the help table
      {9, 0, "PIN+CATEGORY", 'C', "30191006000" + pad("WORD", 20)},
      {9, 0, "CATEGORY", 'C', pad("WORD", 20)},
      {15, 0, "MODULE+CALLPRG+HELPVAR", 'C', pad("VIRIVU", 10) + pad("INCOMING", 10) + pad("D_PIN", 10)},
      // Keys with the progress hooks appended by the visual rebuild
      {1, 0, "NAME+FCINDEX()", 'C', pad("ACME TOOLS", 30)},
      {1, 0, "CUSTOMER+FNINDEX()", 'N', "", 42},
      // Printer control strings
      {1, 0, "CHR(27)+CHR(38)+CHR(107)+CHR(50)+CHR(83)", 'C', "\x1b&k2S"},
      {1, 0, "CHR(10)", 'C', "\n"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.key);
    fields.selectArea(k.area);
    fields.go(k.area, k.row);
    Value v = eval(k.key);
    // The accessors below fit one type each, so a wrong type ends the test before one of them is
    // called.
    ASSERT_EQ(v.typeLetter(), k.type);
    if (k.type == 'C') {
      EXPECT_EQ(v.asStr(), k.text);
    } else if (k.type == 'D') {
      EXPECT_EQ(dateToText(v.asDate(), false), k.text);
    } else if (k.type == 'N') {
      EXPECT_DOUBLE_EQ(v.asNum(), k.number);
      if (k.width >= 0) {
        EXPECT_EQ(v.width(), k.width);
      }
    }
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(SampleDesk, DescendingKeysSortTheOtherWayRound) {
  fields.selectArea(5);
  auto key = Expr::compile("DESCEND(STR(REFERENCE)+DTOS(ENDDATE))");
  ASSERT_TRUE(key.ok());
  fields.go(5, 0);
  std::string k1234 = key->eval(s).asStr();
  fields.go(5, 1);
  std::string k1235 = key->eval(s).asStr();
  EXPECT_EQ(k1234.size(), 16u);
  // The plain keys first differ at their eighth character, 4 against 5. DESCEND turns the order of
  // the characters round, so the 4 yields the larger key.
  EXPECT_GT(k1234, k1235);  // the higher reference comes first
  // Applied twice, DESCEND gives the plain key back.
  EXPECT_EQ(eval("DESCEND(DESCEND(STR(REFERENCE)+DTOS(ENDDATE)))").asStr(), "    123519930207");

  auto byPin = Expr::compile("DESCEND(PIN+DTOS(ENDDATE))");
  ASSERT_TRUE(byPin.ok());
  fields.go(5, 0);
  std::string older = byPin->eval(s).asStr();
  fields.go(5, 1);
  std::string newer = byPin->eval(s).asStr();
  EXPECT_LT(newer, older);  // same PIN: the newest ENDDATE first
}

struct FilterCase {
  const char* filter;
  std::vector<std::pair<const char*, Value>> vars;
  std::vector<bool> want;  // per PIN record
};

// With EXACT off, = compares only as far as the right-hand text reaches. TRIM cuts the blanks off
// the entered value, so PRIN selects PRINTING and PRINTER, and a blank entry becomes an empty text
// that matches whatever the field holds. Untrimmed, the blanks would take part and PRIN would
// match neither. The date ranges include both ends: 2 January and 1 March 1993 are the limits and
// also the dates of the two records selected.
TEST_F(SampleDesk, ReportFiltersSelectTheRightRecords) {
  const FilterCase cases[] = {
      {"PIN = TRIM(XPIN) .AND. !EMPTY(FNAME+LNAME)", {{"XPIN", C("301", 5)}}, {true, false, true}},
      {"PIN = TRIM(XPIN)", {{"XPIN", C("30191006000", 11)}}, {true, false, false}},
      {"CUSTOMER = XCUST", {{"XCUST", N(42, 6)}}, {true, false, true}},
      {"DATE >= XSTART .AND. DATE <= XEND",
       {{"XSTART", D(1993, 1, 2)}, {"XEND", D(1993, 3, 1)}},
       {true, false, true}},
      {"ENDDATE >= XSTART .AND. ENDDATE <= XEND",
       {{"XSTART", D(1993, 6, 1)}, {"XEND", D(1993, 12, 31)}},
       {false, true, false}},
      {"LASTCAT1 = TRIM(XCAT1) .AND. LASTCAT2 = TRIM(XCAT2)",
       {{"XCAT1", C("PRIN", 30)}, {"XCAT2", C("", 30)}},
       {true, false, true}},
      {"LASTCAT1 = TRIM(XCAT1) .AND. LASTCAT2 = TRIM(XCAT2)",
       {{"XCAT1", C("PRIN", 30)}, {"XCAT2", C("INK", 30)}},
       {false, false, true}},
      {"LASTRESOLU = TRIM(XRES)", {{"XRES", C("FIX", 5)}}, {true, false, true}},
      {"!EMPTY(FNAME+LNAME)", {}, {true, false, true}},
      {"!EMPTY(PHONE1+PHONE2)", {}, {true, false, true}},
  };
  fields.selectArea(2);
  for (const auto& f : cases) {
    SCOPED_TRACE(f.filter);
    for (const auto& [name, v] : f.vars) s.memvars().assign(name, v);
    auto e = Expr::compile(f.filter);
    ASSERT_TRUE(e.ok());
    for (std::size_t r = 0; r < f.want.size(); ++r) {
      fields.go(2, r);
      EXPECT_EQ(e->test(s), f.want[r]) << "record " << r;
    }
  }
  // The technician filter of the call reports.
  fields.selectArea(3);
  s.memvars().assign("XTECH", C("BO", 30));
  auto tech = Expr::compile("TECHNICIAN = TRIM(XTECH)");
  ASSERT_TRUE(tech.ok());
  fields.go(3, 0);
  EXPECT_TRUE(tech->test(s));
  fields.go(3, 1);
  EXPECT_FALSE(tech->test(s));
  EXPECT_TRUE(errors.empty());
}

// EXACT is read during evaluation: an expression compiled under the default setting changes its
// answer as soon as the flag is set. With it on, 301 no longer matches 30191006000, yet a right
// side padded with blanks still does. == stays strict, and the three extra blanks make it fail.
TEST_F(SampleDesk, ExactSettingTurnsThePrefixMatchOff) {
  fields.selectArea(2);
  fields.go(2, 0);
  s.memvars().assign("XPIN", Value::str("301"));
  auto e = Expr::compile("PIN = XPIN");
  ASSERT_TRUE(e.ok());
  EXPECT_TRUE(e->test(s));
  s.set().exact = true;
  EXPECT_FALSE(e->test(s));
  s.memvars().assign("XPIN", Value::str("30191006000   "));
  EXPECT_TRUE(e->test(s));  // trailing blanks do not count
  EXPECT_FALSE(eval("PIN == XPIN").asLogical());
}

// PIN is both a variable and a field of several tables, so the way the name is written decides
// which one is read. Moving area 2 to its second record gives B->PIN a value that differs from the
// one in INCIDENT.
TEST_F(SampleDesk, NamesResolveToFieldsThenVariables) {
  s.memvars().assign("PIN", Value::str("memvar"));
  s.memvars().assign("XPIN", Value::str("x"));
  fields.selectArea(3);
  fields.go(2, 1);
  fields.go(1, 0);
  EXPECT_EQ(eval("PIN").asStr(), "30191006000");  // the current area's field
  EXPECT_EQ(eval("M->PIN").asStr(), "memvar");
  EXPECT_EQ(eval("MEMVAR->XPIN").asStr(), "x");
  EXPECT_EQ(eval("B->PIN").asStr(), "40191006001");    // area letter
  EXPECT_EQ(eval("2->PIN").asStr(), "40191006001");    // area number
  EXPECT_EQ(eval("PIN->PIN").asStr(), "40191006001");  // alias
  EXPECT_EQ(eval("CUSTOMER->NAME").asStr(), pad("ACME TOOLS", 30));
  EXPECT_DOUBLE_EQ(eval("FIELD->REFERENCE").asNum(), 1234);
  // Inside the parentheses both names are read in area 2, whose record has blank names: TRIM
  // leaves nothing and FNAME gives its 15 blanks.
  EXPECT_EQ(eval("B->(TRIM(LNAME)+FNAME)").asStr(), pad("", 15));
  EXPECT_EQ(fields.currentArea(), 3);  // alias->(...) restores the area
  fields.selectArea(1);
  EXPECT_EQ(eval("PIN").asStr(), "memvar");  // CUSTOMER has no PIN field
  EXPECT_TRUE(errors.empty());
}

// The compiled expression keeps the field handle it found and must give it up when the table in
// the area, or the area itself, changes. A handle kept too long would read the old table, or a
// field where only a variable is left.
TEST_F(SampleDesk, CachedFieldHandlesFollowAreaChangesAndReopens) {
  auto e = Expr::compile("NAME");
  ASSERT_TRUE(e.ok());
  fields.selectArea(1);
  EXPECT_EQ(e->eval(s).asStr(), pad("ACME TOOLS", 30));
  int lookups = fields.lookups;
  for (int i = 0; i < 10; ++i) e->eval(s);
  EXPECT_EQ(fields.lookups, lookups);  // the handle is cached
  // Another table in area 1 with NAME elsewhere: looked up again.
  fields.put(1, {"OTHER", {"X", "NAME"}, {{N(1, 1), Value::str("other")}}});
  EXPECT_EQ(e->eval(s).asStr(), "other");
  // Another area without the field: the variable of that name.
  s.memvars().assign("NAME", Value::str("var"));
  fields.selectArea(2);
  EXPECT_EQ(e->eval(s).asStr(), "var");
}

// An unqualified target goes to the current area's field if there is one, here LNAME, and
// otherwise to a variable, which is created when missing, as XNEW shows. M-> skips the fields, so
// writing M->LNAME must leave JONES in the table.
TEST_F(SampleDesk, AssignmentWritesFieldsAndVariables) {
  fields.selectArea(2);
  fields.go(2, 0);
  eval("LNAME := 'JONES'");
  EXPECT_EQ(fields.table(2).rows[0][3].asStr(), "JONES");
  eval("C->TECHNICIAN := 'EVE'");
  EXPECT_EQ(fields.table(3).rows[0][4].asStr(), "EVE");
  eval("XNEW := 5");
  ASSERT_NE(s.memvars().find("XNEW"), nullptr);
  EXPECT_DOUBLE_EQ(s.memvars().find("XNEW")->asNum(), 5);
  eval("M->LNAME := 'var'");
  EXPECT_EQ(s.memvars().find("LNAME")->asStr(), "var");
  EXPECT_EQ(fields.table(2).rows[0][3].asStr(), "JONES");
}

// The value in parentheses is worked out at run time and may be an alias, an area letter or an
// area number. "customer " shows that case and trailing blanks do not matter; XAREA - 1 gives area
// 1.
TEST_F(SampleDesk, AliasGivenByAnExpression) {
  fields.selectArea(3);
  fields.go(2, 1);
  fields.go(1, 0);
  s.memvars().assign("XALIAS", Value::str("customer "));
  s.memvars().assign("XAREA", Value::num(2));
  struct Case {
    const char* text;
    std::string want;
  } cases[] = {
      {"(XALIAS)->NAME", pad("ACME TOOLS", 30)},
      {"('PIN')->PIN", "40191006001"},
      {"(XAREA)->PIN", "40191006001"},
      {"(XAREA - 1)->ZIP", pad("55555-5555", 10)},
      {"('B')->PIN", "40191006001"},
      {"(XALIAS)->(TRIM(NAME) + '/' + TRIM(SHIPNAME))", "ACME TOOLS/ACME DEPOT"},
      {"(IIF(.T., 'PIN', 'CUSTOMER'))->LNAME", pad("", 20)},
  };
  for (const auto& c : cases) EXPECT_EQ(eval(c.text).asStr(), c.want) << c.text;
  EXPECT_EQ(fields.currentArea(), 3);
  // Fields reached that way are assignable, and ++ and += work on fields.
  fields.go(3, 0);
  eval("('INCIDENT')->TECHNICIAN := 'EVE'");
  EXPECT_EQ(fields.table(3).rows[0][4].asStr(), "EVE");
  // Postfix ++ answers the old value 1234 and stores 1235; += then works on the stored value and
  // gives 1240.
  EXPECT_DOUBLE_EQ(eval("REFERENCE++").asNum(), 1234);
  EXPECT_DOUBLE_EQ(fields.table(3).rows[0][0].asNum(), 1235);
  EXPECT_DOUBLE_EQ(eval("(XAREA + 1)->REFERENCE += 5").asNum(), 1240);
  EXPECT_DOUBLE_EQ(fields.table(3).rows[0][0].asNum(), 1240);
  eval("C->DATE++");
  EXPECT_EQ(fields.table(3).rows[0][7].asDate(), julianFromYmd(1993, 1, 3));
  EXPECT_TRUE(errors.empty());

  // An alias that names no open area, and an area value of the wrong kind.
  s.setErrorHandler([this](Session&, const ErrorDescription& d) {
    errors.push_back(d);
    return ErrorAction::Default;
  });
  for (const char* bad :
       {"('NOSUCH')->NAME", "(99)->NAME", "(.T.)->NAME", "('NOSUCH')->(1)", "('NOSUCH')->NAME := 1"}) {
    errors.clear();
    eval(bad);
    ASSERT_EQ(errors.size(), 1u) << bad;
    EXPECT_EQ(errors[0].genCode, gen::kNoAlias) << bad;
  }
  EXPECT_EQ(fields.currentArea(), 3);
  // ++ on a text field is refused and leaves the field as it was.
  errors.clear();
  eval("COMMENTS++");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].subCode, 1086);
  EXPECT_EQ(fields.table(3).rows[0][3].asStr(), pad("Printer jams", 50));
}

// The macro text is read from the variable at evaluation. The tree compiled once therefore gives
// SMITH with the first name, then the PIN after XKEY has changed. The dot in &XKEY. ends the macro
// name.
TEST_F(SampleDesk, MacroExpandsAVariableHoldingAnExpression) {
  fields.selectArea(2);
  fields.go(2, 0);
  s.memvars().assign("XKEY", Value::str("TRIM(LNAME)+FNAME"));
  auto e = Expr::compile("&XKEY + '!'");
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e->eval(s).asStr(), "SMITH" + pad("ANN", 15) + "!");
  s.memvars().assign("XKEY", Value::str("PIN"));
  EXPECT_EQ(e->eval(s).asStr(), "30191006000!");
  EXPECT_EQ(eval("&XKEY.").asStr(), "30191006000");
  // A macro that expands into itself ends with an error, not a crash.
  s.setErrorHandler([this](Session&, const ErrorDescription& d) {
    errors.push_back(d);
    return ErrorAction::Default;
  });
  s.memvars().assign("XSELF", Value::str("&XSELF"));
  EXPECT_TRUE(eval("&XSELF").isNil());
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back().genCode, gen::kCompMacro);
  // A variable holding a malformed text is a syntax error.
  errors.clear();
  // The text is parsed only when the macro runs, so the malformed expression surfaces as a runtime
  // error and NIL, while compiling &XBAD itself succeeds.
  s.memvars().assign("XBAD", Value::str("1 +"));
  EXPECT_TRUE(eval("&XBAD").isNil());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].genCode, gen::kSyntax);
}

}  // namespace
}  // namespace virivu::runtime
