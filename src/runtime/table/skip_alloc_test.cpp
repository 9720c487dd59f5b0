// Moving through a table allocates nothing per record: the record buffer, the index
// cursor's key and the cached pages are reused (only a page read for the first time
// takes memory, for the cache).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "runtime/error/error.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/table_test_util.h"
#include "runtime/value/date.h"

#if defined(__SANITIZE_ADDRESS__)
#define VIRIVU_COUNT_ALLOCS 0  // the sanitizer owns operator new
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VIRIVU_COUNT_ALLOCS 0
#endif
#endif
#ifndef VIRIVU_COUNT_ALLOCS
#define VIRIVU_COUNT_ALLOCS 1
#endif

namespace {
std::atomic<long> gAllocs{0};
}

#if VIRIVU_COUNT_ALLOCS
void* operator new(std::size_t n) {
  ++gAllocs;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

using namespace virivu::runtime;

TEST(TableSpeed, SkippingAllocatesNothingPerRecord) {
  if (!VIRIVU_COUNT_ALLOCS) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
  virivu::runtime::testing::TempDir d;
  Session s;
  s.setErrorHandler([](Session&, const ErrorDescription&) { return ErrorAction::Break; });
  ASSERT_TRUE(DbfFile::create(d / "T.DBF", {{"PIN", 'C', 11}, {"N", 'N', 6}, {"D", 'D', 8}},
                              julianFromYmd(2026, 1, 1))
                  .ok());
  for (bool shared : {false, true}) {
    ASSERT_TRUE(DBUSEAREA(s, false, "", d / "T", "", shared));
    WorkArea& a = s.areas().current();
    if (!shared) {
      for (int i = 0; i < 3000; ++i) {
        ASSERT_TRUE(DBAPPEND(s));
        fieldPut(s, "PIN", Value::str(std::to_string((i * 7919) % 3000 + 100000)));
        fieldPut(s, "N", Value::num((i * 31) % 1000));
        fieldPut(s, "D", Value::date(julianFromYmd(2026, 1, 1) + i % 400));
      }
      ASSERT_TRUE(DBCREATEIN(s, d / "I1", "PIN"));
      ASSERT_TRUE(DBCREATEIN(s, d / "I2", "N"));
      ASSERT_TRUE(DBCREATEIN(s, d / "I3", "DESCEND(PIN+DTOS(D))"));
      DBCLEARIND(s);
    }
    for (const char* x : {"I1", "I2", "I3"}) ASSERT_TRUE(DBSETINDEX(s, d / x));
    for (int order = 0; order <= 3; ++order) {
      ASSERT_TRUE(DBSETORDER(s, order));
      // A first pass fills the page cache and sizes the buffers; the second counts.
      for (DBGOTOP(s); !a.eof(); DBSKIP(s)) {
      }
      DBGOTOP(s);
      long before = gAllocs.load();
      int n = 0;
      for (; !a.eof(); DBSKIP(s)) ++n;
      long allocs = gAllocs.load() - before;  // before any failure message allocates
      EXPECT_EQ(n, 3000);
      EXPECT_EQ(allocs, 0) << "order " << order << (shared ? " shared" : "");
    }
    DBCLOSEAREA(s);
  }
}
