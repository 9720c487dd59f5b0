#include "fulltext/engine/lexi_verify.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace virivu::fulltext {
namespace {

struct VeriCase {
  bool fold;
  int mode;
  std::string text, pattern;
  int type;
  int expected;
};

TEST(LexiVerify, Table) {
  const std::vector<VeriCase> cases = {
      {true, 1, "JOHN SMITH", "SMITH JOHN", 3, 1},
      {true, 1, "JOHN SMYTH", "SMITH JOHN", 3, 0},
      {true, 1, "JOHN", "JO", 1, 1},
      {true, 1, "JOHN", "HN", 1, 0},
      {true, 1, "JOHN", "HN", 2, 1},
      {true, 1, "JOHN", "JO", 2, 0},
      {true, 1, "JO", "JOHN", 1, 0},   // text shorter than the pattern
      {true, 1, "HN", "JOHN", 2, 0},
      {true, 1, "JOHN", "OH", 4, 1},
      {true, 1, "JOHN", "OX", 4, 0},
      {true, 1, "JOHN", "", 1, 0},     // empty pattern never succeeds
      {true, 1, "JOHN", "", 3, 0},
      {true, 1, "JOHN", "", 4, 0},
      {true, 1, "", "J", 4, 0},        // nor an empty text
      {true, 1, "JOHN", "   ", 3, 0},  // a pattern with no word
      {true, 1, "JOHN", "JOHN", 5, 0}, // unknown types
      {true, 1, "JOHN", "JOHN", 0, 0},
      {true, 1, "JOHN", "JOHN", -1, 0},
      {true, 1, "john smith", "SMITH JOHN", 3, 1},
      {false, 1, "john", "JOHN", 4, 0},  // case counts
      {false, 1, "JOHN", "JOHN", 4, 1},
      {true, 1, "JOHN\tSMITH", "JOHN SMITH", 4, 1},  // mode 1: tab is a space
      {true, 2, "JOHN\tSMITH", "JOHN SMITH", 4, 0},
      {true, 2, "JOHN SMITH", "SMITH\tJOHN", 3, 1},  // tabs separate words at any mode
      {true, 1, "JOHN SMITH 3011", "JOHN  3011 ", 3, 1},
      {true, 1, "JOHN SMITH", "J", 3, 1},            // one-letter word still checked
      {true, 1, "ANN SMITH", "J SMITH", 3, 0},
      {true, 1, std::string("JOHN\0SMITH", 10), "SMITH", 4, 0},  // strings end at zero
      {true, 1, "JOHN", std::string("JO\0X", 4), 1, 1},
      {true, 1, "\xCA\xCF", "JO", 4, 1},  // mode 1 clears bit 7 of text and pattern
      {true, 2, "\xCA\xCF", "JO", 4, 0},
  };
  for (const VeriCase& c : cases) {
    SCOPED_TRACE("'" + c.text + "' vs '" + c.pattern + "' type " + std::to_string(c.type));
    EXPECT_EQ(verifyText(CharPrep(c.fold, c.mode), c.text, c.pattern, c.type), c.expected);
  }
}

TEST(LexiVerify, LongTextsAndPatterns) {
  std::string text(1000, 'A');
  text += " NEEDLE";
  CharPrep prep(true, 1);
  EXPECT_EQ(verifyText(prep, text, "needle", 3), 1);
  EXPECT_EQ(verifyText(prep, text, "needle", 2), 1);
  EXPECT_EQ(verifyText(prep, "NEEDLE", text, 4), 0);
  EXPECT_EQ(verifyText(prep, text, text, 1), 1);
}

TEST(LexiVerify, OccurrenceAgreesWithPlainSearch) {
  // Every text length around the 16-byte steps and every place of the pattern,
  // against std::string::find on the same prepared (folded) bytes.
  CharPrep prep(true, 2);
  unsigned seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 3000; ++round) {
    std::string text, pat;
    const int n = int(next() % 70), m = 1 + int(next() % 5);
    for (int i = 0; i < n; ++i) text += char('A' + next() % 3);
    for (int i = 0; i < m; ++i) pat += char('a' + next() % 3);
    std::string upperPat = pat;
    for (char& c : upperPat) c = char(c - 0x20);
    const int expected = !text.empty() && text.find(upperPat) != std::string::npos;
    ASSERT_EQ(verifyText(prep, text, pat, 4), expected) << text << " / " << pat;
  }
}

}  // namespace
}  // namespace virivu::fulltext
