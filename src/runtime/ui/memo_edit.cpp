/*
 * Edits a text inside a screen window and gives back either the edited text or the one it began
 * with. The text is split into lines that remember a soft or a hard ending, and saving joins them
 * again. Each turn of the loop paints, waits for a key, offers it to a hot key or the caller's
 * user function, and then moves the cursor or changes the lines. Painting fits the scroll position
 * to the cursor, so the key handling need not. Typing past the line length wraps and pushes the
 * overflow down.
 */
#include "runtime/ui/memo_edit.h"

#include <algorithm>
#include <vector>

#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"

namespace virivu::runtime {

namespace {

struct Line {
  std::string text;
  bool soft = false;  // ends in a soft return
};

// Starts with one line, so even an empty text gives the cursor a line to stand on. CR LF is one
// break, as is a lone CR, LF or 0x8D; only 0x8D makes the ending soft.
std::vector<Line> split(std::string_view t) {
  std::vector<Line> out(1);
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c == '\r' || c == '\x8D') {
      bool soft = c == '\x8D';
      if (i + 1 < t.size() && t[i + 1] == '\n') ++i;
      out.back().soft = soft;
      out.emplace_back();
    } else if (c == '\n') {
      out.emplace_back();
    } else if (c == '\x1A' && i + 1 == t.size()) {
      // a trailing end-of-file mark is not text
    } else {
      out.back().text += c;
    }
  }
  return out;
}

// The last line gets no break: a text ending in CR LF was split with an empty last line, which
// brings that break back. A lone CR or LF comes out as CR LF.
std::string join(const std::vector<Line>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += lines[i].text;
    if (i + 1 < lines.size()) out += lines[i].soft ? "\x8D\n" : "\r\n";
  }
  return out;
}

// Only a blank separates words; punctuation belongs to the word it touches.
bool isWord(char c) { return c != ' '; }

class Editor {
 public:
  Editor(Session& s, std::string_view text, const MemoEdit& e)
      : s_(s), e_(e), sc_(s.screen()), kb_(s.keyboard()), original_(text), lines_(split(text)) {
    height_ = std::max(1, e.bottom - e.top + 1);
    width_ = std::max(1, e.right - e.left + 1);
    lineLength_ = e.lineLength > 0 ? e.lineLength : width_;
    // startLine counts from 1 and is forced into the text: with 5 lines, 0 gives row 0 and 9 gives
    // row 4.
    row_ = std::clamp(e.startLine - 1, 0, static_cast<int>(lines_.size()) - 1);
    col_ = std::max(0, e.startCol);
  }

  MemoResult run() {
    // The user function is asked again until it answers 0, with a cap of 100 calls so that the
    // start cannot hang on it.
    if (e_.userFunc)
      for (int i = 0; i < 100 && e_.userFunc(kMemoInit, row_ + 1, col_) != 0; ++i) paint();
    for (;;) {
      paint();
      // The idle call comes only when no key is waiting, and once per turn, because wait() follows
      // it.
      if (e_.userFunc && kb_.peek() == 0) {
        e_.userFunc(kMemoIdle, row_ + 1, col_);
        paint();
      }
      int k = kb_.wait();
      if (kb_.hotKey(k)) {
        kb_.callHotKey(s_, k, HotKeyCall{"MEMOEDIT", 0, ""});
        continue;
      }
      // These keys have a built-in meaning, yet the user function may still override them; other
      // known keys never reach it.
      bool configurable =
          k == key::kCtrlW || k == key::kEsc || k == key::kCtrlY || k == key::kCtrlT || k == key::kIns;
      if (e_.userFunc && (configurable || !known(k))) {
        int a = e_.userFunc(changed_ ? kMemoKeyChanged : kMemoKey, row_ + 1, col_);
        if (a == kMemoIgnore) continue;
        if (a == kMemoData) {
          if (k >= 32 && k < 256) type(static_cast<char>(k));
          continue;
        }
        // An answer from 1 to 31 replaces the key and is handled below as if pressed; any other
        // answer leaves the key as it was.
        if (a >= 1 && a <= 31) k = a;
      }
      // Saving answers true even when nothing was changed; Esc returns the untouched copy, with
      // its line breaks as they came.
      if (k == key::kCtrlW) return {join(lines_), true};
      if (k == key::kEsc) return {original_, false};
      act(k);
    }
  }

 private:
  // Keys the editor handles itself. Keep this in step with act(): a key missing here goes to the
  // user function first.
  static bool known(int k) {
    switch (k) {
      case key::kUp:
      case key::kDown:
      case key::kLeft:
      case key::kRight:
      case key::kHome:
      case key::kEnd:
      case key::kCtrlHome:
      case key::kPgUp:
      case key::kPgDn:
      case key::kCtrlPgUp:
      case key::kCtrlPgDn:
      case key::kCtrlLeft:
      case key::kCtrlRight:
      case key::kEnter:
      case key::kBackspace:
      case key::kDel:
      case key::kTab:
      case key::kCtrlY:
      case key::kCtrlT:
      case key::kIns:
      case key::kCtrlW:
      case key::kEsc: return true;
      default: return k >= 32 && k < 256 && k != 127;
    }
  }

  std::string& cur() { return lines_[row_].text; }
  int lineCount() const { return static_cast<int>(lines_.size()); }
  void clampCol() { col_ = std::clamp(col_, 0, static_cast<int>(cur().size())); }

  // Works in two passes: movement and the insert toggle run for a read-only text too, while the
  // second switch changes the text and is reached only when it is editable.
  void act(int k) {
    bool ins = s_.set().insert;
    switch (k) {
      case key::kUp:
        if (row_ > 0) --row_;
        clampCol();
        break;
      case key::kDown:
        if (row_ + 1 < lineCount()) ++row_;
        clampCol();
        break;
      case key::kLeft:
        if (col_ > 0) --col_;
        else if (row_ > 0) {
          --row_;
          col_ = static_cast<int>(cur().size());
        }
        break;
      case key::kRight:
        if (col_ < static_cast<int>(cur().size())) ++col_;
        else if (row_ + 1 < lineCount()) {
          ++row_;
          col_ = 0;
        }
        break;
      case key::kHome: col_ = 0; break;
      case key::kEnd: col_ = static_cast<int>(cur().size()); break;
      case key::kCtrlHome:
        row_ = topLine_;
        col_ = leftCol_;
        clampCol();
        break;
      case key::kPgUp:
        row_ = std::max(0, row_ - height_);
        topLine_ = std::max(0, topLine_ - height_);
        clampCol();
        break;
      case key::kPgDn:
        row_ = std::min(lineCount() - 1, row_ + height_);
        // This may run past the last line; paint() pulls it back. With 30 lines, height 10, row 25
        // and top 20, row becomes 29 and top 30, which paint() sets to 29.
        topLine_ += height_;
        clampCol();
        break;
      case key::kCtrlPgUp:
        row_ = 0;
        col_ = 0;
        break;
      case key::kCtrlPgDn:
        row_ = lineCount() - 1;
        col_ = static_cast<int>(cur().size());
        break;
      case key::kCtrlRight: wordRight(); break;
      case key::kCtrlLeft: wordLeft(); break;
      case key::kIns: s_.set().insert = !s_.set().insert; break;
      default: break;
    }
    if (!e_.editable) return;
    switch (k) {
      case key::kEnter:
        // Insert mode splits the line at the cursor. Overwrite mode only steps down, except on the
        // last line, where it adds an empty line to step onto. The new line takes over the old
        // ending, and the upper one becomes hard.
        if (ins || row_ + 1 >= lineCount()) {
          std::string rest = cur().substr(std::min<std::size_t>(col_, cur().size()));
          if (!ins) rest.clear();
          else cur().erase(std::min<std::size_t>(col_, cur().size()));
          bool soft = lines_[row_].soft;
          lines_[row_].soft = false;
          lines_.insert(lines_.begin() + row_ + 1, Line{rest, soft});
          changed_ = true;
        }
        ++row_;
        col_ = 0;
        break;
      case key::kBackspace:
        if (col_ > 0) {
          cur().erase(col_ - 1, 1);
          --col_;
          changed_ = true;
        } else if (row_ > 0) {
          // Taken before the texts are joined, so the cursor lands on the seam. The joined line
          // ends the way the removed one did.
          col_ = static_cast<int>(lines_[row_ - 1].text.size());
          lines_[row_ - 1].text += cur();
          lines_[row_ - 1].soft = lines_[row_].soft;
          lines_.erase(lines_.begin() + row_);
          --row_;
          changed_ = true;
        }
        break;
      case key::kDel:
        if (col_ < static_cast<int>(cur().size())) {
          cur().erase(col_, 1);
          changed_ = true;
        } else if (row_ + 1 < lineCount()) {
          cur() += lines_[row_ + 1].text;
          lines_[row_].soft = lines_[row_ + 1].soft;
          lines_.erase(lines_.begin() + row_ + 1);
          changed_ = true;
        }
        break;
      case key::kCtrlY:
        // At least one line must remain, since cur() indexes lines_ unchecked; a sole line is
        // emptied instead of removed.
        if (lineCount() > 1) lines_.erase(lines_.begin() + row_);
        else lines_[0] = Line{};
        row_ = std::min(row_, lineCount() - 1);
        col_ = 0;
        changed_ = true;
        break;
      case key::kCtrlT: {
        std::string& t = cur();
        // Erases the rest of the word and the blanks after it: "one two" at column 0 leaves "two".
        // It stays within the line.
        std::size_t end = col_;
        while (end < t.size() && isWord(t[end])) ++end;
        while (end < t.size() && !isWord(t[end])) ++end;
        if (end > static_cast<std::size_t>(col_)) {
          t.erase(col_, end - col_);
          changed_ = true;
        }
        break;
      }
      case key::kTab: {
        int tab = std::max(1, e_.tabSize);
        // Blanks up to the next tab stop: column 5 with a tab size of 4 gives 3, ending at column
        // 8. The count is fixed first because type() moves col_ and may wrap.
        int n = tab - col_ % tab;
        for (int i = 0; i < n; ++i) type(' ');
        break;
      }
      default:
        if (k >= 32 && k < 256 && k != 127) type(static_cast<char>(k));
        break;
    }
  }

  void type(char c) {
    if (!e_.editable) return;
    std::string& t = cur();
    // The start column may lie beyond the text; the gap is filled with blanks so that the insert
    // position exists.
    if (static_cast<int>(t.size()) < col_) t.resize(col_, ' ');
    if (s_.set().insert || col_ >= static_cast<int>(t.size())) t.insert(t.begin() + col_, c);
    else t[col_] = c;
    ++col_;
    changed_ = true;
    wrap();
  }

  // A line past the line length breaks at its last blank and ends in a soft return.
  void wrap() {
    std::string& t = cur();
    if (static_cast<int>(t.size()) <= lineLength_) return;
    // Breaks after the last blank at or before index lineLength_. With length 10, "hello world"
    // has it at 5, so cut is 6: "hello " stays and "world" moves down. Without a blank, or with
    // one only at column 0, the line is cut at the full length.
    std::size_t cut = t.rfind(' ', lineLength_);
    if (cut == std::string::npos || cut == 0) cut = lineLength_;
    else ++cut;
    std::string rest = t.substr(cut);
    t.erase(cut);
    bool soft = lines_[row_].soft;
    lines_[row_].soft = true;
    // After a soft ending the next line continues the paragraph, so the overflow goes in front of
    // it; otherwise it becomes a line of its own with the old ending. The insert may move the
    // lines in memory, so t must not be used after it.
    if (soft && row_ + 1 < lineCount()) {
      lines_[row_ + 1].text.insert(0, rest);
    } else {
      lines_.insert(lines_.begin() + row_ + 1, Line{rest, soft});
    }
    // The cursor follows its character: in the example above, column 11 becomes column 5 of the
    // next row.
    if (col_ >= static_cast<int>(cut)) {
      col_ -= static_cast<int>(cut);
      ++row_;
    }
    wrapFollowing();
  }
  // Carries the overflow on down until a line that fits and ends hard. lineCount() is read on each
  // turn because inserts add lines, and row_ is borrowed for cur() and then put back.
  void wrapFollowing() {
    int keep = row_;
    int keepCol = col_;
    for (int r = keep; r < lineCount(); ++r) {
      if (static_cast<int>(lines_[r].text.size()) <= lineLength_) {
        if (!lines_[r].soft) break;
        continue;
      }
      row_ = r;
      col_ = 0;
      std::string& t = cur();
      std::size_t cut = t.rfind(' ', lineLength_);
      cut = (cut == std::string::npos || cut == 0) ? lineLength_ : cut + 1;
      std::string rest = t.substr(cut);
      t.erase(cut);
      bool soft = lines_[r].soft;
      lines_[r].soft = true;
      if (soft && r + 1 < lineCount()) lines_[r + 1].text.insert(0, rest);
      else lines_.insert(lines_.begin() + r + 1, Line{rest, soft});
    }
    row_ = keep;
    col_ = keepCol;
  }

  void wordRight() {
    std::string& t = cur();
    std::size_t i = col_;
    while (i < t.size() && isWord(t[i])) ++i;
    while (i < t.size() && !isWord(t[i])) ++i;
    // With no further word on this line the cursor goes to the start of the next, or to the end of
    // the text on the last line.
    if (i >= t.size() && row_ + 1 < lineCount()) {
      ++row_;
      col_ = 0;
      return;
    }
    col_ = static_cast<int>(i);
  }
  void wordLeft() {
    // From column 0 the cursor goes to the end of the line above, not to its last word.
    if (col_ == 0) {
      if (row_ > 0) {
        --row_;
        col_ = static_cast<int>(cur().size());
      }
      return;
    }
    std::string& t = cur();
    int i = std::min(col_, static_cast<int>(t.size()));
    while (i > 0 && !isWord(t[i - 1])) --i;
    while (i > 0 && isWord(t[i - 1])) --i;
    col_ = i;
  }

  void paint() {
    if (row_ < topLine_) topLine_ = row_;
    if (row_ >= topLine_ + height_) topLine_ = row_ - height_ + 1;
    topLine_ = std::clamp(topLine_, 0, std::max(0, lineCount() - 1));
    if (row_ < topLine_) topLine_ = row_;
    // The cursor's column is shown, and column 0 of the line with it whenever both
    // fit: a view scrolled right for a long line does not stay so on shorter ones.
    if (col_ < width_) leftCol_ = 0;
    else if (col_ < leftCol_) leftCol_ = col_;
    else if (col_ >= leftCol_ + width_) leftCol_ = col_ - width_ + 1;
    std::uint8_t a = sc_.attr();
    for (int r = 0; r < height_; ++r) {
      int li = topLine_ + r;
      std::string t;
      if (li < lineCount()) {
        const std::string& src = lines_[li].text;
        // substr() throws when it starts past the end, so a line that ends left of the view is
        // painted as blanks.
        if (static_cast<int>(src.size()) > leftCol_) t = src.substr(leftCol_, width_);
      }
      t.resize(width_, ' ');
      sc_.put(e_.top + r, e_.left, t, a);
    }
    sc_.setCursor(e_.top + row_ - topLine_, e_.left + col_ - leftCol_);
    // Insert mode shows as a block cursor, overwrite as an underline, while it is on.
    if (sc_.cursorVisible())
      sc_.setCursorShape(s_.set().insert ? CursorShape::Block : CursorShape::Underline);
  }

  Session& s_;
  // A reference to the caller's setup, which must outlive the editor.
  const MemoEdit& e_;
  Screen& sc_;
  Keyboard& kb_;
  std::string original_;
  std::vector<Line> lines_;
  int height_ = 1, width_ = 1, lineLength_ = 1;
  int row_ = 0, col_ = 0, topLine_ = 0, leftCol_ = 0;
  bool changed_ = false;
};

}  // namespace

MemoResult memoEdit(Session& s, std::string_view text, const MemoEdit& setup) {
  Screen& sc = s.screen();
  // Read before the editor runs, because paint() changes the shape to show the insert mode.
  const CursorShape callerShape = sc.cursorShape();
  MemoResult r = Editor(s, text, setup).run();
  if (sc.cursorVisible() && callerShape != CursorShape::None) sc.setCursorShape(callerShape);
  return r;
}

}  // namespace virivu::runtime
