/*
 * Compares values in two ways: compareValues() gives an order of -1, 0 or 1, and exactEquals() a
 * yes or no. Both set 'ok' first and clear it when the operands cannot be compared; the returned
 * value then means nothing. exactEquals() settles NIL, text, arrays and blocks itself and hands
 * the other types to compareValues().
 */
#include "runtime/value/compare.h"

#include <cstring>

namespace virivu::runtime {

namespace {
int cmpBytes(std::string_view a, std::string_view b, std::size_t n) {
  // An empty view may hold a null pointer, which memcmp must not be given even for length 0.
  int r = n ? std::memcmp(a.data(), b.data(), n) : 0;
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}
std::string_view trimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}
}  // namespace

int compareText(std::string_view a, std::string_view b, bool exact) {
  if (exact) {
    a = trimRight(a);
    b = trimRight(b);
  } else if (a.size() >= b.size()) {
    return cmpBytes(a, b, b.size());
  }
  // Without 'exact' only a shorter left side gets here: "AB" against "ABCD" ties on two bytes,
  // then the length gives -1.
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  int r = cmpBytes(a, b, n);
  if (r != 0 || a.size() == b.size()) return r;
  return a.size() < b.size() ? -1 : 1;
}

int compareValues(const Value& a, const Value& b, bool exact, bool& ok) {
  ok = true;
  if (a.type() != b.type()) {
    ok = false;
    return 0;
  }
  switch (a.type()) {
    case Type::Character: return compareText(a.asStr(), b.asStr(), exact);
    case Type::Numeric: return a.asNum() < b.asNum() ? -1 : (a.asNum() > b.asNum() ? 1 : 0);
    case Type::Date: return a.asDate() < b.asDate() ? -1 : (a.asDate() > b.asDate() ? 1 : 0);
    case Type::Logical: return static_cast<int>(a.asLogical()) - static_cast<int>(b.asLogical());
    case Type::Nil: return 0;
    default: ok = false; return 0;
  }
}

bool exactEquals(const Value& a, const Value& b, bool& ok) {
  ok = true;
  // NIL is settled before the type check, so NIL against a number is a plain false with 'ok' still
  // true.
  if (a.isNil() || b.isNil()) return a.isNil() && b.isNil();
  if (a.type() != b.type()) {
    ok = false;
    return false;
  }
  switch (a.type()) {
    case Type::Character: return a.asStr() == b.asStr();
    case Type::Array: return a.arrayRef() == b.arrayRef();
    case Type::Block: return a.asBlock() == b.asBlock();
    default: return compareValues(a, b, true, ok) == 0;
  }
}

}  // namespace virivu::runtime
