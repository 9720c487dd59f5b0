#include "fulltext/engine/lexi_verify.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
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
      {true, 1, "JO", "JOHN", 1, 0},  // text shorter than the pattern
      {true, 1, "HN", "JOHN", 2, 0},
      {true, 1, "JOHN", "OH", 4, 1},
      {true, 1, "JOHN", "OX", 4, 0},
      {true, 1, "JOHN", "", 1, 0},  // empty pattern never succeeds
      {true, 1, "JOHN", "", 3, 0},
      {true, 1, "JOHN", "", 4, 0},
      {true, 1, "", "J", 4, 0},         // nor an empty text
      {true, 1, "JOHN", "   ", 3, 0},   // a pattern with no word
      {true, 1, "JOHN", "JOHN", 5, 0},  // unknown types
      {true, 1, "JOHN", "JOHN", 0, 0},
      {true, 1, "JOHN", "JOHN", -1, 0},
      {true, 1, "john smith", "SMITH JOHN", 3, 1},
      {false, 1, "john", "JOHN", 4, 0},  // case counts
      {false, 1, "JOHN", "JOHN", 4, 1},
      {true, 1, "JOHN\tSMITH", "JOHN SMITH", 4, 1},  // mode 1: tab is a space
      {true, 2, "JOHN\tSMITH", "JOHN SMITH", 4, 0},
      {true, 2, "JOHN SMITH", "SMITH\tJOHN", 3, 1},  // tabs separate words at any mode
      {true, 1, "JOHN SMITH 3011", "JOHN  3011 ", 3, 1},
      {true, 1, "JOHN SMITH", "J", 3, 1},  // one-letter word still checked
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

// The indexed text of a record's fields, built the plain way: each field without
// its trailing blanks, joined by single blanks, trailing blanks removed.
std::string joinedText(const std::vector<std::string>& fields) {
  std::string t;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) t += ' ';
    std::string f = fields[i];
    while (!f.empty() && f.back() == ' ') f.pop_back();
    t += f;
  }
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// The fields laid out in a record, some next to each other, some with a byte of
// another field between them.
int onFields(const CharPrep& prep, const std::vector<std::string>& fields, const std::string& pattern,
             int type) {
  std::string record = "*";
  std::vector<FieldPlace> places;
  for (const std::string& f : fields) {
    places.push_back({record.size(), f.size()});
    record += f + (places.size() % 3 ? "" : "Q");
  }
  return VerifyPattern(prep, pattern, type).testRecord(prep, RecordFields(places), record.data());
}

TEST(LexiVerify, FieldsAsTheirJoinedText) {
  const CharPrep folded(true, 1);
  // A word never runs from one field into the next, even with no blank between.
  EXPECT_EQ(onFields(folded, {"XJO", "HN"}, "JOHN", 3), 0);
  EXPECT_EQ(onFields(folded, {"JOHN", "SMITH"}, "NSM", 3), 0);
  EXPECT_EQ(onFields(folded, {"JOHN", "SMITH"}, "N S", 4), 1);  // but a phrase does
  EXPECT_EQ(onFields(folded, {"70274000001", "smith          ", "JOHN"}, "SMITH JOHN", 3), 1);
  // A zero byte ends the text: what lies after it is not searched.
  EXPECT_EQ(onFields(folded, {std::string("AB\0CD", 5), "EF"}, "CD", 3), 0);
  EXPECT_EQ(onFields(folded, {std::string("AB\0CD", 5), "EF"}, "AB", 3), 1);
  EXPECT_EQ(onFields(folded, {"   ", "  "}, "A", 3), 0);  // no text at all
  // Folding looks at the byte before the filter clears bit 7: E1h becomes 'a',
  // which a folded 'a' (now 'A') does not match, while B5h is the digit 5.
  EXPECT_EQ(onFields(folded, {"xa"}, "\xE1", 3), 0);
  EXPECT_EQ(onFields(folded, {"x\xE1"}, "\xE1", 3), 1);
  EXPECT_EQ(onFields(folded,
                     {"\xB5"
                      "5"},
                     "55", 3),
            1);
  EXPECT_EQ(onFields(folded,
                     {"5\x7F"
                      "5"},
                     "55", 3),
            0);  // 7Fh is a blank

  // Every field width around the ways of copying (under 8, 8 to 15, 16 to 32,
  // over 32), bytes that the four preparations treat differently, several words,
  // against the same test on the joined text.
  const char alphabet[] = {' ', ' ', ' ', 'a', 'A', 'b', 'B', '5', '\t', '\x7F', '\xB5', '\xE1', '\0'};
  unsigned seed = 2024;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 4000; ++round) {
    const CharPrep prep(next() % 2 == 0, next() % 2 == 0 ? 1 : 2);
    std::vector<std::string> fields(1 + next() % 6);
    for (std::string& f : fields) {
      f.resize(next() % 41);
      for (char& c : f) c = alphabet[next() % (sizeof alphabet - (round % 5 ? 1 : 0))];
    }
    std::string pattern;
    for (unsigned w = next() % 4; w > 0; --w) {
      if (!pattern.empty()) pattern += next() % 3 ? ' ' : '\t';
      for (unsigned k = 1 + next() % 3; k > 0; --k) pattern += alphabet[3 + next() % 9];
    }
    const int type = round % 7 ? 3 : 1 + int(next() % 4);
    ASSERT_EQ(onFields(prep, fields, pattern, type), verifyText(prep, joinedText(fields), pattern, type))
        << "round " << round;
  }
}

TEST(LexiVerify, ATextInItsRoomAsTheTextItself) {
  // Texts of every length up to the room's 58 bytes, zero bytes after them, bytes
  // the preparations treat differently, words up to and past 16 bytes: testRoom
  // answers as test() does on the same text.
  const char alphabet[] = {' ', ' ', 'a', 'A', 'b', 'B', '5', '\t', '\x7F', '\xB5', '\xE1', '\x01'};
  unsigned seed = 77;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 6000; ++round) {
    const CharPrep prep(next() % 2 == 0, next() % 2 == 0 ? 1 : 2);
    std::uint8_t room[58] = {};
    const std::size_t n = next() % 59;
    for (std::size_t i = 0; i < n; ++i) room[i] = std::uint8_t(alphabet[next() % sizeof alphabet]);
    std::string pattern;
    for (unsigned w = next() % 4; w > 0; --w) {
      if (!pattern.empty()) pattern += ' ';
      for (unsigned k = 1 + (round % 11 ? next() % 3 : next() % 20); k > 0; --k)
        pattern += alphabet[2 + next() % 10];
    }
    const VerifyPattern p(prep, pattern, 3);
    const std::string_view text(reinterpret_cast<const char*>(room), n);
    ASSERT_EQ(p.testRoom(prep, room), p.test(prep, text)) << "round " << round;
  }
  // A word the text holds, at its very end and at its start.
  const CharPrep folded(true, 1);
  std::uint8_t room[58] = {};
  const std::string t = "10226000001 SMITH JOHN (201) 555-0101 ABCDEFGHIJKLMNOPQ";
  ASSERT_LE(t.size(), sizeof room);
  std::copy(t.begin(), t.end(), room);
  EXPECT_EQ(VerifyPattern(folded, "abcdefghijklmnopq 10226 smith", 3).testRoom(folded, room), 1);
  EXPECT_EQ(VerifyPattern(folded, "0101 ABCDEFGHIJKLMNOPQR", 3).testRoom(folded, room), 0);
}

}  // namespace
}  // namespace virivu::fulltext
