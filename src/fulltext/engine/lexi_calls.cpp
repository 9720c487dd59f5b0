/*
 * Checks and converts xBase argument lists, hands each call to the matching LexiEngine method and
 * wraps the number it returns as a numeric value. The type check comes first, because the
 * conversions read each value as the type it was found to have. Engine codes go back unchanged.
 */
#include "fulltext/engine/lexi_calls.h"

#include <cmath>
#include <cstdint>
#include <string_view>

#include "fulltext/engine/lexi_codes.h"

namespace virivu::fulltext {

using runtime::Type;
using runtime::Value;

namespace {

// True when the arguments have exactly these types, in order.
bool shaped(LexiArgs args, std::initializer_list<Type> types) {
  // The sizes must agree before the loop, which indexes args by the number of types.
  if (args.size() != types.size()) return false;
  std::size_t i = 0;
  for (Type t : types)
    if (args[i++].type() != t) return false;
  return true;
}

int num(const Value& v) { return lexiInt16(v.asNum()); }

std::string_view text(const Value& v) {
  std::string_view s = v.asStr();
  const std::size_t end = s.find('\0');
  return end == std::string_view::npos ? s : s.substr(0, end);
}

Value result(double n) { return Value::num(n); }

constexpr Type C = Type::Character, N = Type::Numeric, L = Type::Logical;

}  // namespace

// 70000.9 becomes 70000 and then 4464, while 40000 becomes -25536. Infinities and NaN give 0.
int lexiInt16(double d) {
  if (!std::isfinite(d)) return 0;
  const double t = std::trunc(d);
  const double wrapped = std::fmod(t, 65536.0);
  // fmod keeps the sign of its first operand, so -1 stays -1 and has 65536 added: 65535, which the
  // casts turn back into -1.
  auto u = static_cast<std::int64_t>(wrapped < 0 ? wrapped + 65536.0 : wrapped);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(u));
}

Value LEXICREA(LexiEngine& e, LexiArgs a) {
  if (!shaped(a, {C, N, N, L, N})) return result(lexi::kBadParms);
  return result(e.create(std::string(text(a[0])), num(a[1]), num(a[2]), a[3].asLogical(), num(a[4])));
}

Value LEXIOPEN(LexiEngine& e, LexiArgs a) {
  if (!shaped(a, {C, N, L})) return result(lexi::kBadParms);
  return result(e.open(std::string(text(a[0])), num(a[1]), a[2].asLogical()));
}

Value LEXIADD(LexiEngine& e, LexiArgs a) {
  if (!shaped(a, {N, C})) return result(lexi::kBadParms);
  return result(e.add(num(a[0]), text(a[1])));
}

Value LEXISET(LexiEngine& e, LexiArgs a) {
  if (!shaped(a, {N, C})) return result(lexi::kBadParms);
  return result(e.set(num(a[0]), text(a[1])));
}

Value LEXINEXT(LexiEngine& e, LexiArgs a) {
  if (!shaped(a, {N})) return result(lexi::kBadParms);
  return result(e.next(num(a[0])));
}

Value LEXIVERI(LexiEngine& e, LexiArgs a) {
  if (!shaped(a, {N, C, C, N})) return result(lexi::kBadParms);
  return result(e.verify(num(a[0]), text(a[1]), text(a[2]), num(a[3])));
}

// Past the handle check the engine releases the handle even when it returns a failure, so the call
// cannot be repeated on it.
Value LEXICLOSE(LexiEngine& e, LexiArgs a) {
  if (!shaped(a, {N})) return result(lexi::kBadParms);
  return result(e.close(num(a[0])));
}

}  // namespace virivu::fulltext
