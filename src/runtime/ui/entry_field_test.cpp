#include "runtime/ui/entry_field.h"

#include <gtest/gtest.h>

#include "runtime/session/session.h"
#include "runtime/value/date.h"

namespace virivu::runtime {
namespace {

// Types `keys` (one character each; '.' in a number jumps to the decimals) into a
// field over `v` with `picture` and answers the buffer and the value it stands for.
struct Typed {
  std::string buffer;
  Value value;
  bool typeOut;
};

Typed typeInto(Value v, const std::string& picture, const std::string& keys, bool insert = false) {
  Settings set;
  EntryField f = EntryField::over("x", 0, 0, v, picture);
  f.setFocus(set, YearWindow{});
  for (char c : keys) {
    if (f.type() == 'N' && c == '.') f.toDecPos();
    else f.input(c, insert);
  }
  return {f.buffer(), f.bufferValue(), f.typeOut()};
}

TEST(EntryField, PicturesShapeTheBufferAndTheValue) {
  struct Case {
    Value v;
    const char* picture;
    const char* keys;
    const char* buffer;
    bool typeOut;
  } cases[] = {
      {Value::str("abc  "), "", "xy", "xyc  ", false},
      {Value::str("abc  "), "@!", "xy", "XYC  ", false},
      {Value::str("    "), "@! AA-99", "ab1", "AB-1 ", false},              // literal skipped
      {Value::str("    "), "AA99", "1a", "a   ", false},                    // a digit refused in A
      {Value::str("12345"), "@R 99-999", "6", "62-345", false},             // @R: literal inserted
      {Value::str("abcdef"), "", "123456", "123456", true},                 // typed out
      {Value::str("abc  "), "@S199999999999999991", "xy", "xyc  ", false},  // a width past any int
      {Value::num(0, 6, 2), "999.99", "12.5", " 12.5 ", false},
      {Value::num(42, 5, 0), "", "7", "7    ", false},  // the first key clears
      {Value::num(0, 6, 2), "999.99", "-3", "-3 .  ", false},
      {Value::logical(false), "", "y", "T", true},
      {Value::logical(false), "Y", "y", "Y", true},
      {Value::date(0), "", "123192", "12/31/92", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " <- " + c.keys);
    Typed t = typeInto(c.v, c.picture, c.keys);
    EXPECT_EQ(t.buffer, c.buffer);
    EXPECT_EQ(t.typeOut, c.typeOut);
  }
  EXPECT_EQ(typeInto(Value::str("12345"), "@R 99-999", "6").value.asStr(), "62345");
  EXPECT_DOUBLE_EQ(typeInto(Value::num(0, 6, 2), "999.99", "12.5").value.asNum(), 12.5);
  EXPECT_DOUBLE_EQ(typeInto(Value::num(0, 6, 2), "999.99", "-3").value.asNum(), -3);
  EXPECT_TRUE(typeInto(Value::logical(false), "", "y").value.asLogical());
  EXPECT_EQ(typeInto(Value::date(0), "", "123192").value.asDate(), julianFromYmd(1992, 12, 31));
  // A longer value keeps what lies beyond the template.
  EXPECT_EQ(typeInto(Value::str("abcdef"), "XX", "zz").value.asStr(), "zzcdef");
}

TEST(EntryField, EditingOperations) {
  Settings set;
  Value v = Value::str("one two   ");
  EntryField f = EntryField::over("x", 0, 0, v);
  f.setFocus(set, YearWindow{});
  f.wordRight();
  EXPECT_EQ(f.pos(), 4);
  f.delWordRight();
  EXPECT_EQ(f.buffer(), "one       ");
  f.home();
  f.input('N', true);
  EXPECT_EQ(f.buffer(), "None      ");
  f.end();
  EXPECT_EQ(f.pos(), 4);
  f.backspace();
  EXPECT_EQ(f.buffer(), "Non       ");
  EXPECT_TRUE(f.changed());
  f.undo();
  EXPECT_EQ(f.buffer(), "one two   ");
  EXPECT_FALSE(f.changed());
  // Dates: blank is fine, a day that does not exist is not.
  Value d = Value::date(0);
  EntryField g = EntryField::over("d", 0, 0, d);
  g.setFocus(set, YearWindow{});
  EXPECT_FALSE(g.badDate());
  for (char c : std::string("023092")) g.input(c, false);
  EXPECT_TRUE(g.badDate());
}

}  // namespace
}  // namespace virivu::runtime

namespace virivu::runtime {
namespace {

// A number shown through a template that is not a number's (found by fuzzing): the
// buffer has a place for every template position, so typing at the last one stays
// inside it.
TEST(EntryField, ANumberUnderAnyTemplateHasAPlaceForEveryPosition) {
  Settings set;
  for (std::string pic : {std::string("@@ @@dddddddd\xff\x01XFFFFFFFFFFFFF.\xff\xff\xff"),
                          std::string("XX.XXXXXXXXXXXXXXXX"), std::string("@R ab.9")}) {
    SCOPED_TRACE(pic);
    Value v = Value::num(-1234.567, 10, 3);
    EntryField f = EntryField::over("x", 0, 0, v, pic);
    f.setFocus(set, YearWindow{});
    std::string tmpl = pic[0] == '@' ? pic.substr(pic.find(' ') + 1) : pic;
    EXPECT_EQ(f.buffer().size(), tmpl.size());
    f.end();
    f.input('7', false);
    EXPECT_LE(f.pos(), static_cast<int>(f.buffer().size()));
    f.assign();
  }
}

}  // namespace
}  // namespace virivu::runtime
