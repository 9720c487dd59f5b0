// A compiled key evaluated again and again allocates nothing once its buffers have
// grown: counted by replacing the global operator new in this test binary.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "runtime/expr/expr.h"
#include "runtime/memvar/memvar.h"
#include "runtime/session/session.h"
#include "runtime/value/date.h"
#include "support/memory_fields.h"

namespace {
// Counts heap allocations on one thread while a switch is on, and uses the count to show that a
// compiled expression stops allocating once it has run a few times. The replaced operators sit
// outside the named namespace because they serve the whole binary. The test checks the counter on
// itself first, then takes each key through compile, unmeasured evaluations and measured ones over
// two alternating records.
thread_local bool tCounting = false;
thread_local long tAllocations = 0;
}  // namespace

// The replacement pair: malloc and free behind operator new and delete.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpragmas"
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  if (tCounting) ++tAllocations;
  // malloc(0) may return null, which here would be taken for lack of memory, so a request for zero
  // bytes asks for one.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace virivu::runtime {
namespace {

TEST(ExprAllocation, RepeatedKeyEvaluationAllocatesNothing) {
  // The counter itself counts.
  tAllocations = 0;
  tCounting = true;
  ::operator delete(::operator new(16));
  tCounting = false;
  ASSERT_EQ(tAllocations, 1);

  Session s;
  testing::MemoryFields fields;
  s.fieldAccess = &fields;
  auto pad = [](std::string t, std::size_t n) {
    t.resize(n, ' ');
    return Value::str(t);
  };
  // The records differ in OPEN, in the trimmed length of PHONE and in a blank CATEGORY2, so
  // alternating between them takes both IIF branches and changes the result lengths.
  fields.put(3, {"INCIDENT",
                 {"REFERENCE", "OPEN", "PHONE", "PIN", "ENDDATE", "CATEGORY1", "CATEGORY2"},
                 {{Value::num(1234, 8, 0), Value::logical(true), pad("(800) 555-1234", 14),
                   pad("30191006000", 11), Value::date(julianFromYmd(1993, 1, 5)), pad("PRINTING", 30),
                   pad("LASER", 30)},
                  {Value::num(77, 8, 0), Value::logical(false), pad("12", 14), pad("40191006001", 11),
                   Value::date(0), pad("NETWORK", 30), pad("", 30)}}});
  fields.selectArea(3);
  s.memvars().assign("XPIN", Value::str("301"));
  const char* keys[] = {
      "IIF(OPEN,\"0\",\"1\")+STR(REFERENCE)",
      "RIGHT(SPACE(4)+RTRIM(PHONE),4)",
      "DESCEND(PIN+DTOS(ENDDATE))",
      "rtrim(CATEGORY1)+SPACE(1)+rtrim(CATEGORY2)",
      "PIN = TRIM(XPIN) .AND. !EMPTY(CATEGORY1)",
      "UPPER(SUBSTR(PIN, 2, 4)) + LEFT(CATEGORY1, 3) + TRANSFORM(REFERENCE, '99,999')",
  };
  for (const char* k : keys) {
    auto e = Expr::compile(k);
    ASSERT_TRUE(e.ok()) << k;
    // One result value serves all the evaluations of a key, so its storage can be reused as well.
    Value out;
    // Four rounds with i % 2 visit each record twice.
    for (int i = 0; i < 4; ++i) {  // warm up: buffers grow to size
      fields.go(3, static_cast<std::size_t>(i % 2));
      e->eval(s, out);
    }
    tAllocations = 0;
    tCounting = true;
    for (int i = 0; i < 200; ++i) {
      fields.go(3, static_cast<std::size_t>(i % 2));
      e->eval(s, out);
    }
    // Counting ends before the expectation, so that the test library's own allocations stay out of
    // the figure.
    tCounting = false;
    EXPECT_EQ(tAllocations, 0) << k;
  }
}

}  // namespace
}  // namespace virivu::runtime
