/*
 * Turns values into text, with or without a picture, and reads numbers back from text. transform()
 * splits the picture into function letters and a template and picks the formatter by the value's
 * type. Each numeric path gets its digits from digitsOf(), so rounding is the same everywhere, and
 * a number that does not fit shows as asterisks. The writers replace what `out` held, so a caller
 * can reuse one buffer.
 */
#include "runtime/value/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "runtime/session/session.h"
#include "runtime/value/date.h"

namespace virivu::runtime {

namespace {

constexpr int kMaxWidth = 65535;
constexpr int kMaxDecimals = 30;

// |n| rounded half away from zero at 'dec' decimals, as digit texts.
// Returns false for values that cannot be shown (NaN, infinity, beyond 1e300).
bool digitsOf(double n, int dec, std::string& intPart, std::string& fracPart, bool& negative) {
  intPart.clear();
  fracPart.clear();
  negative = false;
  if (!std::isfinite(n) || std::fabs(n) >= 1e300) return false;
  double scale = std::pow(10.0, dec);
  double a = std::fabs(n);
  double scaled = a * scale;
  // A value that sits half a unit away, up to binary representation error, rounds up.
  // The allowance is a few units in the last place, capped so that a large value
  // (where a unit of the last decimal is near the double's own spacing) is never
  // pushed up by more than the rounding itself: 9999999999 at six decimals stays
  // 9999999999.000000.
  double slack = std::min(scaled * 1e-15, 0.25);
  // 1.005 at two decimals scales to just under 100.5; the slack lifts it over the half, giving
  // 1.01.
  double r = std::floor(scaled + 0.5 + slack);
  // A value that rounds to zero loses its sign: -0.001 at two decimals is 0.00, not -0.00.
  negative = n < 0 && r != 0;
  // Below 9e15 a double holds each whole number exactly, so the cast loses nothing.
  if (r < 9e15) {
    // Exact in a 64-bit integer: digits without printf.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint64_t>(r));
    std::string_view digits(buf, static_cast<std::size_t>(res.ptr - buf));
    std::size_t d = static_cast<std::size_t>(dec);
    // Too few digits to reach the integer part: 0.05 at two decimals scales to 5, which becomes
    // "0" and "05".
    if (digits.size() <= d) {
      intPart.assign(1, '0');
      fracPart.assign(d - digits.size(), '0');
      fracPart.append(digits);
    } else {
      intPart.assign(digits.substr(0, digits.size() - d));
      fracPart.assign(digits.substr(digits.size() - d));
    }
    return true;
  }
  double rounded = r / scale;
  // Room for the 300 integer digits of a number below 1e300, the point and kMaxDecimals more.
  char buf[400];
  int len = std::snprintf(buf, sizeof buf, "%.*f", dec, rounded);
  if (len <= 0 || len >= static_cast<int>(sizeof buf)) return false;
  std::string_view s(buf, static_cast<std::size_t>(len));
  auto dot = s.find('.');
  if (dot == std::string_view::npos) {
    intPart.assign(s);
  } else {
    intPart.assign(s.substr(0, dot));
    fracPart.assign(s.substr(dot + 1));
  }
  return true;
}

// Folds a to z only; accented code page 437 letters stay as they are, whatever the locale.
char upper437(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

struct Picture {
  std::string_view functions;  // letters after '@'
  std::string_view tmpl;
  // `f` must be given in upper case, since only the picture's letter is folded.
  bool has(char f) const {
    for (char c : functions)
      if (upper437(c) == f) return true;
    return false;
  }
};

// "@E 999.99" splits into functions "E" and template "999.99"; "@!" has no template. Both parts
// are views into `pic`, so the text must outlive the Picture.
Picture splitPicture(std::string_view pic) {
  Picture p;
  if (!pic.empty() && pic[0] == '@') {
    auto sp = pic.find(' ');
    if (sp == std::string_view::npos) {
      p.functions = pic.substr(1);
    } else {
      p.functions = pic.substr(1, sp - 1);
      p.tmpl = pic.substr(sp + 1);
    }
  } else {
    p.tmpl = pic;
  }
  return p;
}

bool isCharPlaceholder(char c) {
  switch (c) {
    case '9':
    case '#':
    case 'A':
    case 'N':
    case 'X':
    case 'L':
    case 'Y':
    case '!':
    case 'a':
    case 'n':
    case 'x':
    case 'l':
    case 'y': return true;
  }
  return false;
}

void swapPointComma(std::string& s) {
  for (char& c : s) {
    if (c == '.') c = ',';
    else if (c == ',') c = '.';
  }
}

// Moves the leading blanks to the end, keeping the length; an all-blank text is left alone.
void leftJustify(std::string& s) {
  std::size_t i = s.find_first_not_of(' ');
  if (i == std::string::npos || i == 0) return;
  s.erase(0, i);
  s.append(i, ' ');
}

void transformChar(std::string& out, std::string_view v, const Picture& p) {
  // Cleared before `v` is read, so `v` must not be a view of `out`.
  out.clear();
  bool allUpper = p.has('!');
  if (p.tmpl.empty()) {
    out.assign(v);
  } else {
    // With R a literal is inserted between the value's characters; without it the literal takes
    // the place of one. "12345" under "999-99" gives "123-45" with R and "123-5 " without.
    bool insert = p.has('R');
    std::size_t vi = 0;
    for (char t : p.tmpl) {
      if (isCharPlaceholder(t)) {
        // A value shorter than the template is padded with blanks, so the result has the
        // template's length.
        char c = vi < v.size() ? v[vi] : ' ';
        ++vi;
        out.push_back(t == '!' ? upper437(c) : c);
      } else {
        out.push_back(t);
        if (!insert) ++vi;
      }
    }
  }
  if (allUpper)
    for (char& c : out) c = upper437(c);
}

void transformNumber(std::string& out, const Value& v, const Picture& p, const Settings& set) {
  out.clear();
  double n = v.asNum();
  bool paren = p.has('(');
  std::string ip, fp;
  bool neg = false;
  if (p.tmpl.empty()) {
    int dec = defaultDecimals(v, set);
    int width = defaultWidth(v, dec);
    if (paren || p.has('X') || p.has('C')) {
      formatNumber(out, std::fabs(n), width, dec);
    } else {
      formatNumber(out, n, width, dec);
    }
    // The opening parenthesis takes the blank before the first digit, or lengthens the text when
    // there is none. The closing one adds a character, so -5 comes out 11 wide instead of 10.
    if (paren && n < 0) {
      auto i = out.find_first_not_of(' ');
      if (i != std::string::npos && i > 0) out[i - 1] = '(';
      else out.insert(0, "(");
      out.push_back(')');
    }
  } else {
    std::string_view t = p.tmpl;
    auto dot = t.find('.');
    int dec = 0;
    if (dot != std::string_view::npos)
      for (std::size_t i = dot + 1; i < t.size(); ++i)
        if (t[i] == '9' || t[i] == '#') ++dec;
    if (dec > kMaxDecimals) dec = kMaxDecimals;
    // Starts as a copy of the template, so characters that are not digit positions stay as
    // literals.
    out.assign(t);
    bool ok = digitsOf(n, dec, ip, fp, neg);
    if (ip == "0") ip.clear();  // a zero integer part shows as 0 only in the units place
    // When the template has both, '*' wins over '$'.
    char fill = t.find('*') != std::string_view::npos   ? '*'
                : t.find('$') != std::string_view::npos ? '$'
                                                        : ' ';
    std::size_t intEnd = dot == std::string_view::npos ? t.size() : dot;
    // Fractional digits, left to right.
    std::size_t fi = 0;
    for (std::size_t i = intEnd + 1; ok && i < t.size(); ++i)
      if (t[i] == '9' || t[i] == '#') out[i] = fi < fp.size() ? fp[fi++] : '0';
    // Integer digits, right to left.
    std::size_t left = ip.size();
    long units = -1;  // rightmost digit position of the integer part
    // The test comes before the decrement, so the unsigned index reaches 0 without wrapping. Under
    // "9,999", 1234 gives "1,234" and 12 gives "   12": once the digits run out, the comma becomes
    // fill too.
    for (std::size_t k = intEnd; ok && k-- > 0;) {
      char c = t[k];
      if (c == '9' || c == '#' || c == '*' || c == '$') {
        if (units < 0) units = static_cast<long>(k);
        if (left > 0) {
          out[k] = ip[--left];
        } else {
          out[k] = fill;
        }
      } else if (c == ',') {
        out[k] = left > 0 ? ',' : fill;
      }
    }
    // A zero integer part shows a 0 in the units place.
    if (ok && ip.empty() && units >= 0) out[static_cast<std::size_t>(units)] = '0';
    // For example 12345 under "9,999" leaves the 1 over.
    if (ok && left > 0) ok = false;  // integer digits left over: does not fit
    if (ok && neg && !paren) {
      // The sign takes the position just before the first digit shown.
      long pos = -1;
      // Finds the last filled position before the first digit: -12 under "9,999" gives "  -12".
      // With no filled position, as for -1234, the number counts as not fitting.
      for (std::size_t k = 0; k < intEnd; ++k) {
        char c = t[k];
        bool digitPos = c == '9' || c == '#' || c == '*' || c == '$' || c == ',';
        if (!digitPos) continue;
        char o = out[k];
        if (o == fill) pos = static_cast<long>(k);
        else break;
      }
      if (pos < 0) ok = false;
      else out[static_cast<std::size_t>(pos)] = '-';
    }
    if (!ok) {
      // The point survives an overflow: "9,999.99" becomes "*****.**".
      for (std::size_t k = 0; k < out.size(); ++k)
        if (out[k] != '.') out[k] = '*';
    } else if (neg && paren) {
      out.insert(0, "(");
      out.push_back(')');
    }
  }
  // The order of these steps matters. Z blanks the number at its present width before any suffix
  // is added, and B comes last so that it shifts the finished text. Z tests the unrounded value,
  // so 0.001 under "9.99" still shows 0.00.
  if (p.has('Z') && n == 0) out.assign(out.size(), ' ');
  if (p.has('X') && n < 0) out += " DB";
  if (p.has('C') && n > 0) out += " CR";
  // Done after formatting, because the code above relies on '.' as the decimal point: 1,234.50
  // becomes 1.234,50.
  if (p.has('E')) swapPointComma(out);
  if (p.has('B')) leftJustify(out);
}

}  // namespace

int defaultDecimals(const Value& n, const Settings& set) {
  if (set.fixed && n.width() <= 0) return set.decimals;  // SET FIXED: every computed number
  if (n.decimals() >= 0) return n.decimals();
  double d = n.asNum();
  // A whole number without decimals of its own shows none; a fraction takes the setting's count.
  if (std::isfinite(d) && d == std::floor(d)) return 0;
  return set.decimals;
}

int defaultWidth(const Value& n, int decimals) {
  if (n.width() > 0) return n.width();
  // Ten places for the integer part and sign, plus the point and decimals: 13 for two decimals.
  return 10 + (decimals > 0 ? decimals + 1 : 0);
}

void formatNumber(std::string& out, double n, int width, int decimals) {
  out.clear();
  if (width <= 0) return;
  if (width > kMaxWidth) width = kMaxWidth;
  if (decimals < 0) decimals = 0;
  if (decimals > kMaxDecimals) decimals = kMaxDecimals;
  std::string ip, fp;
  bool neg = false;
  if (!digitsOf(n, decimals, ip, fp, neg)) {
    out.assign(static_cast<std::size_t>(width), '*');
    return;
  }
  // The sign and the point count towards the width: -12.50 needs 6, so a width of 5 gives "*****".
  std::size_t len = (neg ? 1 : 0) + ip.size() + (decimals > 0 ? 1 + fp.size() : 0);
  if (len > static_cast<std::size_t>(width)) {
    out.assign(static_cast<std::size_t>(width), '*');
    return;
  }
  out.assign(static_cast<std::size_t>(width) - len, ' ');
  if (neg) out.push_back('-');
  out += ip;
  if (decimals > 0) {
    out.push_back('.');
    out += fp;
  }
}

std::string strOf(double n, int width, int decimals) {
  std::string s;
  formatNumber(s, n, width, decimals);
  return s;
}

void formatNumberDefault(std::string& out, const Value& n, const Settings& set) {
  int dec = defaultDecimals(n, set);
  formatNumber(out, n.asNum(), defaultWidth(n, dec), dec);
}

// Reads as far as the text makes sense and never fails: "12.5kg" gives 12.5, "1.2.3" gives 1.2,
// and text without a leading number gives 0. The decimals typed are passed on with the value, so
// "1.50" carries two.
Value valOf(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  bool neg = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
    neg = t[i] == '-';
    ++i;
  }
  double v = 0;
  int dec = 0;
  bool point = false;
  double scale = 1;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c >= '0' && c <= '9') {
      if (point) {
        scale /= 10;
        v += (c - '0') * scale;
        ++dec;
      } else {
        v = v * 10 + (c - '0');
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  return Value::num(neg ? -v : v, -1, dec);
}

void transform(std::string& out, const Value& v, std::string_view picture, const Settings& set) {
  Picture p = splitPicture(picture);
  switch (v.type()) {
    case Type::Character: transformChar(out, v.asStr(), p); return;
    case Type::Numeric: transformNumber(out, v, p, set); return;
    // Dates ignore the template; of the functions only E counts, putting the day first.
    case Type::Date: dateToText(out, v.asDate(), set.century, p.has('E')); return;
    case Type::Logical: {
      char shown = 'L';
      // The first Y or L in the template decides between Y/N and T/F. The result is one character
      // however long the template is.
      for (char c : p.tmpl) {
        char u = upper437(c);
        if (u == 'Y' || u == 'L') {
          shown = u;
          break;
        }
      }
      out.assign(1, shown == 'Y' ? (v.asLogical() ? 'Y' : 'N') : (v.asLogical() ? 'T' : 'F'));
      return;
    }
    default: out.clear(); return;
  }
}

std::string transform(const Value& v, std::string_view picture, const Settings& set) {
  std::string s;
  transform(s, v, picture, set);
  return s;
}

void displayText(std::string& out, const Value& v, const Settings& set) {
  switch (v.type()) {
    case Type::Character: out = v.asStr(); return;
    case Type::Numeric: formatNumberDefault(out, v, set); return;
    case Type::Date: dateToText(out, v.asDate(), set.century); return;
    case Type::Logical: out = v.asLogical() ? ".T." : ".F."; return;
    case Type::Nil: out = "NIL"; return;
    case Type::Array: out = "{ Array }"; return;
    case Type::Block: out = "{|| Block }"; return;
  }
}

// Each form ends in a blank, so the texts of several arguments can be joined directly.
std::string errorArgText(const Value& v, const Settings& set) {
  std::string s;
  switch (v.type()) {
    case Type::Array: return "(Array) ";
    case Type::Block: return "(Block) ";
    case Type::Nil: return "(NIL) ";
    case Type::Character: return std::string(v.isMemo() ? "(M) \"" : "(C) \"") + v.asStr() + "\" ";
    case Type::Date: return "(D) " + dateToText(v.asDate(), set.century) + " ";
    case Type::Logical: return v.asLogical() ? "(L) .T. " : "(L) .F. ";
    case Type::Numeric: {
      formatNumberDefault(s, v, set);
      // Drops the padding that formatNumberDefault() puts before the number.
      auto a = s.find_first_not_of(' ');
      return "(N) " + (a == std::string::npos ? s : s.substr(a)) + " ";
    }
  }
  return "(NIL) ";
}

}  // namespace virivu::runtime
