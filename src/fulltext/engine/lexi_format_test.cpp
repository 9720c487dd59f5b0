/*
 * Pins the index format to literal bytes and bit positions, so a change to header layout,
 * character preparation or signing shows up as a failure. The path under test runs from a header
 * through the signing parameters to signatures, then to query masks and scanning. Signing is
 * checked against hand-worked values, while bulk preparation and the scan are checked against a
 * slower route to the same answer. The tests share no state; each builds its own header and
 * buffers.
 */
#include "fulltext/engine/lexi_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace virivu::fulltext {
namespace {

// Going through a header means the pair table is not a free choice here: it is on just for level 2
// with folding, and other combinations hash.
SignParams params(int level, bool fold, int mode) {
  return SignParams::of(LexiHeader::make(level, fold, mode));
}

// Non-zero bytes of a signature, by position.
std::map<int, int> nonZero(const SignParams& p, const std::string& text) {
  // Filled with 0xEE so that a byte signText failed to clear would appear in the map, even for
  // texts too short to form a pair.
  std::vector<std::uint8_t> sig(p.sigSize, 0xEE);
  signText(p, text, sig.data());
  std::map<int, int> out;
  for (std::size_t i = 0; i < sig.size(); ++i)
    if (sig[i]) out[int(i)] = sig[i];
  return out;
}

TEST(LexiFormat, NewHeaderBytes) {
  LexiHeader h = LexiHeader::make(1, true, 1);
  // S = 16 at offset 4, its log2 4 at offset 8, then case flag 1 at 12 and filter mode 1 at 14.
  // The pair-table flag at 16 stays 0 although folding is on, because S is not 32.
  const std::vector<std::uint8_t> start = {0, 0, 0, 0, 0x10, 0, 0, 0, 4, 0, 0, 0, 1, 0, 1, 0, 0};
  ASSERT_EQ(h.bytes.size(), 512u);
  for (std::size_t i = 0; i < start.size(); ++i) EXPECT_EQ(h.bytes[i], start[i]) << i;
  for (std::size_t i = start.size(); i < 512; ++i) ASSERT_EQ(h.bytes[i], 0) << i;
  // Level clamped to 1..3, filter mode below 1 stored as 1, pair table at S=32 folded.
  EXPECT_EQ(LexiHeader::make(0, false, 0).sigSize(), 16);
  EXPECT_EQ(LexiHeader::make(9, false, 0).sigSize(), 64);
  // Level 9 clamps to 3, so log2 is 3 + 3 = 6 and S is 1 << 6 = 64.
  EXPECT_EQ(LexiHeader::make(9, false, 0).bytes[8], 6);
  EXPECT_EQ(LexiHeader::make(1, false, 0).filterMode(), 1);
  EXPECT_EQ(LexiHeader::make(1, false, -5).filterMode(), 1);
  // 300 is 0x012C, so it survives only if both bytes of the field, 0x2C and 0x01, are written and
  // read back.
  EXPECT_EQ(LexiHeader::make(1, false, 300).filterMode(), 300);
  EXPECT_TRUE(LexiHeader::make(2, true, 1).pairTable());
  EXPECT_FALSE(LexiHeader::make(2, false, 1).pairTable());
  EXPECT_FALSE(LexiHeader::make(3, true, 1).pairTable());
}

struct SignCase {
  int level;
  bool fold;
  int mode;
  std::string text;
  std::map<int, int> bytes;  // expected non-zero bytes
};

TEST(LexiFormat, SignatureBytes) {
  // Bit order differs by source. Table value 97 is byte 12, bit 1 from the low end: 0x02. The hash
  // of "12" is (78 * 50 + 49) mod 127 = 12, byte 1, bit 4 from the high end: 0x08.
  const std::vector<SignCase> cases = {
      {2, true, 1, "AB", {{12, 0x02}}},  // table value 97
      {2, true, 1, "ab", {{12, 0x02}}},
      {2, true, 1, "HELP", {{28, 0x08}, {30, 0x04}, {1, 0x04}}},  // HE 227, EL 242, LP 10
      {1, false, 1, "12", {{1, 0x08}}},                           // hash 12
      {1, false, 1, "ab", {{15, 0x40}}},                          // hash 121
      {1, true, 1, "ab", {{0, 0x02}}},                            // S=16 never uses the table
      {1, true, 1, "A B", {}},
      {2, true, 1, "A B", {}},
      {1, true, 1, "X", {}},
      {1, true, 1, "", {}},
      {1, false, 1, "A\tB", {}},                              // tab filtered to space
      {1, false, 2, "A\tB", {{0, 0x04}, {9, 0x04}}},          // A-tab 5, tab-B 77
      {1, false, 1, std::string("ab\0cd", 5), {{15, 0x40}}},  // text ends at zero byte
      {2, false, 1, "AB", {{14, 0x40}}},                      // case 0: hash mod 255 = 113
      // Mode 1 clears bit 7 after folding was decided on the raw byte: 0xE1 is not
      // folded, becomes 'a'; 0xC1 becomes 'A' and pairs from the table.
      {2, true, 1, "\xC1\xC2", {{12, 0x02}}},
  };
  for (const SignCase& c : cases) {
    SCOPED_TRACE("text '" + c.text + "' level " + std::to_string(c.level) + " fold " +
                 std::to_string(c.fold) + " mode " + std::to_string(c.mode));
    EXPECT_EQ(nonZero(params(c.level, c.fold, c.mode), c.text), c.bytes);
  }
}

TEST(LexiFormat, BulkPreparationAgreesWithTheRules) {
  // Every byte, at every position of a 16-byte step, for all four settings.
  std::vector<std::uint8_t> in(256 * 3), out(in.size());
  // 7 is odd, so each run of 256 holds every byte value once. Adding i / 256 shifts the later
  // runs: value 0 falls at offsets 0, 9 and 2 of its 16-byte steps.
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = std::uint8_t(i * 7 + i / 256);
  for (bool fold : {false, true})
    for (int mode : {1, 2}) {
      CharPrep prep(fold, mode);
      // With SSE2, 0 and 15 stay in the bytewise tail, 16 and 768 are whole vectors, and 767 mixes
      // both.
      for (std::size_t n :
           {std::size_t(0), std::size_t(15), std::size_t(16), in.size() - 1, in.size()}) {
        prep.apply(in.data(), n, out.data());
        for (std::size_t i = 0; i < n; ++i) {
          std::uint8_t c = in[i];
          if (fold && c >= 'a' && c <= 'z') c = std::uint8_t(c - 0x20);
          if (mode == 1) {
            c &= 0x7F;
            if (c < 0x20 || c == 0x7F) c = ' ';
          }
          ASSERT_EQ(out[i], c) << "byte " << int(in[i]) << " fold " << fold << " mode " << mode;
        }
      }
    }
}

TEST(LexiFormat, HashNeverSetsDeletedMarkOrLastBit) {
  for (int level = 1; level <= 3; ++level) {
    SignParams p = params(level, false, 2);
    // Starts at 1 because a zero byte would end the text before a pair forms.
    for (int a = 1; a < 256; ++a)
      for (int b = 1; b < 256; ++b) {
        if (a == ' ' || b == ' ') continue;
        const char t[3] = {char(a), char(b), 0};
        std::vector<std::uint8_t> sig(p.sigSize);
        signText(p, std::string_view(t, 2), sig.data());
        // The hash lies in 1..8S - 2, as a remainder of 0 is moved to 1. For S = 16 the top value
        // 126 lands on 0x02 of byte 15, leaving 0x01 free.
        ASSERT_EQ(sig[0] & 0x80, 0) << a << "," << b;
        ASSERT_EQ(sig[p.sigSize - 1] & 0x01, 0) << a << "," << b;
      }
  }
  // Table bits count from the low end, so 7 would be the 0x80 of byte 0. The last-bit rule does
  // not extend to the table: LI is 248, which is 0x01 of byte 31.
  for (char a = 'A'; a <= 'Z'; ++a)
    for (char b = 'A'; b <= 'Z'; ++b) ASSERT_NE(letterPairBit(a, b), 7);
}

TEST(LexiFormat, MatchingAndDeletedMark) {
  SignParams p = params(1, true, 1);
  std::uint8_t text[16], query[16], empty[16] = {};
  signText(p, "JOHN SMITH", text);
  signText(p, "smith", query);
  QueryMask q = QueryMask::of(query, 16), all = QueryMask::of(empty, 16);
  EXPECT_TRUE(signatureMatches(q, text));
  EXPECT_TRUE(signatureMatches(all, text));
  // MY and YT hash to bits 34 and 37, which no pair of JOHN SMITH sets.
  signText(p, "SMYTH", query);
  EXPECT_FALSE(signatureMatches(QueryMask::of(query, 16), text));
  text[0] |= 0x80;  // deleted
  EXPECT_FALSE(signatureMatches(q, text));
  // An empty query asks for no bits, so the deleted mark added to the mask is all that can reject
  // a record.
  EXPECT_FALSE(signatureMatches(all, text));
  std::uint8_t deletedEmpty[16] = {0x80};
  EXPECT_FALSE(signatureMatches(all, deletedEmpty));
}

TEST(LexiFormat, ScanFindsMatchesInOrderForEverySize) {
  for (int level = 1; level <= 3; ++level) {
    SignParams p = params(level, true, 1);
    const std::size_t n = 1003;  // not a whole number of the scan's groups of four
    std::vector<std::uint8_t> sigs(n * p.sigSize);
    for (std::size_t i = 0; i < n; ++i)
      signText(p, i % 3 == 0 ? "ALPHA " + std::to_string(i) : "BETA " + std::to_string(i),
               &sigs[i * p.sigSize]);
    sigs[3 * p.sigSize] |= 0x80;  // record 4 (an ALPHA) deleted
    std::vector<std::uint8_t> qs(p.sigSize);
    signText(p, "alpha", qs.data());
    std::vector<std::uint32_t> out(n);
    std::size_t found =
        scanSignatures(QueryMask::of(qs.data(), p.sigSize), sigs.data(), n, 1, out.data());
    out.resize(found);
    // The scan agrees with the one-signature test, and finds every ALPHA record but
    // the deleted one.
    std::vector<std::uint32_t> expected;
    QueryMask q = QueryMask::of(qs.data(), p.sigSize);
    // Tests one signature per call, so for S = 16 with SSE2 it takes the scan's tail path and
    // cross-checks the groups of four. Any BETA record that happens to hold all the query's bits
    // is accepted by both sides.
    for (std::uint32_t i = 0; i < n; ++i)
      if (signatureMatches(q, &sigs[i * p.sigSize])) expected.push_back(i + 1);
    for (std::uint32_t i = 0; i < n; i += 3)
      if (i != 3) {
        EXPECT_TRUE(std::count(out.begin(), out.end(), i + 1)) << i;
      }
    EXPECT_EQ(std::count(out.begin(), out.end(), 4u), 0);
    EXPECT_EQ(out, expected) << "level " << level;
  }
}

}  // namespace
}  // namespace virivu::fulltext
