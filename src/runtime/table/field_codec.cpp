/*
 * Converts record fields between their fixed-width text and Values. decodeField and encodeField
 * switch on the type letter and use two matching pairs, parseNumber with formatNumber and
 * parseDtos with dtos, which work on text alone. Reading is lenient: garbled text becomes 0 or the
 * empty date. Writing is strict about type and number width, and a failure is returned before the
 * record is touched. There is no shared state; the caller's buffer must cover each field's offset
 * and length.
 */
#include "runtime/table/field_codec.h"

#include <charconv>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace virivu::runtime {

std::string dtos(std::int32_t julian) {
  if (julian <= 0) return std::string(8, ' ');
  Ymd d = ymdFromJulian(julian);
  // A year outside 0 to 9999 would not print as four digits; blanks keep the result at exactly 8
  // characters, which encodeField copies.
  if (d.year < 0 || d.year > 9999) return std::string(8, ' ');
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year, d.month, d.day);
  return buf;
}

bool parseDtos(std::string_view s, std::int32_t& julian) {
  julian = 0;
  if (s.size() != 8) return false;
  bool blank = true;
  // NUL bytes count as blanks, so a zero-filled field is the empty date and not an error.
  for (char c : s) blank = blank && (c == ' ' || c == '\0');
  if (blank) return true;
  int v[8];
  for (int i = 0; i < 8; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    v[i] = s[i] - '0';
  }
  int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
  int m = v[4] * 10 + v[5];
  int d = v[6] * 10 + v[7];
  if (m < 1 || m > 12 || d < 1 || d > 31) return false;
  if (!validYmd(y, m, d)) return false;  // 31 February and the like
  julian = julianFromYmd(y, m, d);
  return true;
}

bool formatNumber(double v, int width, int decimals, std::string& out) {
  if (decimals < 0) decimals = 0;
  if (!std::isfinite(v)) {
    out.assign(static_cast<std::size_t>(width), '*');
    return false;
  }
  // Round half away from zero, as STR() does, not to even as printf would.
  double scale = std::pow(10.0, decimals);
  // With 2 decimals, 0.125 gives 12.5 units, rounded to 13 and written 0.13; printf alone would
  // give 0.12.
  double units = std::round(v * scale);
  if (std::fabs(units) < 1e15) {
    // A whole number of the last decimal's units: its digits are what printf gives
    // for units / scale (the quotient lies far nearer to them than half a unit).
    char digits[24];
    auto res =
        std::to_chars(digits, digits + sizeof digits, static_cast<std::uint64_t>(std::fabs(units)));
    std::size_t nd = static_cast<std::size_t>(res.ptr - digits);
    std::size_t d = static_cast<std::size_t>(decimals);
    // At least one integer digit is written. For 0.05 with 2 decimals, units is 5, so nd is 1,
    // intLen 1 and n 4: a zero, the point, one padding zero, then the 5.
    std::size_t intLen = nd > d ? nd - d : 1;
    // The sign comes from the rounded units, not from v, so -0.001 with 2 decimals gives 0.00
    // without a minus.
    std::size_t n = (units < 0 ? 1 : 0) + intLen + (d > 0 ? 1 + d : 0);
    if (n > static_cast<std::size_t>(width)) {
      out.assign(static_cast<std::size_t>(width > 0 ? width : 0), '*');
      return false;
    }
    out.assign(static_cast<std::size_t>(width) - n, ' ');
    if (units < 0) out.push_back('-');
    if (nd > d) {
      out.append(digits, nd - d);
    } else {
      out.push_back('0');
    }
    if (d > 0) {
      out.push_back('.');
      if (nd < d) out.append(d - nd, '0');
      out.append(digits + (nd > d ? nd - d : 0), nd > d ? d : nd);
    }
    return true;
  }
  // From 1e15 units on, printf produces the digits from the rounded quotient.
  double r = units / scale;
  if (r == 0) r = 0;  // no "-0"
  char buf[400];
  int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, r);
  if (n < 0 || n > width) {
    out.assign(static_cast<std::size_t>(width > 0 ? width : 0), '*');
    return false;
  }
  out.assign(static_cast<std::size_t>(width - n), ' ');
  out.append(buf, static_cast<std::size_t>(n));
  return true;
}

bool parseNumber(std::string_view s, double& v) {
  v = 0;
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\0')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\0')) --e;
  if (b == e) return true;
  char buf[400];
  std::size_t n = e - b;
  // One byte stays free for the terminator that strtod needs; the field's bytes in a record have
  // none.
  if (n >= sizeof buf) return false;
  bool digit = false;
  for (std::size_t i = b; i < e; ++i) {
    char c = s[i];
    // Exponents, inner blanks and later signs are refused here. A second point passes, but ends
    // the quick path below; strtod then stops at it, so 1.2.3 reads as 1.2.
    if (std::isdigit(static_cast<unsigned char>(c))) digit = true;
    else if (!(c == '.' || ((c == '-' || c == '+') && i == b))) return false;
  }
  if (!digit) return false;
  // Up to 15 digits with at most one point: the digits as an integer, exact in a
  // double, divided by an exact power of ten is correctly rounded, as strtod is.
  {
    static constexpr double kTen[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t i = b;
    bool neg = false;
    if (s[i] == '-' || s[i] == '+') neg = s[i++] == '-';
    std::uint64_t m = 0;
    int digits = 0, frac = -1;
    bool simple = i < e;
    for (; i < e && simple; ++i) {
      if (s[i] == '.') {
        simple = frac < 0;
        frac = 0;
      } else {
        m = m * 10 + static_cast<std::uint64_t>(s[i] - '0');
        // Leading zeros count towards the 15 too. The loop stops at the 16th digit, so m cannot
        // overflow.
        simple = ++digits <= 15;
        if (frac >= 0) ++frac;
      }
    }
    if (simple) {
      double d = static_cast<double>(m);
      // For -12.50, m is 1250 and frac 2, giving 12.5 before the sign. At most 15 digits keeps
      // frac inside kTen.
      if (frac > 0) d /= kTen[frac];
      v = neg ? -d : d;
      return true;
    }
  }
  std::memcpy(buf, s.data() + b, n);
  buf[n] = 0;
  v = std::strtod(buf, nullptr);
  return true;
}

void decodeField(const FieldDef& f, const char* rec, Value& out) {
  std::string_view s(rec + f.offset, static_cast<std::size_t>(f.len));
  switch (f.type) {
    case 'N': {
      double d;
      if (!parseNumber(s, d)) d = 0;
      out.setNum(d, f.len, f.dec);
      return;
    }
    case 'D': {
      std::int32_t j;
      if (!parseDtos(s, j)) j = 0;
      out.setDate(j);
      return;
    }
    case 'L': {
      char c = s.empty() ? ' ' : s[0];
      // Anything else, a blank included, reads as false.
      out.setLogical(c == 'T' || c == 't' || c == 'Y' || c == 'y');
      return;
    }
    case 'M': {
      double d;
      // A negative pointer is kept: the memo read reports it as damage.
      if (!parseNumber(s, d)) d = 0;
      out.setNum(d, 10, 0);
      return;
    }
    // Text keeps its trailing blanks. Unknown type letters also read as text, though encodeField
    // refuses them.
    default: out.setStr(s); return;
  }
}

Status encodeField(const FieldDef& f, const Value& v, char* rec) {
  char* p = rec + f.offset;
  std::size_t len = static_cast<std::size_t>(f.len);
  auto wrongType = [&] { return Failure::make(FailKind::BadArg, "data type error in field " + f.name); };
  switch (f.type) {
    case 'C': {
      if (!v.isStr()) return wrongType();
      const std::string& s = v.asStr();
      // Text longer than the field is cut without a failure.
      std::size_t n = s.size() < len ? s.size() : len;
      std::memcpy(p, s.data(), n);
      std::memset(p + n, ' ', len - n);
      return {};
    }
    case 'N':
    case 'M': {
      if (!v.isNum()) return wrongType();
      std::string t;
      if (!formatNumber(v.asNum(), f.len, f.type == 'M' ? 0 : f.dec, t))
        return Failure::make(FailKind::BadArg, "number too wide for field " + f.name);
      // Block number 0 is stored as blanks, which parseNumber reads back as 0.
      if (f.type == 'M' && v.asNum() == 0) t.assign(len, ' ');
      // On success formatNumber returns exactly len characters, so this copy fills the field.
      std::memcpy(p, t.data(), len);
      return {};
    }
    case 'D': {
      if (!v.isDate()) return wrongType();
      std::string t = dtos(v.asDate());
      // A field narrower than 8 takes only its own width, so the next field is not overwritten.
      std::memcpy(p, t.data(), len < 8 ? len : 8);
      return {};
    }
    case 'L': {
      if (!v.isLogical()) return wrongType();
      p[0] = v.asLogical() ? 'T' : 'F';
      if (len > 1) std::memset(p + 1, ' ', len - 1);
      return {};
    }
  }
  return Failure::make(FailKind::BadArg, "unknown field type in field " + f.name);
}

Value blankValue(const FieldDef& f) {
  switch (f.type) {
    case 'N': return Value::num(0, f.len, f.dec);
    case 'D': return Value::date(0);
    case 'L': return Value::logical(false);
    // A blank memo is an empty text here, whereas decodeField gives its block number, 0.
    case 'M': return Value::str("", true);
    default: return Value::str(std::string(static_cast<std::size_t>(f.len), ' '));
  }
}

bool validFieldName(std::string_view name) {
  if (name.empty() || name.size() > 10) return false;
  // The character tests of the C library are undefined for negative values, hence the cast for
  // bytes above 127.
  unsigned char c0 = static_cast<unsigned char>(name[0]);
  if (!(std::isalpha(c0) || c0 == '_')) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

}  // namespace virivu::runtime
