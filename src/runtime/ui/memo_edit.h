// Memo editor: edits a text in a window of the screen.
//
// The text is lines ended by CR LF (hard returns); a line that grows past the line
// length wraps at its last blank and ends in a soft return (8Dh LF), as memo texts
// store it. Lines longer than the window scroll sideways. Keys: arrows, Home/End
// (line), Ctrl-Home (window's top left), PgUp/PgDn (window height),
// Ctrl-PgUp/Ctrl-PgDn (text start, end), Ctrl-Left/Ctrl-Right (words), Enter,
// Backspace, Del, Tab, Ctrl-Y (delete line), Ctrl-T (delete word right), Ins
// (insert mode, shared with the form reader), Ctrl-W (save and leave; Ctrl-End has
// the same code, 23), Esc (leave, the text as it was).
//
// A user function is called (mode, line 1-based, column 0-based): kMemoInit at the
// start (again until it answers 0), kMemoIdle when no key waits, kMemoKey or
// kMemoKeyChanged (the text was changed) for a key the editor does not know and for
// Ctrl-W, Esc, Ctrl-Y, Ctrl-T and Ins. It answers 0 (default handling), 1 to 31 (act
// as that key), 32 (ignore the key), 33 (take the key as text). Hot keys call their
// procedure as "MEMOEDIT".
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace virivu::runtime {

class Session;

enum MemoMode : int { kMemoIdle = 0, kMemoKey = 1, kMemoKeyChanged = 2, kMemoInit = 3 };
enum MemoAnswer : int { kMemoDefault = 0, kMemoIgnore = 32, kMemoData = 33 };

using MemoUserFunc = std::function<int(int mode, int line, int col)>;

struct MemoEdit {
  int top = 0, left = 0, bottom = 0, right = 0;
  bool editable = true;
  MemoUserFunc userFunc;
  int lineLength = 0;  // 0: the window's width
  int tabSize = 4;
  int startLine = 1;  // 1-based
  int startCol = 0;
};

struct MemoResult {
  std::string text;    // the edited text after Ctrl-W, the original otherwise
  bool saved = false;  // left with Ctrl-W
};

MemoResult memoEdit(Session& s, std::string_view text, const MemoEdit& setup);

}  // namespace virivu::runtime
