// Fast find with the kept copy of the texts beside PIN.VEZ, on two stations that add,
// edit and delete holders while the copy is removed, damaged, cut short, or left
// behind by a failed write at random moments, its trigram lists likewise, and the
// index is rebuilt now and then:
// every search gives exactly what the search that reads every candidate's record
// gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "desk/screen_text.h"
#include "fulltext/bind/bind_test_support.h"
#include "fulltext/bind/fastfind_search.h"
#include "fulltext/bind/lexi_bind.h"
#include "fulltext/bind/lexi_keep.h"
#include "fulltext/engine/lexi_copy.h"
#include "fulltext/engine/lexi_engine.h"
#include "fulltext/engine/lexi_grams.h"
#include "fulltext/engine/lexi_station.h"
#include "runtime/clock/clock.h"
#include "runtime/files/file_faults.h"
#include "runtime/files/files.h"
#include "runtime/memvar/memvar.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/dbf_file.h"
#include "runtime/table/work_area.h"

namespace virivu::fulltext {
namespace {

namespace fs = std::filesystem;
using runtime::Session;
using runtime::Value;

const char* const kLast[] = {"SMITH", "SMYTH", "JOHNSON", "JONES", "SMITHSON", "KOWALSKI", "LEE", ""};
const char* const kFirst[] = {"JOHN", "MARY", "JOHNATHAN", "ANN", ""};
const char* const kQueries[] = {"SMITH",    "JOHN", "555",   "SMITH JOHN", "JOHN 30",
                                "MARY 555", "LEE",  "KOWAL", "ZQX"};

struct FastFindCopyTest : testing::BindStation {
  Session t;  // the second station
  std::mt19937 rnd{20270102};
  int searches = 0, withCopy = 0, withoutCopy = 0, onLists = 0, hitsSeen = 0;

  void SetUp() override {
    BindStation::SetUp();
    ASSERT_TRUE(t.files().mapDrive('C', root.string()).ok());
    runtime::installTestClock(t, 2461000, 9 * 3600);
    t.memvars().declarePublic("D_DBLOC") = Value::str("C:\\");
  }
  void TearDown() override {
    runtime::DBCLOSEALL(t);
    BindStation::TearDown();
  }

  int pick(int n) { return int(rnd() % unsigned(n)); }
  std::string copyPath() const { return (root / "PIN.VZT").string(); }
  std::string gramPath() const { return (root / "PIN.VZG").string(); }

  // A few bytes of a file damaged: mostly past `head` bytes, now and then in them.
  void damage(const std::string& path, std::uint64_t head) {
    if (!fs::exists(path)) return;
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    const auto size = fs::file_size(path);
    if (size <= head) return;
    const auto at = pick(8) ? head + rnd() % (size - head) : rnd() % size;
    f.seekp(std::streamoff(at));
    for (int i = 0, n = 1 + pick(6); i < n; ++i) f.put(char(rnd()));
  }

  void fill(Session& x) {
    char pin[12], phone[24], zip[12];  // room for any int, as the compiler checks
    std::snprintf(pin, sizeof pin, "%011u", unsigned(rnd() % 100000000000ull));
    std::snprintf(phone, sizeof phone, "(%03d) %03d-%04d", 200 + pick(800), pick(3) ? 555 : pick(1000),
                  pick(10000));
    std::snprintf(zip, sizeof zip, "%05d", 30000 + pick(200));
    runtime::fieldPut(x, "PIN", Value::str(pin));
    runtime::fieldPut(x, "LNAME", Value::str(kLast[pick(8)]));
    runtime::fieldPut(x, "FNAME", Value::str(kFirst[pick(5)]));
    runtime::fieldPut(x, "PHONE1", Value::str(pick(8) ? phone : ""));
    runtime::fieldPut(x, "ZIP", Value::str(pick(6) ? zip : ""));
  }

  // One holder appended, edited, deleted or recalled on station x, as the desk does
  // it: under the record's lock, written, PIN.VEZ (and its copy) kept in step.
  void change(Session& x) {
    runtime::WorkArea& a = x.areas().current();
    const int what = pick(10);
    if (what < 3 || a.recCount() == 0) {
      ASSERT_TRUE(runtime::DBAPPEND(x));
      fill(x);
    } else {
      runtime::DBGOTO(x, 1 + std::uint32_t(pick(int(a.recCount()))));
      ASSERT_TRUE(runtime::RLOCK(x));
      if (what < 8) {
        if (pick(2)) runtime::fieldPut(x, "LNAME", Value::str(kLast[pick(8)]));
        if (pick(2)) runtime::fieldPut(x, "FNAME", Value::str(kFirst[pick(5)]));
        if (pick(3) == 0) fill(x);
      } else if (a.deleted()) {
        runtime::DBRECALL(x);
      } else {
        runtime::DBDELETE(x);
      }
    }
    runtime::DBCOMMIT(x);
    (void)LEXI_KEEP(x, "C:\\PIN.VEZ", "iastring");
    runtime::DBUNLOCK(x);
  }

  // What may happen to the copy between the stations' work.
  void harm() {
    const int what = pick(20);
    std::error_code ec;
    if (what == 0) {
      fs::remove(copyPath(), ec);
    } else if (what <= 3) {
      damage(copyPath(), kCopyHeaderSize);
    } else if (what == 16) {
      fs::remove(gramPath(), ec);
    } else if (what == 17) {
      // The trigram lists: their lists, directory, checked list or header.
      damage(gramPath(), pick(2) ? kGramListsAt : 0);
    } else if (what == 18 && fs::exists(gramPath())) {
      fs::resize_file(gramPath(), rnd() % (fs::file_size(gramPath()) + 1), ec);
    } else if (what == 19) {
      // A station whose write of the lists fails as it names a rewritten record.
      runtime::FailAt fail =
          runtime::FailAt(runtime::FileOp::Write, 1 + std::uint64_t(pick(2))).onFiles("PIN.VZG");
      runtime::ScopedFileFaults on(fail);
      change(pick(2) ? s : t);
    } else if (what == 4 && fs::exists(copyPath())) {
      fs::resize_file(copyPath(), rnd() % (fs::file_size(copyPath()) + 1), ec);
    } else if (what == 5) {
      // A station whose write of the copy fails mid-way (as one that dies there).
      runtime::FailAt fail =
          runtime::FailAt(runtime::FileOp::Write, 1 + std::uint64_t(pick(3))).onFiles("PIN.VZT");
      runtime::ScopedFileFaults on(fail);
      change(pick(2) ? s : t);
    } else if (what <= 8) {
      rebuild(pick(2) ? s : t);
    } else if (what <= 10 && s.areas().current().recCount() > 0) {
      // Another program blanks a holder's names and leaves PIN.VEZ and the copy as
      // they were. With fields only emptied the record can lose hits, never gain one,
      // so the search by records still finds what the desk's search must.
      runtime::DBGOTO(s, 1 + std::uint32_t(pick(int(s.areas().current().recCount()))));
      ASSERT_TRUE(runtime::RLOCK(s));
      runtime::fieldPut(s, "LNAME", Value::str(""));
      runtime::fieldPut(s, "FNAME", Value::str(""));
      runtime::DBCOMMIT(s);
      runtime::DBUNLOCK(s);
    }
  }

  void rebuild(Session& x) {
    const int h = LEXI_INDEX(x, "C:\\PIN.VEZ", 32, "iastring", true);
    ASSERT_GE(h, 0);
    LEXI_CLOSE(x, h);
  }

  // The search that reads every candidate's record: DBGOTO, IASTRING, LEXIVERI.
  std::vector<std::string> byRecords(Session& x, int h, const std::string& q, int limit) {
    LexiEngine& e = lexiEngine(x);
    std::vector<std::string> lines;
    e.set(h, q);
    for (std::int32_t c; (limit == 0 || int(lines.size()) < limit) && (c = e.next(h)) > 0;) {
      runtime::DBGOTO(x, std::uint32_t(c));
      std::string text = IASTRING(x);
      while (!text.empty() && text.back() == ' ') text.pop_back();
      if (e.verify(h, text, q, 3) != 1) continue;
      std::string line;
      const std::pair<const char*, int> cols[] = {
          {"PIN", 11}, {"LNAME", 15}, {"FNAME", 15}, {"PHONE1", 20}, {"ZIP", 10}};
      for (auto [name, width] : cols) {
        Value v = runtime::fieldGet(x, name);
        if (!line.empty()) line += ' ';
        line += desk::PAD(v.isStr() ? v.asStr() : std::string(), width);
      }
      lines.push_back(line);
    }
    return lines;
  }

  // A search on station x as fast find opens the index for it, against the search
  // by records on the same index.
  void search(Session& x) {
    const std::string q = kQueries[pick(9)];
    const int limit = pick(3) ? 0 : 5;
    (fs::exists(copyPath()) && copyInStepOnDisk((root / "PIN.VEZ").string()) ? withCopy : withoutCopy)++;
    LexiEngine& e = lexiEngine(x);
    const int h = e.open((root / "PIN.VEZ").string(), 32, false);
    ASSERT_GE(h, 0);
    std::vector<std::string> got;
    fastFindSearch(x, h, q, limit, [&](const std::string& line) {
      got.push_back(line);
      return true;
    });
    onLists += e.searchOnLists(h);
    const std::vector<std::string> want = byRecords(x, h, q, limit);
    e.close(h);
    ASSERT_EQ(got, want) << "search " << searches << " for " << q << " limit " << limit;
    ++searches;
    hitsSeen += int(want.size());
  }
};

TEST_F(FastFindCopyTest, EverySearchGivesTheHitsOfTheSearchByRecords) {
  createPinTable();
  for (int i = 0; i < 150; ++i) {
    ASSERT_TRUE(runtime::DBAPPEND(s));
    fill(s);
  }
  runtime::DBCLOSEAREA(s);
  ASSERT_TRUE(runtime::DBUSEAREA(s, false, "", "C:\\PIN", "", true));
  ASSERT_TRUE(runtime::DBUSEAREA(t, false, "", "C:\\PIN", "", true));
  rebuild(s);
  ASSERT_TRUE(copyInStepOnDisk((root / "PIN.VEZ").string()));
  for (int step = 0; step < 500 && !HasFatalFailure(); ++step) {
    harm();
    if (HasFatalFailure()) break;
    if (pick(3) == 0) change(pick(2) ? s : t);
    for (int i = 0; i < 3 && !HasFatalFailure(); ++i) search(pick(2) ? s : t);
  }
  // The stations met the copy both believed and not, and found holders.
  EXPECT_GT(withCopy, 300);
  EXPECT_GT(withoutCopy, 100);
  EXPECT_GT(onLists, 200);
  EXPECT_GT(searches - onLists, 300);
  EXPECT_GT(hitsSeen, 1000);
}

// A station whose handle has the copy but not its trigram lists (they were not
// there when it opened the index) rewrites a record: the lists, which cannot name
// it, are untied from the copy, so that no station's search takes its candidates
// from them and the record's new text is found.
TEST_F(FastFindCopyTest, AWriterWithoutTheListsUntiesThem) {
  createPinTable();
  for (int i = 0; i < 60; ++i) {
    ASSERT_TRUE(runtime::DBAPPEND(s));
    fill(s);
    runtime::fieldPut(s, "LNAME", Value::str("JONES"));
  }
  rebuild(s);
  LexiEngine& e = lexiEngine(s);
  const std::string vez = (root / "PIN.VEZ").string();
  fs::rename(gramPath(), gramPath() + ".away");
  const int writer = e.open(vez, 32, false);
  ASSERT_GE(writer, 0);
  fs::rename(gramPath() + ".away", gramPath());
  ASSERT_TRUE(copyInStepOnDisk(vez));

  runtime::DBGOTO(s, 17);
  runtime::fieldPut(s, "LNAME", Value::str("KOWALSKI"));
  runtime::DBCOMMIT(s);
  const CopyText text = indexedCopyText(s, "iastring");
  ASSERT_EQ(e.put(writer, 17, text.text, false, &text), 17);
  ASSERT_EQ(e.close(writer), 1);
  EXPECT_FALSE(copyInStepOnDisk(vez));  // the next start rebuilds them

  const int h = e.open(vez, 32, false);
  ASSERT_GE(h, 0);
  std::vector<std::string> got;
  fastFindSearch(s, h, "KOWALSKI", 0, [&](const std::string& line) {
    got.push_back(line);
    return true;
  });
  EXPECT_FALSE(e.searchOnLists(h));
  EXPECT_EQ(got, byRecords(s, h, "KOWALSKI", 0));
  EXPECT_EQ(got.size(), 1u);
  e.close(h);
}

// The copy's file format: header and slots round trip, and a slot is believed only
// with its own signature and undamaged bytes.
TEST(FastFindCopyFormat, HeaderAndSlotsRoundTrip) {
  CopyHeader h;
  h.slots = h.indexCount = 1000001;
  h.changing = true;
  h.indexInode = 0x1122334455667788ull;
  h.indexSize = 16000512;
  h.indexChangedNs = 1767225600123456789;
  h.tableSize = 472000000;
  h.tableChangedNs = -5;
  const auto bytes = h.encode();
  ASSERT_EQ(CopyHeader::decode(bytes.data(), bytes.size()), h);
  EXPECT_FALSE(CopyHeader::decode(bytes.data(), bytes.size() - 1));  // short
  auto wrong = bytes;
  wrong[0] = 'X';  // not a copy
  EXPECT_FALSE(CopyHeader::decode(wrong.data(), wrong.size()));
  wrong = bytes;
  wrong[16] = 2;  // no such state
  EXPECT_FALSE(CopyHeader::decode(wrong.data(), wrong.size()));

  std::uint8_t sig[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  struct Case {
    std::vector<std::string> parts;
    bool kept;
  };
  const Case cases[] = {
      {{"10226000001", "SMITH", "JOHN", "(201) 555-0101", "30101"}, true},
      {{"10226000002", "", "", "", ""}, true},  // trailing blanks of empty fields
      {{"", "", "", "", ""}, true},
      {{"10226000003", "VANDERBERGHOLTZMAN", "JOHNATHAN", "(201) 555-0101", "30101-1234"}, false},
  };
  for (const Case& c : cases) {
    CopyText t;
    for (std::size_t i = 0; i < c.parts.size(); ++i) {
      if (i) t.text += ' ';
      t.text += c.parts[i];
      t.parts[i] = c.parts[i].size();
    }
    t.withParts = true;
    const auto slot = encodeSlot(t, sig, sizeof sig);
    const std::optional<SlotText> back = decodeSlot(slot.data(), sig, sizeof sig);
    ASSERT_EQ(back.has_value(), c.kept) << t.text;
    if (!back) continue;
    EXPECT_EQ(back->text, t.text);
    for (std::size_t i = 0; i < c.parts.size(); ++i) EXPECT_EQ(back->parts[i], c.parts[i]);
    // Another signature, or any damaged byte, and the slot is not believed.
    std::uint8_t other[16];
    std::copy(sig, sig + 16, other);
    other[7] ^= 0x40;
    EXPECT_FALSE(decodeSlot(slot.data(), other, sizeof other));
    for (std::size_t at = 0; at < slot.size(); ++at) {
      auto damaged = slot;
      damaged[at] ^= 0x21;
      EXPECT_FALSE(decodeSlot(damaged.data(), sig, sizeof sig)) << t.text << " byte " << at;
    }
  }
  // A text given without its parts is never kept.
  CopyText plain;
  plain.text = "SMITH JOHN";
  const auto slot = encodeSlot(plain, sig, sizeof sig);
  EXPECT_FALSE(decodeSlot(slot.data(), sig, sizeof sig));

  EXPECT_EQ(copyPathFor("/x/PIN.VEZ"), "/x/PIN.VZT");
  EXPECT_EQ(copyPathFor("/x/pin.vez"), "/x/pin.vzt");
  EXPECT_EQ(copyPathFor("/x.d/PIN"), "/x.d/PIN.VZT");
}

}  // namespace
}  // namespace virivu::fulltext
