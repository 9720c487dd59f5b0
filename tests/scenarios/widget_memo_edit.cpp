// The memo editor: saving, aborting, its user function and the hot keys.
#include <gtest/gtest.h>

#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/session/session.h"
#include "runtime/term/screen_driver.h"
#include "runtime/ui/memo_edit.h"

namespace virivu::runtime {
namespace {

struct MemoFixture : ::testing::Test {
  Session s;
  ScreenDriver d{s};
  MemoEdit e;
  MemoFixture() {
    e.top = 2;
    e.left = 1;
    e.bottom = 6;
    e.right = 78;
    e.lineLength = 78;
    e.tabSize = 3;
  }
};

TEST_F(MemoFixture, CtrlWSavesAndEscAborts) {
  s.set().insert = true;
  d.typeText("Caller ");
  d.type({key::kEnter});
  d.typeText("rang");
  d.type({key::kCtrlW});
  MemoResult r = memoEdit(s, "old note", e);
  EXPECT_TRUE(r.saved);
  EXPECT_EQ(r.text, "Caller \r\nrangold note");
  EXPECT_EQ(d.trimmedRow(2), " Caller");
  EXPECT_EQ(d.trimmedRow(3), " rangold note");

  d.typeText("xyz");
  d.type(key::kEsc);
  r = memoEdit(s, "old\r\nnote", e);
  EXPECT_FALSE(r.saved);
  EXPECT_EQ(r.text, "old\r\nnote");
}

TEST_F(MemoFixture, InsertModeShowsABlockCursorWhileTheCursorIsOn) {
  s.set().insert = false;
  s.screen().setCursorShape(CursorShape::Underline);
  std::vector<CursorShape> shapes;
  s.keyboard().setKey(
      key::kF9, [&](Session& s, const HotKeyCall&) { shapes.push_back(s.screen().cursorShape()); });
  d.type({key::kF9, key::kIns, key::kF9, key::kIns, key::kF9, key::kIns, key::kEsc});
  memoEdit(s, "note", e);
  EXPECT_EQ(shapes, (std::vector<CursorShape>{CursorShape::Underline, CursorShape::Block,
                                              CursorShape::Underline}));
  EXPECT_EQ(s.screen().cursorShape(), CursorShape::Underline);  // the caller's shape again
  s.screen().setCursorShape(CursorShape::None);
  shapes.clear();
  d.type({key::kF9, key::kEsc});
  memoEdit(s, "note", e);
  EXPECT_EQ(shapes, std::vector<CursorShape>{CursorShape::None});
}

TEST_F(MemoFixture, EditingKeys) {
  s.set().insert = false;  // overwrite
  d.type({key::kDown, key::kEnd, key::kBackspace, key::kCtrlPgDn, key::kCtrlY, key::kCtrlPgUp});
  d.typeText("X");
  d.type({key::kCtrlRight, key::kCtrlT, key::kTab});
  d.typeText("!");
  d.type(key::kCtrlW);
  MemoResult r = memoEdit(s, "first line\r\nsecond\r\nthird", e);
  // Overwrote "f"; "secon" lost its last letter; the last line went; Ctrl-T on
  // "line" of the first line removed it; Tab went to column 9 in overwrite mode.
  EXPECT_EQ(r.text, "Xirst    !\r\nsecon");
}

TEST_F(MemoFixture, LongLinesWrapWithSoftReturns) {
  e.lineLength = 10;
  s.set().insert = true;
  d.typeText("alpha beta gamma");
  d.type(key::kCtrlW);
  MemoResult r = memoEdit(s, "", e);
  // The blank stays before the soft return: without soft returns the text is as typed.
  EXPECT_EQ(r.text, "alpha beta \x8D\ngamma");
  // A stored soft return comes back as a line of its own.
  d.type(key::kCtrlW);
  EXPECT_EQ(memoEdit(s, r.text, e).text, r.text);
}

TEST_F(MemoFixture, UserFunctionModesAndAnswers) {
  std::vector<std::tuple<int, int, int>> calls;
  int inits = 0;
  bool refused = false;
  s.set().insert = true;
  e.userFunc = [&](int mode, int line, int col) {
    calls.emplace_back(mode, line, col);
    if (mode == kMemoInit) return ++inits < 2 ? 1 : 0;  // asked again until it answers 0
    if (mode == kMemoIdle) return 0;
    int k = s.keyboard().lastKey();
    if (k == key::kCtrlW && !refused) {  // refuses the first save
      refused = true;
      return int(kMemoIgnore);
    }
    if (k == key::kF2) return int(key::kCtrlW);  // F2 acts as Ctrl-W
    return 0;
  };
  e.startLine = 2;
  e.startCol = 3;
  int step = 0;
  d.onWait([&] {
    switch (step++) {
      case 0: d.type(key::kF3); break;  // unknown, text unchanged: mode 1
      case 1: d.typeText("a"); break;
      case 2: d.type(key::kF3); break;     // unknown, text changed: mode 2
      case 3: d.type(key::kCtrlW); break;  // ignored
      case 4: d.type(key::kF2); break;     // saves
    }
  });
  MemoResult r = memoEdit(s, "one\r\ntwo!", e);
  EXPECT_TRUE(r.saved);
  EXPECT_EQ(r.text, "one\r\ntwoa!");
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[0], std::make_tuple(kMemoInit, 2, 3));
  EXPECT_EQ(calls[1], std::make_tuple(kMemoInit, 2, 3));
  EXPECT_EQ(calls[2], std::make_tuple(kMemoIdle, 2, 3));
  EXPECT_EQ(std::get<0>(calls[3]), kMemoKey);
  bool changedMode = false;
  for (auto& c : calls) changedMode |= std::get<0>(c) == kMemoKeyChanged;
  EXPECT_TRUE(changedMode);
}

TEST_F(MemoFixture, HotKeysAndPushedTextArriveAsTyping) {
  // The import pushes a file's text; the editor takes it as typed, in insert mode.
  s.keyboard().setKey(key::kF2, [](Session& s, const HotKeyCall& c) {
    EXPECT_EQ(c.proc, "MEMOEDIT");
    s.set().insert = true;
    s.keyboard().push("imported ");
  });
  int step = 0;
  d.onWait([&] {
    if (step++ == 0) d.type(key::kF2);
    else d.type(key::kCtrlW);
  });
  MemoResult r = memoEdit(s, "text", e);
  EXPECT_EQ(r.text, "imported text");
}

TEST_F(MemoFixture, ReadOnlyIgnoresTyping) {
  e.editable = false;
  d.typeText("zz");
  d.type({key::kDel, key::kCtrlW});
  EXPECT_EQ(memoEdit(s, "keep", e).text, "keep");
}

}  // namespace
}  // namespace virivu::runtime

namespace virivu::runtime {
namespace {

// The view shows the cursor's column, and column 0 of the line whenever the cursor's
// column fits beside it: a paste longer than a line leaves no first column hidden.
TEST_F(MemoFixture, TheViewKeepsTheFirstColumnWhenTheCursorFits) {
  s.set().insert = true;
  struct Case {
    std::string typed;
    std::string row2, row3;
  } cases[] = {
      // One word longer than the line: cut at the line's length.
      {std::string(90, 'A'), std::string(78, 'A'), std::string(12, 'A')},
      // Words wrapped at the line's length.
      {"The caller asked about the invoice of last month and wanted a copy sent by fax today.",
       "The caller asked about the invoice of last month and wanted a copy sent by fax", "today."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::vector<std::string> rows;
    s.keyboard().setKey(key::kF9, [&](Session&, const HotKeyCall&) {
      rows = {d.row(2).substr(1, 78), d.row(3).substr(1, 78)};
    });
    // One key at each wait, as a paste arrives from a terminal in pieces: the view is
    // drawn between them.
    std::vector<int> keys;
    for (char ch : c.typed) keys.push_back(ch == '\r' ? key::kEnter : static_cast<unsigned char>(ch));
    keys.push_back(key::kF9);
    keys.push_back(key::kEsc);
    std::size_t next = 0;
    d.onWait([&] {
      if (next < keys.size()) d.type(keys[next++]);
    });
    memoEdit(s, "", e);
    d.onWait({});
    ASSERT_EQ(rows.size(), 2u);
    auto trimmed = [](std::string t) { return t.erase(t.find_last_not_of(' ') + 1); };
    EXPECT_EQ(trimmed(rows[0]), c.row2);
    EXPECT_EQ(trimmed(rows[1]), c.row3);
  }
}

}  // namespace
}  // namespace virivu::runtime
