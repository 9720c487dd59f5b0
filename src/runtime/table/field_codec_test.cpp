// Numbers and dates in field and key texts: the quick paths give what the C library
// gives for the same values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "runtime/table/field_codec.h"
#include "runtime/table/ntx_format.h"
#include "runtime/value/value.h"

namespace virivu::runtime {
namespace {

// What a field of this width and these decimals held for v by printf's rounding of
// the value rounded half away from zero (the field writer's rule).
std::string printfField(double v, int width, int dec) {
  double scale = std::pow(10.0, dec);
  double r = std::round(v * scale) / scale;
  if (r == 0) r = 0;
  char buf[400];
  int n = std::snprintf(buf, sizeof buf, "%.*f", dec, r);
  if (n > width) return std::string(static_cast<std::size_t>(width), '*');
  return std::string(static_cast<std::size_t>(width - n), ' ') + buf;
}

TEST(FieldCodec, NumbersReadAndWriteAsTheCLibraryDoes) {
  std::mt19937_64 rng(13);
  struct Shape {
    int width, dec;
    double range;
  };
  for (const Shape& sh : {Shape{6, 0, 1e6}, Shape{10, 0, 1e12}, Shape{8, 2, 1e5}, Shape{12, 4, 1e7},
                          Shape{3, 0, 2e3}, Shape{20, 0, 1e19}, Shape{19, 6, 1e12}}) {
    for (int i = 0; i < 20000; ++i) {
      double v = (static_cast<double>(rng() % 2000001) / 1000000.0 - 1.0) * sh.range;
      if (i % 3 == 0) v = std::round(v);
      if (i % 7 == 0) v = std::round(v * 100) / 100 + 0.005;  // halves
      std::string got;
      bool fits = formatNumber(v, sh.width, sh.dec, got);
      std::string want = printfField(v, sh.width, sh.dec);
      ASSERT_EQ(got, want) << v << " in " << sh.width << "," << sh.dec;
      EXPECT_EQ(fits, want.find('*') == std::string::npos);
      if (!fits) continue;
      double back = 0;
      ASSERT_TRUE(parseNumber(got, back)) << got;
      EXPECT_EQ(back, std::strtod(got.c_str(), nullptr)) << got;
    }
  }
  // Texts another writer may leave: signs, points at either end, many digits, zeros.
  for (const char* t :
       {"  -0", "+12", "-.5", "12.", "0.000001", "1234567890123456789", "  00042", "-99999999999999.9",
        "3.14159265358979", "123456789012345", ".", "1.2.3", "1-2"}) {
    double v = -1;
    bool ok = parseNumber(t, v);
    char* end = nullptr;
    double want = std::strtod(t, &end);
    // A text of digits and points, a sign only in front, at least one digit.
    const std::string text = std::string(t).substr(std::string(t).find_first_not_of(' '));
    bool wantOk = text.find_first_of("0123456789") != std::string::npos &&
                  text.find_first_not_of("0123456789.", 1) == std::string::npos &&
                  text.find_first_not_of("0123456789.+-") != 0;
    EXPECT_EQ(ok, wantOk) << t;
    if (ok) {
      EXPECT_EQ(v, want) << t;
    }
  }
}

TEST(FieldCodec, DateKeysAreTheirDtosText) {
  std::string key;
  for (std::int32_t j : {0, -5, 1, 2299161, 2440588, 2461397, 5373484, 5373485, 9999999}) {
    ASSERT_TRUE(encodeKey(Value::date(j), 8, 0, key));
    EXPECT_EQ(key, dtos(j)) << j;
  }
}

}  // namespace
}  // namespace virivu::runtime
