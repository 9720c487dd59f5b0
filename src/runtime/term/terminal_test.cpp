#include "runtime/term/terminal.h"

#include <gtest/gtest.h>

namespace virivu::runtime {
namespace {

// The notice fits any width: whole words per line where they fit, nothing lost, and
// it names the size the desk needs.
TEST(TerminalNotice, TooSmallIsWrappedToTheWidth) {
  const std::string whole =
      "The terminal is 70x20; the desk needs at least 80x25. Please make it larger.";
  for (int width : {200, 70, 40, 20, 9, 1}) {
    SCOPED_TRACE(width);
    std::vector<std::string> lines = tooSmallNotice(70, 20, width);
    std::string joined;
    for (const std::string& l : lines) {
      EXPECT_LE(l.size(), static_cast<std::size_t>(width)) << l;
      EXPECT_FALSE(l.empty());
      if (!joined.empty() && l.front() != ' ' && width >= 9) joined += ' ';
      joined += l;
    }
    if (width >= 9) {
      EXPECT_EQ(joined, whole);  // words longer than 9 columns: none here but "80x25."
    }
  }
  EXPECT_EQ(tooSmallNotice(70, 20, 40),
            (std::vector<std::string>{"The terminal is 70x20; the desk needs at",
                                      "least 80x25. Please make it larger."}));
}

}  // namespace
}  // namespace virivu::runtime
