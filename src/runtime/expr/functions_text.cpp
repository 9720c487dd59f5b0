// Text functions: ALLTRIM AT ASC CHR DESCEND LEFT LEN LOWER LTRIM PADC PADL PADR
// REPLICATE RIGHT RTRIM TRIM SPACE STRTRAN STUFF SUBSTR UPPER ISALPHA ISDIGIT ISUPPER
// ISLOWER RAT, and TRANSFORM, TYPE, VALTYPE, EMPTY, EVAL.
#include <cmath>
#include <limits>

#include "runtime/expr/functions.h"
#include "runtime/session/session.h"
#include "runtime/value/format.h"

namespace virivu::runtime::expr_detail {

namespace {

// Longest text a function builds; beyond it the call fails with "String overflow".
constexpr std::size_t kMaxText = 16 * 1024 * 1024;

// Works on plain ASCII letters without the locale: 'a' (97) becomes 'A' (65), while bytes above
// 127 stay as they are.
char up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char low(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
// The trim functions strip spaces only, whereas EMPTY uses the wider test below. A text holding
// just a tab therefore counts as empty but survives ALLTRIM.
bool blank(char c) { return c == ' '; }
bool emptyChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool argErr(Call& c, int sub) { return c.fail(gen::kArgument, sub); }

// Copies a substring of the first argument into out; the argument may be out's own
// storage only through Call (never), so a plain assign is safe.
void setPart(Value& out, std::string_view s) { out.setStr(s); }

bool fnAllTrim(Call& c, Value& out) {
  if (!isStrArg(c, 0)) return argErr(c, 2022);
  std::string_view s = c.arg(0).asStr();
  // a and b close in from both ends and cannot cross, since each loop is bounded by the other
  // index. A text of spaces ends with a == b and yields an empty result.
  std::size_t a = 0, b = s.size();
  while (a < b && blank(s[a])) ++a;
  while (b > a && blank(s[b - 1])) --b;
  setPart(out, s.substr(a, b - a));
  return true;
}

bool fnTrim(Call& c, Value& out) {
  if (!isStrArg(c, 0)) return argErr(c, 1100);
  std::string_view s = c.arg(0).asStr();
  std::size_t b = s.size();
  while (b > 0 && blank(s[b - 1])) --b;
  setPart(out, s.substr(0, b));
  return true;
}

bool fnLTrim(Call& c, Value& out) {
  if (!isStrArg(c, 0)) return argErr(c, 1101);
  std::string_view s = c.arg(0).asStr();
  std::size_t a = 0;
  while (a < s.size() && blank(s[a])) ++a;
  // For an all-space text a equals the size, which substr accepts and answers with an empty view.
  setPart(out, s.substr(a));
  return true;
}

bool fnAt(Call& c, Value& out) {
  if (!isStrArg(c, 0) || !isStrArg(c, 1)) return argErr(c, 1108);
  const std::string& needle = c.arg(0).asStr();
  const std::string& hay = c.arg(1).asStr();
  // Positions count from 1 and 0 means not found: AT("b", "abcb") is 2. An empty needle is handled
  // apart because find would match it at offset 0 and report position 1.
  std::size_t p = needle.empty() ? std::string::npos : hay.find(needle);
  out.setNum(p == std::string::npos ? 0 : static_cast<double>(p + 1), -1, 0);
  return true;
}

bool fnRat(Call& c, Value& out) {
  if (!isStrArg(c, 0) || !isStrArg(c, 1)) return argErr(c, 1108);
  const std::string& needle = c.arg(0).asStr();
  const std::string& hay = c.arg(1).asStr();
  // Searches from the end, so RAT("b", "abcb") is 4. An empty needle would match at the very end
  // of the text, so it is reported as not found, as in AT.
  std::size_t p = needle.empty() ? std::string::npos : hay.rfind(needle);
  out.setNum(p == std::string::npos ? 0 : static_cast<double>(p + 1), -1, 0);
  return true;
}

bool fnAsc(Call& c, Value& out) {
  if (!isStrArg(c, 0)) return argErr(c, 1107);
  const std::string& s = c.arg(0).asStr();
  // The cast to unsigned char keeps high bytes positive: byte 200 gives 200, not -56 where char is
  // signed. An empty text gives 0.
  out.setNum(s.empty() ? 0 : static_cast<unsigned char>(s[0]), -1, 0);
  return true;
}

bool fnChr(Call& c, Value& out) {
  if (!isNumArg(c, 0)) return argErr(c, 1104);
  int n = intArg(c, 0, 0);
  // Wraps any integer into 0..255. The second step is needed because % keeps the sign in C++: -1
  // gives -1, then 255, and 321 gives 65, the letter A.
  char ch = static_cast<char>(static_cast<unsigned char>(((n % 256) + 256) % 256));
  // The explicit length of 1 makes CHR(0) a one-byte text instead of an empty one.
  out.setStr(std::string_view(&ch, 1));
  return true;
}

// Turns a value into one that sorts in the opposite order, by a rule for each type. Applying it
// twice to a text, number or logical restores the original value.
bool fnDescend(Call& c, Value& out) {
  const Value& v = c.arg(0);
  switch (v.type()) {
    case Type::Character: {
      // Each byte b becomes 256 - b (0 stays 0), so the texts sort the other way round.
      const std::string& s = v.asStr();
      std::string& o = out.mutStr();
      o.resize(s.size());
      for (std::size_t i = 0; i < s.size(); ++i)
        o[i] = static_cast<char>(static_cast<unsigned char>(256 - static_cast<unsigned char>(s[i])));
      return true;
    }
    case Type::Numeric: out.setNum(-v.asNum(), v.width(), v.decimals()); return true;
    // The result is a number, not a date: the day number is negated, so later dates become
    // smaller.
    case Type::Date: out.setNum(-static_cast<double>(v.asDate()), -1, 0); return true;
    case Type::Logical: out.setLogical(!v.asLogical()); return true;
    default: return argErr(c, 1143);
  }
}

bool fnLeft(Call& c, Value& out) {
  if (!isStrArg(c, 0) || !isNumArg(c, 1)) return argErr(c, 1124);
  std::string_view s = c.arg(0).asStr();
  int n = intArg(c, 1, 0);
  // A count past the end is cut by substr itself, so only zero and negative counts need a case of
  // their own.
  setPart(out, n <= 0 ? std::string_view() : s.substr(0, static_cast<std::size_t>(n)));
  return true;
}

bool fnRight(Call& c, Value& out) {
  if (!isStrArg(c, 0) || !isNumArg(c, 1)) return argErr(c, 1125);
  std::string_view s = c.arg(0).asStr();
  int n = intArg(c, 1, 0);
  // k must not exceed the size, or the unsigned subtraction below would wrap round. RIGHT("abcde",
  // 2) has k = 2 and starts at offset 3, giving "de".
  std::size_t k = n <= 0 ? 0 : std::min(s.size(), static_cast<std::size_t>(n));
  setPart(out, s.substr(s.size() - k));
  return true;
}

bool fnSubstr(Call& c, Value& out) {
  if (!isStrArg(c, 0) || !isNumArg(c, 1) || !(c.arg(2).isNil() || isNumArg(c, 2)))
    return argErr(c, 1110);
  std::string_view s = c.arg(0).asStr();
  long len = static_cast<long>(s.size());
  long start = intArg(c, 1, 1);
  // With five characters, -2 becomes 5 - 2 + 1 = 4, so SUBSTR("abcde", -2) gives "de". A start
  // further back than the text, such as -9, ends up negative and is raised to 1 by the next step,
  // as is 0.
  if (start < 0) start = len + start + 1;  // counted from the end
  if (start <= 0) start = 1;
  // Leaves before substr is called, since substr throws for an offset beyond the size. An empty
  // text also ends here, because start is at least 1 and len is 0.
  if (start > len) {
    out.setStr("");
    return true;
  }
  // Without a count the full length is used. That may run past the end, where substr stops by
  // itself.
  long count = c.arg(2).isNil() ? len : intArg(c, 2, 0);
  if (count <= 0) {
    out.setStr("");
    return true;
  }
  setPart(out, s.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count)));
  return true;
}

// Counts bytes for a text and elements for an array; other types are an argument error.
bool fnLen(Call& c, Value& out) {
  const Value& v = c.arg(0);
  if (v.isStr()) out.setNum(static_cast<double>(v.asStr().size()), -1, 0);
  else if (v.isArray()) out.setNum(static_cast<double>(v.asArray().size()), -1, 0);
  else return argErr(c, 1111);
  return true;
}

bool fnUpper(Call& c, Value& out) {
  if (!isStrArg(c, 0)) return argErr(c, 1102);
  const std::string& s = c.arg(0).asStr();
  std::string& o = out.mutStr();
  o.resize(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) o[i] = up(s[i]);
  return true;
}

bool fnLower(Call& c, Value& out) {
  if (!isStrArg(c, 0)) return argErr(c, 1103);
  const std::string& s = c.arg(0).asStr();
  std::string& o = out.mutStr();
  o.resize(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) o[i] = low(s[i]);
  return true;
}

// Reads a length or repeat count for the functions that build text. It returns false for a
// non-number without recording an error, so callers check isNumArg first and report their own
// code; a false after that check means the overflow error is already set.
bool sizeArg(Call& c, int i, std::size_t& n) {
  if (!isNumArg(c, i)) return false;
  double d = c.arg(i).asNum();
  // Written as a negated comparison so that NaN, too, gives 0 along with zero and negative values.
  if (!(d > 0)) {
    n = 0;
    return true;
  }
  // The limit is tested on the double, before the conversion, because converting a value too large
  // for size_t is undefined.
  if (d > static_cast<double>(kMaxText)) return c.fail(gen::kStrOverflow, 1234);
  n = static_cast<std::size_t>(d);
  return true;
}

bool fnSpace(Call& c, Value& out) {
  std::size_t n;
  if (!isNumArg(c, 0)) return argErr(c, 1105);
  if (!sizeArg(c, 0, n)) return false;
  out.mutStr().assign(n, ' ');
  return true;
}

bool fnReplicate(Call& c, Value& out) {
  if (!isStrArg(c, 0) || !isNumArg(c, 1)) return argErr(c, 1106);
  std::size_t n;
  if (!sizeArg(c, 1, n)) return false;
  const std::string& s = c.arg(0).asStr();
  // Dividing the limit avoids computing n * size, which could overflow. For a five-byte text the
  // highest count is 16777216 / 5 = 3355443, and one more is refused.
  if (!s.empty() && n > kMaxText / s.size()) return c.fail(gen::kStrOverflow, 1234);
  std::string& o = out.mutStr();
  o.clear();
  for (std::size_t i = 0; i < n; ++i) o += s;
  return true;
}

// PADL/PADR/PADC: 'where' -1 left (pad on the left), 1 right, 0 centre.
bool pad(Call& c, Value& out, int where) {
  const Value& v = c.arg(0);
  if (!isNumArg(c, 1) || !(c.arg(2).isNil() || isStrArg(c, 2))) return argErr(c, 1112);
  std::string text;
  // The value is turned into text first: strings as they are, numbers, dates and logicals in
  // display form. NIL leaves the text blank, so the result is fill alone; arrays and blocks are
  // refused.
  if (v.isStr()) text = v.asStr();
  else if (v.isNum() || v.isDate() || v.isLogical()) {
    displayText(text, v, c.session().set());
    if (v.isNum()) {
      // Leading spaces of the displayed number are dropped, so the padding is measured from its
      // first visible character.
      auto a = text.find_first_not_of(' ');
      text.erase(0, a == std::string::npos ? text.size() : a);
    }
  } else if (!v.isNil()) {
    return argErr(c, 1112);
  }
  std::size_t n;
  if (!sizeArg(c, 1, n)) return false;
  // Only the first byte of the fill text is used; a missing or empty one means a space.
  char fill = c.arg(2).isStr() && !c.arg(2).asStr().empty() ? c.arg(2).asStr()[0] : ' ';
  // A text that is too long loses its right end in all three variants, so PADL("abcdef", 3) is
  // "abc" as well.
  if (text.size() >= n) {
    out.setStr(std::string_view(text).substr(0, n));
    return true;
  }
  std::size_t extra = n - text.size();
  // When centring, an odd leftover goes to the right: "abc" in 8 has extra = 5, with 2 before and
  // 3 after.
  std::size_t before = where < 0 ? extra : where > 0 ? 0 : extra / 2;
  std::string& o = out.mutStr();
  o.assign(before, fill);
  o += text;
  o.append(extra - before, fill);
  return true;
}
bool fnPadL(Call& c, Value& out) { return pad(c, out, -1); }
bool fnPadR(Call& c, Value& out) { return pad(c, out, 1); }
bool fnPadC(Call& c, Value& out) { return pad(c, out, 0); }

bool fnStrTran(Call& c, Value& out) {
  if (!isStrArg(c, 0) || !isStrArg(c, 1) || !(c.arg(2).isNil() || isStrArg(c, 2)))
    return argErr(c, 1126);
  const std::string& s = c.arg(0).asStr();
  const std::string& from = c.arg(1).asStr();
  // Without a replacement the matches are simply removed.
  std::string to = c.arg(2).isStr() ? c.arg(2).asStr() : std::string();
  // Arguments four and five give the first match to replace and the number of replacements. When
  // either is not a number it falls back to its default, match 1 or no limit (-1), without an
  // error.
  long first = c.arg(3).isNum() ? intArg(c, 3, 1) : 1;
  long count = c.arg(4).isNum() ? intArg(c, 4, 0) : -1;
  // An empty search text would match at i and advance it by 0, so the loop below would never end.
  if (from.empty()) {
    out.setStr(s);
    return true;
  }
  std::string r;
  long seen = 0, done = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t p = s.find(from, i);
    if (p == std::string::npos) break;
    ++seen;
    r.append(s, i, p - i);
    // seen counts all matches and done only the replaced ones; the others are copied unchanged.
    // STRTRAN("aaaa", "a", "b", 2, 2) skips match 1, replaces 2 and 3, then stops at the limit and
    // gives "abba".
    if (seen >= first && (count < 0 || done < count)) {
      r += to;
      ++done;
    } else {
      r += from;
    }
    // Checked after each match, so a long replacement cannot grow the text far past the limit
    // before the call fails.
    if (r.size() > kMaxText) return c.fail(gen::kStrOverflow, 1234);
    // Continues behind the match in the source, so matches do not overlap and inserted text is not
    // searched again.
    i = p + from.size();
  }
  r.append(s, i, std::string::npos);
  out.setStr(r);
  return true;
}

bool fnStuff(Call& c, Value& out) {
  if (!isStrArg(c, 0) || !isNumArg(c, 1) || !isNumArg(c, 2) || !isStrArg(c, 3)) return argErr(c, 1127);
  std::string s = c.arg(0).asStr();
  long start = intArg(c, 1, 1);
  long del = intArg(c, 2, 0);
  if (start < 1) start = 1;
  if (start > static_cast<long>(s.size()) + 1) start = static_cast<long>(s.size()) + 1;
  if (del < 0) del = 0;
  std::size_t pos = static_cast<std::size_t>(start - 1);
  std::size_t d = std::min(static_cast<std::size_t>(del), s.size() - pos);
  s.replace(pos, d, c.arg(3).asStr());
  out.setStr(s);
  return true;
}

// Looks at the first character only and does not fail: a non-text or empty argument is simply
// false. The tests must stay lambdas without captures to convert to a plain function pointer.
bool charTest(Call& c, Value& out, bool (*test)(char)) {
  const Value& v = c.arg(0);
  out.setLogical(v.isStr() && !v.asStr().empty() && test(v.asStr()[0]));
  return true;
}
bool fnIsAlpha(Call& c, Value& out) {
  return charTest(c, out, [](char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); });
}
bool fnIsDigit(Call& c, Value& out) {
  return charTest(c, out, [](char ch) { return ch >= '0' && ch <= '9'; });
}
bool fnIsUpper(Call& c, Value& out) {
  return charTest(c, out, [](char ch) { return ch >= 'A' && ch <= 'Z'; });
}
bool fnIsLower(Call& c, Value& out) {
  return charTest(c, out, [](char ch) { return ch >= 'a' && ch <= 'z'; });
}

bool fnTransform(Call& c, Value& out) {
  if (!(c.arg(1).isStr() || c.arg(1).isNil())) return argErr(c, 1122);
  const Value& v = c.arg(0);
  // A NIL picture is passed on as an empty one; any other non-text picture was refused above.
  std::string pic = c.arg(1).isStr() ? c.arg(1).asStr() : std::string();
  std::string& o = out.mutStr();
  transform(o, v, pic, c.session().set());
  return true;
}

// Takes source text and has typeOfText work out its type with the session's help, while VALTYPE
// below reports on a value that is already evaluated.
bool fnType(Call& c, Value& out) {
  if (!isStrArg(c, 0)) return argErr(c, 1121);
  std::string t = typeOfText(c.session(), c.arg(0).asStr());
  out.setStr(t);
  return true;
}

bool fnValType(Call& c, Value& out) {
  char t = c.arg(0).typeLetter();
  out.setStr(std::string_view(&t, 1));
  return true;
}

bool fnEmpty(Call& c, Value& out) {
  const Value& v = c.arg(0);
  bool e = true;
  switch (v.type()) {
    case Type::Character:
      for (char ch : v.asStr())
        if (!emptyChar(ch)) {
          // This break leaves only the character loop, at the first character that is not white
          // space; the one after the loop leaves the switch. A text without characters never
          // enters the loop and stays empty.
          e = false;
          break;
        }
      break;
    case Type::Numeric: e = v.asNum() == 0; break;
    case Type::Date: e = v.asDate() == 0; break;
    // False counts as empty, in line with 0 for numbers and day number 0 for dates.
    case Type::Logical: e = !v.asLogical(); break;
    case Type::Array: e = v.asArray().empty(); break;
    case Type::Block: e = false; break;
    case Type::Nil: e = true; break;
  }
  out.setLogical(e);
  return true;
}

bool fnEval(Call& c, Value& out) {
  const Value& b = c.arg(0);
  // A value can be of block type and still hold a null pointer, so both are checked before the
  // call below.
  if (!b.isBlock() || !b.asBlock()) return argErr(c, 1004);
  auto block = b.asBlock();  // held: the block may drop its own value while it runs
  // A view of the caller's own arguments after the block, not a copy; that is what lets
  // assignments inside the block reach them.
  std::span<Value> rest = c.args().subspan(1);
  block->evalRef(c.session(), rest, out);  // EVAL(b, @x) sees what b assigns to x
  return true;
}

}  // namespace

// Stands outside the unnamed namespace because the number functions use it as well. Any non-number
// gives dflt, not just NIL, so callers that must refuse other types check them first.
int intArg(const Call& c, int i, int dflt) {
  const Value& v = c.arg(i);
  if (!v.isNum()) return dflt;
  double d = std::trunc(v.asNum());
  // Only NaN differs from itself; it is treated like a missing argument.
  if (!(d == d)) return dflt;
  // Clamping comes before the cast because converting an out-of-range double to int is undefined.
  // 1e12 gives 2147483647.
  if (d > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (d < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(d);
}

// TRIM and RTRIM share one function, so a change to fnTrim affects both names.
void addTextFunctions(FunctionRegistry& r) {
  r.add("ALLTRIM", fnAllTrim);
  r.add("TRIM", fnTrim);
  r.add("RTRIM", fnTrim);
  r.add("LTRIM", fnLTrim);
  r.add("AT", fnAt);
  r.add("RAT", fnRat);
  r.add("ASC", fnAsc);
  r.add("CHR", fnChr);
  r.add("DESCEND", fnDescend);
  r.add("LEFT", fnLeft);
  r.add("RIGHT", fnRight);
  r.add("SUBSTR", fnSubstr);
  r.add("LEN", fnLen);
  r.add("UPPER", fnUpper);
  r.add("LOWER", fnLower);
  r.add("SPACE", fnSpace);
  r.add("REPLICATE", fnReplicate);
  r.add("PADL", fnPadL);
  r.add("PADR", fnPadR);
  r.add("PADC", fnPadC);
  r.add("STRTRAN", fnStrTran);
  r.add("STUFF", fnStuff);
  r.add("ISALPHA", fnIsAlpha);
  r.add("ISDIGIT", fnIsDigit);
  r.add("ISUPPER", fnIsUpper);
  r.add("ISLOWER", fnIsLower);
  r.add("TRANSFORM", fnTransform);
  r.add("TYPE", fnType);
  r.add("VALTYPE", fnValType);
  r.add("EMPTY", fnEmpty);
  r.add("EVAL", fnEval);
}

}  // namespace virivu::runtime::expr_detail
