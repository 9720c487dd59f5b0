// Number and date functions: ABS INT MAX MIN ROUND SQRT STR VAL, CDOW CMONTH CTOD
// DATE DAY DOW DTOC DTOS MONTH YEAR TIME SECONDS STOD.
#include <cmath>

#include "runtime/clock/clock.h"
#include "runtime/expr/functions.h"
#include "runtime/session/session.h"
#include "runtime/value/date.h"
#include "runtime/value/format.h"

namespace virivu::runtime::expr_detail {

namespace {

bool argErr(Call& c, int sub) { return c.fail(gen::kArgument, sub); }

// Rounds the magnitude and puts the sign back at the end, so halves move away from zero on both
// sides: -2.5 with dec 0 gives -3. A negative dec rounds left of the point: 1250 with dec -2
// scales to 12.5, floors to 13 and returns 1300.
double roundHalfAway(double n, int dec) {
  // Infinities and NaN go back as they came, before any scaling.
  if (!std::isfinite(n)) return n;
  double scale = std::pow(10.0, dec);
  double a = std::fabs(n) * scale;
  // The a * 1e-15 term makes up for decimals that binary cannot hold exactly. 1.005 times 100
  // comes out just below 100.5, so adding 0.5 alone would floor to 100; the small extra lifts it
  // to 101, which gives 1.01.
  double r = std::floor(a + 0.5 + a * 1e-15) / scale;
  return n < 0 ? -r : r;
}

bool fnAbs(Call& c, Value& out) {
  if (!isNumArg(c, 0)) return argErr(c, 1089);
  const Value& v = c.arg(0);
  out.setNum(std::fabs(v.asNum()), v.width(), v.decimals());
  return true;
}

// Truncates toward zero rather than flooring, so -3.7 gives -3 and not -4.
bool fnInt(Call& c, Value& out) {
  if (!isNumArg(c, 0)) return argErr(c, 1090);
  out.setNum(std::trunc(c.arg(0).asNum()), -1, 0);
  return true;
}

bool fnRound(Call& c, Value& out) {
  if (!isNumArg(c, 0) || !isNumArg(c, 1)) return argErr(c, 1094);
  int dec = intArg(c, 1, 0);
  // The limit keeps the power of ten in roundHalfAway within 1e-30 to 1e30, whatever the caller
  // passes.
  if (dec > 30) dec = 30;
  if (dec < -30) dec = -30;
  // Rounding to tens or hundreds still yields a number with 0 decimals, never a negative count.
  out.setNum(roundHalfAway(c.arg(0).asNum(), dec), -1, dec > 0 ? dec : 0);
  return true;
}

bool fnSqrt(Call& c, Value& out) {
  if (!isNumArg(c, 0)) return argErr(c, 1097);
  double d = c.arg(0).asNum();
  // Zero, negative and NaN arguments all fail the d > 0 test and give 0 instead of an error. The
  // decimals come from the session's setting, not from the argument.
  out.setNum(d > 0 ? std::sqrt(d) : 0, -1, c.session().set().decimals);
  return true;
}

// Both arguments must be numbers or both dates; a mixed pair is an argument error, with its own
// subsystem code for MAX and for MIN.
bool minMax(Call& c, Value& out, bool wantMax) {
  const Value& a = c.arg(0);
  const Value& b = c.arg(1);
  if (a.isNum() && b.isNum()) {
    bool pickA = wantMax ? a.asNum() >= b.asNum() : a.asNum() <= b.asNum();
    // The whole Value is assigned, so the winner brings its own width and decimals along. On a tie
    // the first argument wins.
    out = pickA ? a : b;
    return true;
  }
  if (a.isDate() && b.isDate()) {
    bool pickA = wantMax ? a.asDate() >= b.asDate() : a.asDate() <= b.asDate();
    out.setDate(pickA ? a.asDate() : b.asDate());
    return true;
  }
  return argErr(c, wantMax ? 1093 : 1092);
}
bool fnMax(Call& c, Value& out) { return minMax(c, out, true); }
bool fnMin(Call& c, Value& out) { return minMax(c, out, false); }

bool fnStr(Call& c, Value& out) {
  const Value& n = c.arg(0);
  if (!n.isNum() || !(c.arg(1).isNil() || isNumArg(c, 1)) || !(c.arg(2).isNil() || isNumArg(c, 2)))
    return argErr(c, 1099);
  std::string& o = out.mutStr();
  // Without a width the session's default format applies and a third argument has no effect,
  // although its type was still checked above.
  if (c.arg(1).isNil()) {
    formatNumberDefault(o, n, c.session().set());
  } else {
    int w = intArg(c, 1, 10);
    // A width without decimals means none: STR(3.7, 5) formats with w = 5 and d = 0.
    int d = c.arg(2).isNil() ? 0 : intArg(c, 2, 0);
    formatNumber(o, n.asNum(), w, d);
  }
  return true;
}

bool fnVal(Call& c, Value& out) {
  if (!isStrArg(c, 0)) return argErr(c, 1098);
  out = valOf(c.arg(0).asStr());
  return true;
}

// Shared first step of the date functions. On failure the error is already recorded under the
// caller's own code and j is left unset, so the caller must return false at once.
bool dateArg(Call& c, int sub, std::int32_t& j) {
  if (!c.arg(0).isDate()) return argErr(c, sub);
  j = c.arg(0).asDate();
  return true;
}

bool fnCdow(Call& c, Value& out) {
  std::int32_t j = 0;
  if (!dateArg(c, 1117, j)) return false;
  out.setStr(dayName(j));
  return true;
}

bool fnCmonth(Call& c, Value& out) {
  std::int32_t j = 0;
  if (!dateArg(c, 1116, j)) return false;
  out.setStr(monthName(j));
  return true;
}

bool fnDow(Call& c, Value& out) {
  std::int32_t j = 0;
  if (!dateArg(c, 1115, j)) return false;
  out.setNum(dayOfWeek(j), -1, 0);
  return true;
}

bool fnDay(Call& c, Value& out) {
  std::int32_t j = 0;
  if (!dateArg(c, 1114, j)) return false;
  out.setNum(ymdFromJulian(j).day, -1, 0);
  return true;
}

bool fnMonth(Call& c, Value& out) {
  std::int32_t j = 0;
  if (!dateArg(c, 1113, j)) return false;
  out.setNum(ymdFromJulian(j).month, -1, 0);
  return true;
}

bool fnYear(Call& c, Value& out) {
  std::int32_t j = 0;
  if (!dateArg(c, 1112, j)) return false;
  out.setNum(ymdFromJulian(j).year, -1, 0);
  return true;
}

bool fnDtoc(Call& c, Value& out) {
  std::int32_t j = 0;
  if (!dateArg(c, 1118, j)) return false;
  // The session's century setting is passed along, so the same date can read differently in two
  // sessions. DTOS below takes no setting, which makes it the one to use for stable keys.
  dateToText(out.mutStr(), j, c.session().set().century);
  return true;
}

bool fnDtos(Call& c, Value& out) {
  std::int32_t j = 0;
  if (!dateArg(c, 1120, j)) return false;
  dateToDtos(out.mutStr(), j);
  return true;
}

bool fnCtod(Call& c, Value& out) {
  if (!isStrArg(c, 0)) return argErr(c, 1119);
  out.setDate(dateFromText(c.arg(0).asStr(), twoDigitYears(c.session())));
  return true;
}

bool fnStod(Call& c, Value& out) {
  if (!isStrArg(c, 0)) return argErr(c, 1119);
  out.setDate(dateFromDtos(c.arg(0).asStr()));
  return true;
}

bool fnDate(Call& c, Value& out) {
  // DATE, TIME and SECONDS all ask the session's clock rather than the system directly, so
  // replacing that clock changes all three together.
  out.setDate(c.session().clock().today());
  return true;
}

bool fnTime(Call& c, Value& out) {
  out.setStr(c.session().clock().time());
  return true;
}

bool fnSeconds(Call& c, Value& out) {
  out.setNum(c.session().clock().seconds(), -1, 2);
  return true;
}

}  // namespace

// The functions above are local to this unit, so this table is the only way to reach them; a new
// one must be added here too.
void addNumDateFunctions(FunctionRegistry& r) {
  r.add("ABS", fnAbs);
  r.add("INT", fnInt);
  r.add("ROUND", fnRound);
  r.add("SQRT", fnSqrt);
  r.add("MAX", fnMax);
  r.add("MIN", fnMin);
  r.add("STR", fnStr);
  r.add("VAL", fnVal);
  r.add("CDOW", fnCdow);
  r.add("CMONTH", fnCmonth);
  r.add("DOW", fnDow);
  r.add("DAY", fnDay);
  r.add("MONTH", fnMonth);
  r.add("YEAR", fnYear);
  r.add("DTOC", fnDtoc);
  r.add("DTOS", fnDtos);
  r.add("CTOD", fnCtod);
  r.add("STOD", fnStod);
  r.add("DATE", fnDate);
  r.add("TIME", fnTime);
  r.add("SECONDS", fnSeconds);
}

}  // namespace virivu::runtime::expr_detail
