#include "runtime/ui/form_reader.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"

namespace virivu::runtime {
namespace {

// A hot key's procedure that breaks out of the read: the reader's state is the
// caller's again (no active field left pointing into the fields that are gone), and
// the cursor and its shape are as a read leaves them.
TEST(FormReader, ABreakOutOfAHotKeyGivesTheCallersReadStateBack) {
  Session s;
  readVar(s, "OUTER");
  s.screen().setCursorShape(CursorShape::Underline);
  s.keyboard().setKey(key::kF9, [](Session&, const HotKeyCall&) { throw std::runtime_error("break"); });
  s.keyboard().push(std::vector<int>{key::kF9});
  {
    Value name = Value::str("SMITH     ");
    std::vector<EntryField> fields;
    fields.push_back(EntryField::over("name", 2, 10, name));
    s.set().insert = true;  // the read shows a block cursor while it edits
    EXPECT_THROW(readModal(s, fields), std::runtime_error);
  }
  EXPECT_EQ(getActive(s), nullptr);
  EXPECT_EQ(readVar(s), "OUTER");
  EXPECT_EQ(s.screen().row(), s.screen().maxRow() - 1);
  EXPECT_EQ(s.screen().cursorShape(), CursorShape::Underline);
}

}  // namespace
}  // namespace virivu::runtime
