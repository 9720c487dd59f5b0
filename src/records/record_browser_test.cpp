// The record browsers' shared keys: which key edits, which ends, which is the
// browser's own, and what the answer is after each; and the lock a guard takes over
// from an append.
#include "records/record_browser.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "data/areas.h"
#include "data/locks.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/session/session.h"
#include "runtime/table/db_api.h"
#include "runtime/table/dbf_file.h"
#include "runtime/ui/browse.h"
#include "runtime/value/date.h"
#include "support/one_record_table.h"

namespace virivu::records {
namespace {

namespace key = runtime::key;
using runtime::Session;

// The area is selected before the table is opened because browserKey and the lock calls act on the
// current area. Opening shared lets the lock test hold the same table in two sessions.
struct RecordBrowser : virivu::testing::OneRecordTable {
  void open(Session& s) {
    data::selectArea(s, data::kAreaWork);
    openShared(s);
  }
};

// What a browser's callbacks saw of one key.
struct Seen {
  int edits = 0;
  // The answers handed to refreshed, in call order; empty when the key never reached it.
  std::vector<int> refreshedWith;
};

// The callbacks hold a reference to seen, so it must outlive the returned mode. idle stays unset,
// which lets a test check the fallback to refreshed.
BrowserMode modeSeeing(Seen& seen, bool withEdit, bool enterEdits) {
  BrowserMode m;
  m.area = data::kAreaWork;
  m.refreshed = [&seen](int answer) {
    seen.refreshedWith.push_back(answer);
    return answer;
  };
  m.ownKey = [](int k) -> std::optional<int> {
    if (k == key::kCtrlN) return 77;  // the browser's own answer
    return std::nullopt;
  };
  if (withEdit) m.edit = [&seen] { ++seen.edits; };
  m.enterEdits = enterEdits;
  return m;
}

// Calls browserKey directly, with no browse running: each case places the record, sets the last
// key and compares the answer, the edits and the calls to refreshed.
TEST_F(RecordBrowser, EachKeyGetsTheSharedAnswerUnlessTheBrowserHasItsOwn) {
  struct Case {
    const char* what;
    int key;
    bool withEdit, enterEdits, pastTheEnd;
    int answer, edits;
    // When true, refreshed must be called exactly once, with the same value as answer.
    bool refreshed;
  };
  // F7 makes FINDER search order 3. With no such index keySearch returns 1, but browserKey ignores
  // that result and still answers with a repaint. The 77 case shows that an ownKey answer goes
  // straight back, without refreshed.
  const Case cases[] = {
      {"F2 edits", key::kF2, true, false, false, runtime::kBrowseRepaint, 1, true},
      {"Enter edits where it edits", key::kEnter, true, true, false, runtime::kBrowseRepaint, 1, true},
      {"Enter ends where it does not edit", key::kEnter, true, false, false, runtime::kBrowseEnd, 0,
       false},
      {"F2 without an edit is any key", key::kF2, false, false, false, runtime::kBrowseGoOn, 0, false},
      {"the phantom past the end is not edited", key::kF2, true, true, true, runtime::kBrowseRepaint, 0,
       true},
      {"Esc ends", key::kEsc, true, true, false, runtime::kBrowseEnd, 0, false},
      {"the browser's own key first", key::kCtrlN, true, true, false, 77, 0, false},
      {"a key search without an index only tones", key::kF7, false, false, false,
       runtime::kBrowseRepaint, 0, true},
      {"another key goes on", key::kCtrlU, true, true, false, runtime::kBrowseGoOn, 0, false},
  };
  Session s;
  open(s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Seen seen;
    BrowserMode m = modeSeeing(seen, c.withEdit, c.enterEdits);
    // One past the count, record 2 in a table of one, stands at end of file; DBGOTOP brings the
    // next case back to a real record.
    if (c.pastTheEnd) runtime::DBGOTO(s, data::recordCount(s) + 1);
    else runtime::DBGOTOP(s);
    s.keyboard().setLastKey(c.key);
    EXPECT_EQ(browserKey(s, m, runtime::kBrowseKey), c.answer);
    EXPECT_EQ(seen.edits, c.edits);
    EXPECT_EQ(seen.refreshedWith, c.refreshed ? std::vector<int>{c.answer} : std::vector<int>{});
  }
}

TEST_F(RecordBrowser, ARestTakesTheIdleAnswerAndFreesUpAndDown) {
  Session s;
  open(s);
  Seen seen;
  BrowserMode m = modeSeeing(seen, true, true);
  int idled = 0;
  // Empty procedures are enough: the test only looks at whether they are still set after the rest.
  s.keyboard().setKey(key::kUp, [](Session&, const runtime::HotKeyCall&) {});
  s.keyboard().setKey(key::kDown, [](Session&, const runtime::HotKeyCall&) {});
  EXPECT_EQ(browserKey(s, m, runtime::kBrowseIdle), runtime::kBrowseGoOn);
  EXPECT_FALSE(s.keyboard().hotKey(key::kUp));
  EXPECT_FALSE(s.keyboard().hotKey(key::kDown));
  EXPECT_EQ(seen.refreshedWith, std::vector<int>{runtime::kBrowseGoOn})
      << "without an idle, refreshed answers";
  m.idle = [&idled](int answer) {
    ++idled;
    return answer;
  };
  EXPECT_EQ(browserKey(s, m, runtime::kBrowseIdle), runtime::kBrowseGoOn);
  EXPECT_EQ(idled, 1);
  // The single entry is left from the first call, made before idle was set.
  EXPECT_EQ(seen.refreshedWith.size(), 1u) << "idle in place of refreshed";
}

// Two sessions share one table, and a file lock tried by one shows whether the other still holds
// its lock. The first block covers a lock that is held, the second one that was refused.
TEST_F(RecordBrowser, AnAppendsLockTakenOverIsGivenBackWhenTheGuardGoes) {
  Session mine, other;
  open(mine);
  open(other);
  {
    ASSERT_TRUE(data::F_APPEND(mine, /*keepLock=*/true));
    data::HeldLock lock(mine);
    EXPECT_TRUE(lock.held());
    data::selectArea(mine, data::kAreaPin);  // given back in its own area all the same
    // A file lock cannot be had while another station holds a record of the table.
    EXPECT_FALSE(runtime::FLOCK(other)) << "the new record is still this station's";
  }
  EXPECT_TRUE(runtime::FLOCK(other)) << "given back with the guard";
  runtime::DBUNLOCK(other);
  {
    // The first block left this session in another area, so the work area is selected again before
    // its record is tried.
    data::selectArea(mine, data::kAreaWork);
    // The other session's file lock is what makes the record lock below fail.
    ASSERT_TRUE(runtime::FLOCK(other));
    data::HeldLock none(mine, data::recordLock(mine));
    EXPECT_FALSE(none.held());
  }
  // Had the guard released a lock it never held, this file lock would now succeed.
  EXPECT_FALSE(runtime::FLOCK(mine)) << "a lock not taken gives back nothing of the other station's";
  runtime::DBUNLOCK(other);
}

}  // namespace
}  // namespace virivu::records
