#include "fulltext/engine/lexi_grams.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace virivu::fulltext {
namespace {

// Texts already prepared (upper case); "" marks a record the lists cannot speak for.
const std::vector<std::string> kTexts = {
    "10226000001 SMITH JOHN (201) 555-0101 30101",
    "10226000002 SMYTH MARY",
    "",
    "10226000004 JOHNSON ANN 555 3011",
    "SMITH\tJOHN",
    "AB CD",
    "10226000007 KOWALSKI JOHNATHAN (301) 555-1234 30110",
};

std::vector<std::uint8_t> built(std::uint64_t mark = 77) {
  auto file = buildGrams(std::uint32_t(kTexts.size()), mark,
                         [](std::uint32_t r, std::vector<std::uint8_t>& out) {
                           const std::string& t = kTexts[r - 1];
                           out.assign(t.begin(), t.end());
                           return !t.empty();
                         });
  EXPECT_TRUE(file);
  return file ? *file : std::vector<std::uint8_t>{};
}

// The records the lists give for the words, and those that hold every word.
std::vector<std::uint32_t> met(const std::vector<std::uint8_t>& file,
                               std::vector<std::string_view> words) {
  const std::optional<GramHeader> h = GramHeader::decode(file.data(), file.size());
  EXPECT_TRUE(h);
  std::vector<GramCursor> cursors;
  for (std::uint32_t g : queryGroups(words)) {
    std::optional<GramList> l = gramList(file.data(), file.size(), *h, g);
    EXPECT_TRUE(l);
    cursors.emplace_back();
    EXPECT_TRUE(cursors.back().start(*l, g, h->records));
  }
  GramMeet meet(std::move(cursors));
  std::vector<std::uint32_t> out;
  for (std::uint32_t r; (r = meet.next()) != 0;) out.push_back(r);
  return out;
}

TEST(LexiGrams, TheListsNameEveryRecordThatHoldsTheWords) {
  const std::vector<std::uint8_t> file = built();
  const std::optional<GramHeader> h = GramHeader::decode(file.data(), file.size());
  ASSERT_TRUE(h);
  EXPECT_EQ(h->records, kTexts.size());
  EXPECT_EQ(h->mark, 77u);
  EXPECT_EQ(h->checked, 0u);
  // Record 3, whose text the lists cannot speak for, is in the unlisted list.
  const std::optional<GramList> unlisted = gramList(file.data(), file.size(), *h, kGramGroups);
  ASSERT_TRUE(unlisted);
  EXPECT_EQ(unlisted->count, 1u);
  GramCursor u;
  ASSERT_TRUE(u.start(*unlisted, kGramGroups, h->records));
  ASSERT_TRUE(u.reach(1));
  EXPECT_EQ(u.at(), 3u);
  EXPECT_FALSE(u.reach(4));
  EXPECT_EQ(file.size(), kGramListsAt + h->listBytes);

  const std::vector<std::vector<std::string_view>> queries = {
      {"SMITH"}, {"JOHN"}, {"555"}, {"SMITH", "JOHN"}, {"JOHN", "3011"}, {"KOWAL"}, {"ZQX"}, {"30101"}};
  for (const auto& words : queries) {
    const std::vector<std::uint32_t> got = met(file, words);
    std::set<std::uint32_t> want;
    for (std::uint32_t r = 1; r <= kTexts.size(); ++r) {
      bool all = true;
      for (std::string_view w : words) all = all && kTexts[r - 1].find(w) != std::string::npos;
      if (all) want.insert(r);
    }
    // Ascending, each once, and never missing a record that holds the words (the
    // groups may name a few more; here, with so few trigrams, none).
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
    EXPECT_EQ(std::set<std::uint32_t>(got.begin(), got.end()).size(), got.size());
    EXPECT_EQ(std::set<std::uint32_t>(got.begin(), got.end()), want) << words[0];
  }
  // Words shorter than three characters, and blanks or tabs, make no trigram.
  EXPECT_TRUE(queryGroups(std::vector<std::string_view>{"AB", "CD"}).empty());
  EXPECT_EQ(met(file, {"SMITH"}), (std::vector<std::uint32_t>{1, 5}));
}

TEST(LexiGrams, DamageIsSeenWhereASearchWouldUseIt) {
  const std::vector<std::uint8_t> file = built();
  const GramHeader h = *GramHeader::decode(file.data(), file.size());
  EXPECT_EQ(GramHeader::decode(h.encode().data(), kGramHeaderSize), h);
  // Any header byte changed, and the header is refused.
  for (std::size_t at = 0; at < kGramHeaderSize; ++at) {
    auto b = h.encode();
    b[at] ^= 0x10;
    EXPECT_FALSE(GramHeader::decode(b.data(), b.size())) << "header byte " << at;
  }
  EXPECT_FALSE(GramHeader::decode(file.data(), kGramHeaderSize - 1));
  // Any byte of a list changed, and its cursor refuses it.
  const std::uint32_t g = queryGroups(std::vector<std::string_view>{"SMI"})[0];
  const GramList l = *gramList(file.data(), file.size(), h, g);
  ASSERT_GT(l.len, 0u);
  for (std::size_t i = 0; i < l.len; ++i) {
    std::vector<std::uint8_t> bad = file;
    bad[std::size_t(l.bytes - file.data()) + i] ^= 0x01;
    GramCursor c;
    EXPECT_FALSE(c.start(*gramList(bad.data(), bad.size(), h, g), g, h.records)) << "list byte " << i;
  }
  // A file cut short is not read past its end.
  EXPECT_FALSE(gramList(file.data(), file.size() - 1, h, g));
  // Any number of records the lists cannot speak for: all in the unlisted list.
  const auto none =
      buildGrams(kCheckedRoom + 5, 1, [](std::uint32_t, std::vector<std::uint8_t>&) { return false; });
  ASSERT_TRUE(none);
  const GramHeader nh = *GramHeader::decode(none->data(), none->size());
  EXPECT_EQ(gramList(none->data(), none->size(), nh, kGramGroups)->count, kCheckedRoom + 5);
  EXPECT_EQ(gramPathFor("/x/PIN.VEZ"), "/x/PIN.VZG");
  EXPECT_EQ(gramPathFor("/x/pin.vez"), "/x/pin.vzg");
}

}  // namespace
}  // namespace virivu::fulltext
