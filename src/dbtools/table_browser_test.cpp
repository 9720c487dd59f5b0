#include <gtest/gtest.h>

#include "dbtools/dbtools.h"
#include "runtime/keys/key_codes.h"

using namespace virivu;
namespace key = runtime::key;

// MENU_KEY numbers the keys that end an in-place edit and go on to the browser: the
// plain function keys F1 to F8 by their number, and the codes 249 to 255 as 257
// minus the code; everything else (F9 and up, letters, Enter, arrows) is 0.
TEST(DbToolKeys, MenuKeyNumbersF1ToF8AndTheHighCodes) {
  struct Case {
    int keystroke;
    int expected;
  };
  const Case cases[] = {
      {key::kF1, 1},  {key::kF2, 2},    {key::kF5, 5},   {key::kF8, 8},  {key::kF9, 0}, {key::kF10, 0},
      {key::kF11, 0}, {key::kF12, 0},   {249, 8},        {255, 2},       {248, 0},      {256, 0},
      {'A', 0},       {key::kEnter, 0}, {key::kDown, 0}, {key::kEsc, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dbtools::MENU_KEY(c.keystroke), c.expected) << "key code " << c.keystroke;
}
