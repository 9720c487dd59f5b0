// Value: one xBase value.
//
// NIL, character (bytes in code page 437; a memo is a character value with the memo
// mark), numeric (a double with the display width and decimals that STR() and the
// screen use; -1 means "not set, use the defaults"), date (a Julian day number, 0 is
// the empty date), logical, array (shared, as xBase arrays are references) and code
// block (a compiled expression).
//
// The character buffer is a member, not part of a variant, so that a Value that is
// assigned again and again (an index key evaluated per record) reuses its capacity.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace virivu::runtime {

class CodeBlock;

enum class Type : std::uint8_t { Nil, Character, Numeric, Date, Logical, Array, Block };

class Value;
using Array = std::vector<Value>;

class Value {
 public:
  Value() = default;

  static Value str(std::string_view s, bool memo = false) {
    Value v;
    v.type_ = Type::Character;
    v.str_.assign(s.data(), s.size());
    v.memo_ = memo;
    return v;
  }
  static Value num(double d, int width = -1, int decimals = -1) {
    Value v;
    v.type_ = Type::Numeric;
    v.num_ = d;
    v.width_ = static_cast<std::int16_t>(width);
    v.decimals_ = static_cast<std::int16_t>(decimals);
    return v;
  }
  static Value date(std::int32_t julian) {
    Value v;
    v.type_ = Type::Date;
    v.date_ = julian;
    return v;
  }
  static Value logical(bool b) {
    Value v;
    v.type_ = Type::Logical;
    v.log_ = b;
    return v;
  }
  static Value array(Array items = {}) {
    Value v;
    v.type_ = Type::Array;
    v.arr_ = std::make_shared<Array>(std::move(items));
    return v;
  }
  static Value block(std::shared_ptr<const CodeBlock> b) {
    Value v;
    v.type_ = Type::Block;
    v.blk_ = std::move(b);
    return v;
  }

  Type type() const { return type_; }
  bool isNil() const { return type_ == Type::Nil; }
  bool isStr() const { return type_ == Type::Character; }
  bool isNum() const { return type_ == Type::Numeric; }
  bool isDate() const { return type_ == Type::Date; }
  bool isLogical() const { return type_ == Type::Logical; }
  bool isArray() const { return type_ == Type::Array; }
  bool isBlock() const { return type_ == Type::Block; }
  bool isMemo() const { return type_ == Type::Character && memo_; }

  // Accessors; each assumes the matching type (check first).
  const std::string& asStr() const { return str_; }
  double asNum() const { return num_; }
  int width() const { return width_; }        // -1 when not set
  int decimals() const { return decimals_; }  // -1 when not set
  std::int32_t asDate() const { return date_; }
  bool asLogical() const { return log_; }
  Array& asArray() const { return *arr_; }
  const std::shared_ptr<Array>& arrayRef() const { return arr_; }
  const std::shared_ptr<const CodeBlock>& asBlock() const { return blk_; }

  // In-place setters that keep the character buffer's capacity.
  void setStr(std::string_view s, bool memo = false) {
    dropRefs();
    type_ = Type::Character;
    str_.assign(s.data(), s.size());
    memo_ = memo;
  }
  std::string& mutStr() {  // makes this a character value and exposes its bytes
    dropRefs();
    type_ = Type::Character;
    memo_ = false;
    return str_;
  }
  void setNum(double d, int width = -1, int decimals = -1) {
    dropRefs();
    type_ = Type::Numeric;
    num_ = d;
    width_ = static_cast<std::int16_t>(width);
    decimals_ = static_cast<std::int16_t>(decimals);
  }
  void setDate(std::int32_t j) {
    dropRefs();
    type_ = Type::Date;
    date_ = j;
  }
  void setLogical(bool b) {
    dropRefs();
    type_ = Type::Logical;
    log_ = b;
  }
  void setNil() {
    dropRefs();
    type_ = Type::Nil;
  }

  // The VALTYPE() letter: U, C (M for memo), N, D, L, A, B.
  char typeLetter() const;

 private:
  // A value that stops being an array or block lets go of it (a kept reference
  // would hold the array alive, or close a cycle through a block's own scratch).
  void dropRefs() {
    if (arr_) arr_.reset();
    if (blk_) blk_.reset();
  }

  Type type_ = Type::Nil;
  bool memo_ = false;
  std::int16_t width_ = -1;
  std::int16_t decimals_ = -1;
  union {
    double num_ = 0;
    std::int32_t date_;
    bool log_;
  };
  std::string str_;
  std::shared_ptr<Array> arr_;
  std::shared_ptr<const CodeBlock> blk_;
};

inline char Value::typeLetter() const {
  switch (type_) {
    case Type::Nil: return 'U';
    case Type::Character: return memo_ ? 'M' : 'C';
    case Type::Numeric: return 'N';
    case Type::Date: return 'D';
    case Type::Logical: return 'L';
    case Type::Array: return 'A';
    case Type::Block: return 'B';
  }
  return 'U';
}

}  // namespace virivu::runtime
