// The header's year byte as other writers leave it.
#include <gtest/gtest.h>

#include <string>

#include "runtime/table/dbf_header.h"

using namespace virivu::runtime;

TEST(DbfHeader, TheYearByteReadsAsOtherReadersReadIt) {
  // byte as stored -> year: dBASE's year - 1900, and the year within its century
  // that spreadsheets and many xBase programs write.
  const struct {
    unsigned char stored;
    int year;
  } cases[] = {{127, 2027}, {126, 2026}, {99, 1999}, {80, 1980},
               {79, 2079},  {27, 2027},  {0, 2000},  {255, 2155}};
  auto h = makeDbfHeader({FieldDef{"CATEGORY", 'C', 30, 0}});
  ASSERT_TRUE(h);
  for (const auto& c : cases) {
    std::string bytes = encodeDbfHeader(*h);
    bytes[1] = static_cast<char>(c.stored);
    auto d = decodeDbfHeader(bytes);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->year, c.year) << int(c.stored);
  }
  // What the desk writes reads back as it was.
  DbfHeader w = *h;
  w.year = 2027;
  unsigned char dc[7];
  encodeDateCount(w, dc);
  EXPECT_EQ(dc[0], 127);
  EXPECT_EQ(headerYear(dc[0]), 2027);
}
