/*
 * Checks the NTX index against plain in-memory lists. Entries are pairs that sort by key and then
 * by record number, the order the index itself keeps for equal keys. buildAndOpen() writes them to
 * a file in a temporary directory, and the tree is read back two ways, by walk() and by moving the
 * cursor. Updates are mirrored in a multiset, sharing is tried with two handles on one file, and
 * damage by altering bytes of a good one.
 */
#include "runtime/table/ntx_index.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>

#include "runtime/table/coding.h"
#include "runtime/table/table_test_util.h"

using namespace virivu::runtime;
using virivu::runtime::testing::TempDir;

namespace {

using Entry = std::pair<std::string, std::uint32_t>;

// Advances the caller's generator, so successive calls differ while a fixed seed repeats the whole
// run. alphabet must be at least 1; 8 gives the letters A to H.
std::string keyOf(std::mt19937& rng, int size, int alphabet) {
  std::string k(static_cast<std::size_t>(size), ' ');
  for (char& c : k) c = static_cast<char>('A' + rng() % alphabet);
  return k;
}

// A failed walk is recorded but does not stop the test; the list then holds just the entries
// reached before it.
std::vector<Entry> walkAll(NtxIndex& x) {
  std::vector<Entry> out;
  Status s = x.walk([&](std::string_view k, std::uint32_t r) { out.emplace_back(std::string(k), r); });
  EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.failure().message);
  return out;
}

// The loop ends on false and on a failure alike, so the check after it is what tells a real end
// from an error.
std::vector<Entry> skipAll(NtxIndex& x, bool backwards) {
  std::vector<Entry> out;
  Result<bool> r = backwards ? x.last() : x.first();
  while (r.ok() && *r) {
    out.emplace_back(x.key(), x.recno());
    r = backwards ? x.prev() : x.next();
  }
  EXPECT_TRUE(r.ok());
  return out;
}

// Keys are run together without separators, so each must be exactly keySize bytes or the later
// ones shift. Entries may come in any order, since build() sorts them. Answers null when the open
// fails, so callers test the pointer first.
std::unique_ptr<NtxIndex> buildAndOpen(const std::string& path, int keySize,
                                       const std::vector<Entry>& entries, bool shared = false) {
  NtxBuildInput in;
  for (const Entry& e : entries) {
    in.keys += e.first;
    in.recnos.push_back(e.second);
  }
  EXPECT_TRUE(NtxIndex::build(path, makeNtxHeader(keySize, 0, "NAME", false), std::move(in)).ok());
  auto x = NtxIndex::open(path, shared, false);
  EXPECT_TRUE(x.ok());
  return x.ok() ? std::move(*x) : nullptr;
}

}  // namespace

TEST(NtxFormat, HeaderRoundTripAndPageSizes) {
  EXPECT_EQ(ntxMaxItems(10), 50);
  EXPECT_EQ(ntxMaxItems(8), 54);
  EXPECT_EQ(ntxMaxItems(256), 2);
  NtxHeader h = makeNtxHeader(11, 0, "PIN", true);
  h.changes = 7;
  h.root = 3 * kNtxPage;
  h.freeList = 2 * kNtxPage;
  h.forExpr = "OPEN";
  unsigned char page[kNtxPage];
  encodeNtxHeader(h, page);
  EXPECT_EQ(getU16(page), 0x0007);  // FOR flag set
  EXPECT_EQ(std::string(reinterpret_cast<char*>(page + 22)), "PIN");
  // The second argument is the file size: a root at 3072 fits in 4096 bytes, but a file of 3072
  // ends just where that page would begin.
  auto d = decodeNtxHeader(page, 4 * kNtxPage);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->keySize, 11);
  EXPECT_EQ(d->itemSize, 19);
  EXPECT_EQ(d->maxItems, 46);
  EXPECT_EQ(d->halfPage, 23);
  EXPECT_EQ(d->changes, 7);
  EXPECT_EQ(d->root, 3 * kNtxPage);
  EXPECT_EQ(d->freeList, 2 * kNtxPage);
  EXPECT_TRUE(d->unique);
  EXPECT_EQ(d->forExpr, "OPEN");
  // The root beyond the end of the file is damage.
  EXPECT_EQ(decodeNtxHeader(page, 3 * kNtxPage).failure().kind, FailKind::Corrupt);
}

TEST(NtxFormat, NumericKeysSortLikeNumbers) {
  std::vector<double> nums{-1000, -99.5, -10, -5, -0.25, 0, 0.25, 5, 10, 99.5, 1000};
  std::string prev;
  // Negative digits map to characters below '0', and a larger digit to a smaller one, so -10 sorts
  // before -5 and both before 0.
  for (double v : nums) {
    std::string k;
    encodeNumericKey(v, 8, 2, k);
    EXPECT_EQ(k.size(), 8u);
    if (!prev.empty()) {
      EXPECT_LT(prev, k) << v;
    }
    prev = k;
  }
  std::string k;
  encodeNumericKey(42, 6, 0, k);
  EXPECT_EQ(k, "000042");
  encodeNumericKey(-5, 5, 0, k);
  EXPECT_EQ(k, ",,,,'");  // 44 - digit, the sign folded to a zero digit
  // Each byte becomes 256 minus itself: 'A' is 65 and gives 191 (BF), 'Z' is 90 and gives 166
  // (A6).
  EXPECT_EQ(descendValue(Value::str("AZ")).asStr(), std::string("\xBF\xA6"));
}

TEST(NtxIndex, BulkBuildGivesAValidTreeInKeyOrder) {
  TempDir d;
  std::mt19937 rng(1);
  // With 11-byte keys a page holds 46 items, so 46 can fill one page and 47 cannot. Two levels
  // hold at most 46 + 47 x 46 = 2208 entries, so 30000 needs at least three.
  for (int n : {0, 1, 46, 47, 48, 1000, 30000}) {
    std::vector<Entry> entries;
    for (int i = 0; i < n; ++i) entries.emplace_back(keyOf(rng, 11, 8), i + 1);
    auto x = buildAndOpen(d / ("B" + std::to_string(n) + ".NTX"), 11, entries);
    ASSERT_TRUE(x);
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(walkAll(*x), entries) << n;
    EXPECT_EQ(skipAll(*x, false), entries) << n;
    std::vector<Entry> back = skipAll(*x, true);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, entries) << n;
  }
}

TEST(NtxIndex, SeekFindsFirstKeyAtOrAfterAPrefix) {
  TempDir d;
  std::vector<Entry> entries{
      {"APPLE     ", 1}, {"BANANA    ", 2}, {"BANANA    ", 3}, {"CHERRY    ", 4}, {"DATE      ", 5}};
  auto x = buildAndOpen(d / "S.NTX", 10, entries);
  ASSERT_TRUE(x);
  struct Case {
    std::string key;
    bool on, found;
    std::uint32_t rec;
  } cases[] = {{"BAN", true, true, 2},    {"BANANA    ", true, true, 2},
               {"BB", true, false, 4},    {"A", true, true, 1},
               {"0", true, false, 1},     {"DATE", true, true, 5},
               {"DATF", false, false, 0}, {"", true, true, 1}};
  // "BAN" must land on record 2, the first of two equal keys. "BB" passes both and stops on CHERRY
  // without a match, "DATF" runs off the end, and the empty key matches the first entry because no
  // bytes are compared.
  for (const Case& c : cases) {
    bool found = false;
    auto r = x->seek(c.key, found);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, c.on) << c.key;
    EXPECT_EQ(found, c.found) << c.key;
    if (c.on) {
      EXPECT_EQ(x->recno(), c.rec) << c.key;
    }
  }
}

TEST(NtxIndex, InsertsAndRemovesKeepTheTreeRight) {
  TempDir d;
  std::mt19937 rng(7);
  // A 40-byte key gives 20 keys a page, so a few thousand entries make 3-4 levels.
  std::vector<Entry> start;
  for (int i = 0; i < 2000; ++i) start.emplace_back(keyOf(rng, 40, 20), i + 1);
  auto x = buildAndOpen(d / "U.NTX", 40, start);
  ASSERT_TRUE(x);
  std::multiset<Entry> model(start.begin(), start.end());
  // Record numbers are never reused, so every (key, record) pair stays distinct even if a random
  // key repeats.
  std::uint32_t nextRec = 2001;
  for (int op = 0; op < 6000; ++op) {
    ASSERT_TRUE(x->beginUpdate().ok());
    // About two operations in three insert, so the tree grows while it is also being thinned. The
    // empty test keeps the modulo below from dividing by zero.
    if (rng() % 3 != 0 || model.empty()) {
      Entry e{keyOf(rng, 40, 20), nextRec++};
      ASSERT_TRUE(x->insert(e.first, e.second).ok());
      model.insert(e);
    } else {
      auto it = model.begin();
      std::advance(it, static_cast<long>(rng() % model.size()));
      auto r = x->remove(it->first, it->second);
      ASSERT_TRUE(r.ok());
      EXPECT_TRUE(*r);
      model.erase(it);
    }
    ASSERT_TRUE(x->endUpdate().ok());
    if (op % 1000 == 999) {
      std::vector<Entry> want(model.begin(), model.end());
      ASSERT_EQ(walkAll(*x), want) << op;
    }
  }
  // Removing everything leaves an empty, usable tree.
  ASSERT_TRUE(x->beginUpdate().ok());
  // Draining in key order empties the tree from its left edge; the model is only read here.
  for (const Entry& e : model) ASSERT_TRUE(*x->remove(e.first, e.second));
  ASSERT_TRUE(x->endUpdate().ok());
  EXPECT_TRUE(walkAll(*x).empty());
  EXPECT_FALSE(*x->first());
  // Reopened from disk it is the same tree.
  x.reset();
  auto y = NtxIndex::open(d / "U.NTX", false, false);
  ASSERT_TRUE(y.ok());
  EXPECT_TRUE(walkAll(**y).empty());
}

TEST(NtxIndex, AStationSeesAnotherStationsChanges) {
  TempDir d;
  std::vector<Entry> start;
  for (int i = 0; i < 500; ++i) start.emplace_back("K" + std::to_string(1000 + i) + "      ", i + 1);
  auto a = buildAndOpen(d / "T.NTX", 11, start, true);
  auto b = NtxIndex::open(d / "T.NTX", true, false);
  ASSERT_TRUE(a && b.ok());
  bool found;
  ASSERT_TRUE(*(*b)->seek("K1250", found));
  EXPECT_TRUE(found);
  // a changes the tree enough to split pages; b, standing in the middle, goes on.
  ASSERT_TRUE(a->beginUpdate().ok());
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(a->insert("K1250X" + std::to_string(i), 1000 + i).ok());
  ASSERT_TRUE(a->endUpdate().ok());
  // b stood on K1250 with pages read before the change. It must notice the moved header and find
  // its entry again; the new keys sort directly after it, since 'X' is above the padding space and
  // K1251 comes later.
  ASSERT_TRUE(*(*b)->next());
  EXPECT_EQ((*b)->key().substr(0, 6), "K1250X");
  ASSERT_TRUE(*(*b)->seek("K1250X299", found));
  EXPECT_TRUE(found);
  EXPECT_EQ((*b)->recno(), 1299u);
}

TEST(NtxIndex, DamagedFilesGiveCorruptNotACrash) {
  TempDir d;
  std::vector<Entry> start;
  for (int i = 0; i < 3000; ++i) start.emplace_back("K" + std::to_string(100000 + i) + "    ", i + 1);
  // Closes the index before its bytes are read and replaced.
  buildAndOpen(d / "D.NTX", 11, start).reset();
  std::string good = virivu::runtime::testing::slurp(d / "D.NTX");
  // Damage may show at open or only while reading, so both are accepted. Otherwise the cursor runs
  // until something fails; reaching the end cleanly fails the test.
  auto expectCorrupt = [&](const std::string& bytes, const char* what) {
    virivu::runtime::testing::spit(d / "D.NTX", bytes);
    auto x = NtxIndex::open(d / "D.NTX", false, false);
    if (!x.ok()) {
      EXPECT_EQ(x.failure().kind, FailKind::Corrupt) << what;
      return;
    }
    auto r = (*x)->first();
    while (r.ok() && *r) r = (*x)->next();
    ASSERT_FALSE(r.ok()) << what;
    EXPECT_EQ(r.failure().kind, FailKind::Corrupt) << what;
  };
  std::string b = good;
  // The offset is a multiple of 1024, so only its range is wrong.
  putU32(reinterpret_cast<unsigned char*>(b.data()) + 4, 0x7FFFFC00);
  expectCorrupt(b, "root outside the file");
  b = good;
  putU16(reinterpret_cast<unsigned char*>(b.data()) + 14, 0);
  expectCorrupt(b, "key size 0");
  b = good;
  // The count leads the first page after the header; 999 is far above the 46 items that fit.
  putU16(reinterpret_cast<unsigned char*>(b.data()) + kNtxPage, 999);
  expectCorrupt(b, "page count garbled");
  b = good;
  // A child pointer of the root leading far outside the file.
  std::uint32_t root = getU32(reinterpret_cast<unsigned char*>(b.data()) + 4);
  unsigned char* rp = reinterpret_cast<unsigned char*>(b.data()) + root;
  // The root's item offsets start at byte 2, two bytes each, so item 1's is at byte 4. first()
  // goes down through item 0, so the bad child is met only by a later next().
  putU32(rp + getU16(rp + 4), 0x10000000);  // item 1's child
  expectCorrupt(b, "child outside the file");
  b = good.substr(0, 100);
  expectCorrupt(b, "header cut short");
  // The damaged file was never written to.
  EXPECT_EQ(virivu::runtime::testing::slurp(d / "D.NTX"), b);
}
