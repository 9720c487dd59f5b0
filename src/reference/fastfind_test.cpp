/*
 * Drives the fast find dialog with scripted keys over small PIN tables built for each test. A test
 * makes its table and index, starts the dialog, then types keys and waits until the dialog asks
 * for more before it reads the screen. Dialog and test share one session, so the table's position
 * is read only after end() has joined the dialog.
 */
#include "reference/fastfind.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fulltext/bind/bind_test_support.h"
#include "fulltext/bind/lexi_bind.h"
#include "runtime/clock/clock.h"
#include "runtime/files/files.h"
#include "runtime/keys/key_codes.h"
#include "runtime/memvar/memvar.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/dbf_file.h"
#include "runtime/table/work_area.h"
#include "runtime/term/screen_driver.h"

namespace virivu::reference {
using namespace fulltext;
namespace {

namespace fs = std::filesystem;
namespace key = runtime::key;
using runtime::Session;
using runtime::Value;

struct Holder {
  std::string lname, fname, phone, zip;
};

// Eleven characters, the PIN's width: five fixed digits and n in six, so pinOf(4) is 10126000004.
// The twelfth byte of the buffer holds the closing zero.
std::string pinOf(int n) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "10126%06d", n);
  return buf;
}

struct FastFind : fulltext::testing::BindStation {
  std::unique_ptr<runtime::ScreenDriver> d = std::make_unique<runtime::ScreenDriver>(s);

  void TearDown() override {
    // A failed ASSERT leaves a test before end(), with the dialog still running; it must be
    // finished before the base tears down what it runs on.
    if (!d->finished()) d->finish();
    BindStation::TearDown();
  }

  // The PIN table with these holders, its PIN index, and PIN.VEZ rebuilt from it.
  void makeTable(const std::vector<Holder>& holders) {
    createPinTable();
    for (std::size_t i = 0; i < holders.size(); ++i)
      appendHolder(pinOf(int(i + 1)), holders[i].lname, holders[i].fname, holders[i].phone,
                   holders[i].zip);
    ASSERT_TRUE(runtime::DBCREATEIN(s, "C:\\PIN", "PIN"));
    const int h = LEXI_INDEX(s, "C:\\PIN.VEZ", 32, "iastring", true);
    ASSERT_GE(h, 0);
    LEXI_CLOSE(s, h);
  }

  // The text of a row between the frame's sides, without trailing blanks.
  std::string inside(int row) {
    // Columns 2 to 77. Hits are written from column 3, so a hit starts with a blank here and its
    // PIN is at positions 1 to 11.
    std::string t = d->row(row).substr(2, 76);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  }

  std::string pinHere() {
    Value v = runtime::fieldGet(s, "PIN");
    return v.isStr() ? v.asStr() : "";
  }

  void start() {
    d->start([](Session& s) { FASTFIND(s); });
    ASSERT_TRUE(d->waitUntilWaiting());  // the query field
  }
  // Lets the closing one-second wait pass (it may still be ahead when the last key
  // has just been taken) and joins.
  void end() {
    for (int i = 0; i < 3 && d->waitUntilWaiting(); ++i) d->expireWait();
    d->finish();
  }
};

// SMITH is shared by records 1 and 4 and JOHN by 1 and 2, so only record 1 holds both words.
const std::vector<Holder> kFew = {
    {"SMITH", "JOHN", "(404) 231-5678", "30110"},
    {"SMYTH", "JOHN", "(404) 231-0000", "30111"},
    {"JONES", "ANN", "", "90210"},
    {"SMITH", "MARY", "(212) 555-0101", "10001"},
};

TEST_F(FastFind, SmithJohnFindsJohnSmithNotSmyth) {
  makeTable(kFew);
  runtime::DBGOTO(s, 2);
  start();
  EXPECT_EQ(d->trimmedRow(4).find("PIN FAST FIND") != std::string::npos, true);
  EXPECT_EQ(d->trimmedRow(22), "Esc (Exit)   Enter (Select)   F1 (Help)");
  d->typeText("smith john");
  d->type(key::kEnter);
  ASSERT_TRUE(d->waitUntilWaiting());  // the hit list
  EXPECT_EQ(inside(6), " 10126000001 SMITH           JOHN            (404) 231-5678       30110");
  EXPECT_EQ(inside(7), "");
  d->type(key::kEnter);
  end();
  EXPECT_EQ(pinHere(), pinOf(1));
}

// The first four letters decide, after upper-casing, so quite counts as QUIT. Without a search the
// result stays empty and the table goes back to record 2.
TEST_F(FastFind, QuitEndsTheDialogWithoutSearching) {
  makeTable(kFew);
  runtime::DBGOTO(s, 2);
  start();
  d->typeText("quite");
  d->type(key::kEnter);
  ASSERT_TRUE(d->waitUntilWaiting());  // the closing pause
  d->expireWait();
  EXPECT_FALSE(d->waitUntilWaiting()) << "the dialog asked again after QUIT";
  end();
  EXPECT_EQ(pinHere(), pinOf(2));
}

TEST_F(FastFind, NothingFoundSaysSoAndAsksAgain) {
  makeTable(kFew);
  runtime::DBGOTO(s, 4);
  start();
  d->typeText("ZQXW");
  d->type(key::kEnter);
  ASSERT_TRUE(d->waitUntilWaiting());  // the three-second notice
  EXPECT_EQ(inside(8), "   String Not Found!");
  ASSERT_FALSE(s.screen().tones().empty());
  EXPECT_EQ(s.screen().tones().back().hz, 343);
  d->expireWait();
  ASSERT_TRUE(d->waitUntilWaiting());  // the query again
  EXPECT_EQ(inside(8), "");
  // The result is still "None found" here; no PIN matches it, so the closing seek fails and the
  // table returns to record 4.
  d->type(key::kEsc);
  end();
  EXPECT_EQ(pinHere(), pinOf(4));
}

TEST_F(FastFind, EscapeInTheListLeavesTheTableWhereItWas) {
  makeTable(kFew);
  runtime::DBGOTO(s, 2);
  start();
  d->typeText("SMITH");
  d->type(key::kEnter);
  ASSERT_TRUE(d->waitUntilWaiting());
  EXPECT_EQ(inside(7).substr(1, 11), pinOf(4));  // SMITH MARY
  d->type(key::kEsc);  // leaves the list: "Escaped pressed", and the dialog asks again
  ASSERT_TRUE(d->waitUntilWaiting());
  d->type(key::kEsc);
  end();
  EXPECT_EQ(pinHere(), pinOf(2));
}

std::vector<Holder> manySmiths(int n) {
  std::vector<Holder> v;
  for (int i = 0; i < n; ++i) v.push_back({"SMITH", "JOHN", "", ""});
  return v;
}

// No key is waiting during the search, so the collection runs to its limit and the last item is
// record 200 of 250.
TEST_F(FastFind, AtMostTwoHundredHits) {
  makeTable(manySmiths(250));
  start();
  d->typeText("SMITH");
  d->type(key::kEnter);
  ASSERT_TRUE(d->waitUntilWaiting());
  d->type(key::kEnd);  // the last item of the list
  d->type(key::kEnter);
  end();
  EXPECT_EQ(pinHere(), pinOf(200));
}

// The first 13 hits fill the window without a poll. Hit 14 is kept before the keyboard is read, so
// the space stops the search at 14 hits and the list opens on that one.
TEST_F(FastFind, SpaceStopsTheSearchAndOpensTheListOnTheLastHit) {
  makeTable(manySmiths(250));
  start();
  d->typeText("SMITH");
  d->type({key::kEnter, ' '});  // the space is polled once the window is full
  ASSERT_TRUE(d->waitUntilWaiting());
  d->type(key::kEnter);
  end();
  EXPECT_EQ(pinHere(), pinOf(14));
}

TEST_F(FastFind, AMissingIndexFindsNothingAndDoesNotRestart) {
  makeTable(kFew);
  // Removed after makeTable has built it, so the dialog gets no handle and must skip both the
  // catch-up and the close.
  fs::remove(root / "PIN.VEZ");
  runtime::DBGOTO(s, 1);
  start();
  d->typeText("SMITH");
  d->type(key::kEnter);
  ASSERT_TRUE(d->waitUntilWaiting());
  EXPECT_EQ(inside(8), "   String Not Found!");
  d->expireWait();
  ASSERT_TRUE(d->waitUntilWaiting());
  d->type(key::kEsc);
  end();  // no engine error on the way out
  EXPECT_EQ(pinHere(), pinOf(1));
}

}  // namespace
}  // namespace virivu::reference
