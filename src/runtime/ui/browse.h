// Table browser: rows of a data source in a window, one cell highlighted.
//
// The browser knows nothing of tables: it moves through a BrowseSource (top,
// bottom, skip) and asks it for the text of a cell on the current row, so every
// list screen (a work area, an array, a directory) can use it. The window shows the
// headings on its first row, the heading separator line below them, the rows, and
// the footing separator on the last row when one is given. Separators are code page
// 437 strings as long as the column separator: "─╥─" over " ║ ".
//
// Keys: Up, Down, PgUp, PgDn, Ctrl-PgUp (first row), Ctrl-PgDn (last row), Left,
// Right, Home and End (first and last column in the window), Ctrl-Home and Ctrl-End
// (first and last column), Ctrl-Left and Ctrl-Right (pan by a column).
// With a user function it is called (mode, column) at every rest point with
// kBrowseIdle when no key waits, kBrowseTop/kBrowseBottom after a move past the
// first or last row, kBrowseEmpty while the source is empty, and kBrowseKey for any
// other key; it answers 0 (end), 1 (go on), 2 (read every row again and go on) or
// 3 (as 2 after a row was added: the window filled, and the function called at rest
// again before the next key).
// Without one, Esc and Enter end the browse. Hot keys call their procedure as
// "DBEDIT". The key that ended the browse is the keyboard's last key.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace virivu::runtime {

class Session;

class BrowseSource {
 public:
  virtual ~BrowseSource() = default;
  virtual bool empty() = 0;
  virtual void goTop() = 0;
  virtual void goBottom() = 0;
  // Moves up to n rows (back when negative); returns the rows actually moved.
  virtual long skip(long n) = 0;
  // The text of a column (0-based) on the current row, code page 437.
  virtual std::string cell(int column) = 0;
  // True when the source stands on a row it can show (for a browse that starts
  // where its source stands).
  virtual bool onRow() { return true; }
};

enum BrowseMode : int {
  kBrowseIdle = 0,
  kBrowseTop = 1,
  kBrowseBottom = 2,
  kBrowseEmpty = 3,
  kBrowseKey = 4
};
enum BrowseAnswer : int {
  kBrowseEnd = 0,
  kBrowseGoOn = 1,
  kBrowseRepaint = 2,
  kBrowseRepaintFilled = 3
};

// mode, column (1-based) -> answer
using BrowseUserFunc = std::function<int(int mode, int column)>;

struct BrowseColumn {
  std::string heading;
  int width = 10;
};

struct Browse {
  int top = 0, left = 0, bottom = 0, right = 0;
  std::vector<BrowseColumn> columns;
  std::string headSep = "\xC4\xD2\xC4";  // ─╥─
  std::string colSep = " \xBA ";         // ' ║ '
  std::string footSep;                   // e.g. "─╨─"; none when empty
  BrowseUserFunc userFunc;
  int column = 1;  // current column, 1-based; the browse leaves its last column here
  // Start on the source's current row (on the window's first row), as a browse of a
  // table positioned by a seek does, when the source stands on a row; otherwise the
  // browse starts at the top.
  bool startHere = false;
  // The user function is called at every rest point, also while keys wait (by
  // default only when none waits): a handler whose answer to a move must not depend
  // on how fast the keys come.
  bool everyRest = false;
  // Where the current cell stands on the screen (row, column), set at every paint:
  // a user function that edits the cell in place reads it here, since what it drew
  // since (the status line) has moved the cursor.
  int cellRow = 0, cellCol = 0;
};

// Runs the browse until the user function answers 0 (or Esc/Enter without one).
void browse(Session& s, BrowseSource& src, Browse& b);

// A source over rows of text cells kept in memory (lists, tests).
class VectorSource : public BrowseSource {
 public:
  explicit VectorSource(std::vector<std::vector<std::string>> rows) : rows_(std::move(rows)) {}
  bool empty() override { return rows_.empty(); }
  void goTop() override { pos_ = 0; }
  void goBottom() override { pos_ = rows_.empty() ? 0 : static_cast<long>(rows_.size()) - 1; }
  long skip(long n) override;
  std::string cell(int column) override;
  long position() const { return pos_; }  // 0-based row
  std::vector<std::vector<std::string>>& rows() { return rows_; }

 private:
  std::vector<std::vector<std::string>> rows_;
  long pos_ = 0;
};

}  // namespace virivu::runtime
