/*
 * Runs the call functions against a real engine and a temporary directory, passing values as the
 * procedures would. One test feeds malformed argument lists and checks that nothing was touched,
 * one carries an index from creation through adding, closing, reopening, searching and verifying,
 * and one checks the number conversion alone.
 */
#include "fulltext/engine/lexi_calls.h"

#include <gtest/gtest.h>

#include <vector>

#include "fulltext/engine/lexi_codes.h"
#include "fulltext/engine/lexi_test_support.h"

namespace virivu::fulltext {
namespace {

using runtime::Value;
using Fn = Value (*)(LexiEngine&, LexiArgs);

Value S(const char* s) { return Value::str(s); }
Value N(double d) { return Value::num(d); }
Value L(bool b) { return Value::logical(b); }

// The type check is non-fatal, so asNum() still runs on a result that is not a number.
double call(Fn f, LexiEngine& e, std::vector<Value> args) {
  Value r = f(e, args);
  EXPECT_TRUE(r.isNum());
  return r.asNum();
}

TEST(LexiCalls, WrongCountOrTypeIsBadParms) {
  testing::TempDir dir;
  LexiEngine e;
  const Value file = Value::str(dir.file("P.VEZ"));
  struct Case {
    const char* name;
    Fn f;
    std::vector<Value> args;
  };
  // No handle is open here, so a row naming handle 0 that slipped past the argument check would
  // give BADHANDLE (-18), not the expected -16.
  const std::vector<Case> cases = {
      {"crea short", LEXICREA, {file, N(32), N(1), L(true)}},
      {"crea long", LEXICREA, {file, N(32), N(1), L(true), N(1), N(1)}},
      {"crea logical as number", LEXICREA, {file, N(32), N(1), N(1), N(1)}},
      {"crea name as number", LEXICREA, {N(1), N(32), N(1), L(true), N(1)}},
      {"crea nil", LEXICREA, {file, Value(), N(1), L(true), N(1)}},
      {"open none", LEXIOPEN, {}},
      {"open exclusive as string", LEXIOPEN, {file, N(32), S("T")}},
      {"add text as number", LEXIADD, {N(0), N(5)}},
      {"add handle as string", LEXIADD, {S("0"), S("ABC")}},
      {"add one arg", LEXIADD, {N(0)}},
      {"set three args", LEXISET, {N(0), S("A"), S("B")}},
      {"next none", LEXINEXT, {}},
      {"next string", LEXINEXT, {S("0")}},
      {"veri three", LEXIVERI, {N(0), S("A"), S("A")}},
      {"veri type as logical", LEXIVERI, {N(0), S("A"), S("A"), L(true)}},
      {"close logical", LEXICLOSE, {L(false)}},
      {"close two", LEXICLOSE, {N(0), N(0)}},
  };
  for (const Case& c : cases) EXPECT_EQ(call(c.f, e, c.args), lexi::kBadParms) << c.name;
  // Nothing was done: no file, no handle.
  EXPECT_FALSE(e.inUse(0));
  // A successful create writes a 512-byte header at once, so an empty read shows that no create
  // got through.
  EXPECT_TRUE(testing::readAll(dir.file("P.VEZ")).empty());
}

TEST(LexiCalls, AWholeSessionThroughValues) {
  testing::TempDir dir;
  LexiEngine e;
  const Value file = Value::str(dir.file("P.VEZ"));
  // Level 1 signatures take 16 bytes, so 32 KB holds 32 * 1024 / 16 = 2048 of them: both additions
  // below stay pending and are numbered 0 + 1 and 0 + 2.
  const double h = call(LEXICREA, e, {file, N(32), N(1), L(true), N(1)});
  ASSERT_EQ(h, 0);
  EXPECT_EQ(call(LEXIADD, e, {N(h), S("12345678901 SMITH JOHN 555-1234 30110")}), 1);
  EXPECT_EQ(call(LEXIADD, e, {N(h), S("12345678902 JONES ANN 555-9876 90210")}), 2);
  // Closing writes the two signatures and the count; before it the header on disk still says 0
  // records.
  EXPECT_EQ(call(LEXICLOSE, e, {N(h)}), 1);
  const double o = call(LEXIOPEN, e, {file, N(32), L(false)});
  ASSERT_EQ(o, 0);
  // The 1 means that the search started; it is not a number of hits.
  EXPECT_EQ(call(LEXISET, e, {N(o + 0.7), S("SMITH JOHN")}), 1);  // 0.7 truncates
  EXPECT_EQ(call(LEXINEXT, e, {N(o)}), 1);
  EXPECT_EQ(call(LEXINEXT, e, {N(o)}), 0);
  EXPECT_EQ(call(LEXIVERI, e, {N(o), S("JOHN SMITH"), S("SMITH JOHN"), N(3)}), 1);
  EXPECT_EQ(call(LEXIVERI, e, {N(o), S("JOHN SMYTH"), S("SMITH JOHN"), N(3)}), 0);
  // Handles run from 0 to 63, so 64 and -1 are the nearest values outside on either side.
  EXPECT_EQ(call(LEXIADD, e, {N(64), S("X")}), lexi::kBadHandle);
  EXPECT_EQ(call(LEXIADD, e, {N(-1), S("X")}), lexi::kBadHandle);
  EXPECT_EQ(call(LEXICLOSE, e, {N(o)}), 1);
}

TEST(LexiCalls, NumbersArriveAsSixteenBits) {
  EXPECT_EQ(lexiInt16(3.9), 3);
  EXPECT_EQ(lexiInt16(-3.9), -3);
  EXPECT_EQ(lexiInt16(65536 + 5), 5);
  // 32767 is the largest 16-bit value, so one more wraps to the lowest.
  EXPECT_EQ(lexiInt16(32768), -32768);
  EXPECT_EQ(lexiInt16(65535), -1);  // a handle of 65535 is -1: BADHANDLE
}

}  // namespace
}  // namespace virivu::fulltext
