/*
 * Runs a browse window over any BrowseSource. Each pass of the loop in run() may call the user
 * function with the current mode, then waits for a key, turns it into a source or column move, and
 * repaints if something moved. The source holds the current row, while rowPos_ says on which
 * window line that row appears, so moves must keep the two in step. paint() walks the source over
 * the visible rows and brings it back to the current one before returning.
 */
#include "runtime/ui/browse.h"

#include <algorithm>

#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"

namespace virivu::runtime {

long VectorSource::skip(long n) {
  if (rows_.empty()) return 0;
  // With five rows and pos_ at 3, skip(4) is clamped to row 4 and returns 1. The empty case has to
  // leave first, since the upper bound would be -1.
  long target = std::clamp(pos_ + n, 0L, static_cast<long>(rows_.size()) - 1);
  long moved = target - pos_;
  pos_ = target;
  return moved;
}

std::string VectorSource::cell(int column) {
  if (rows_.empty() || pos_ < 0 || static_cast<std::size_t>(pos_) >= rows_.size()) return {};
  const auto& r = rows_[pos_];
  return static_cast<std::size_t>(column) < r.size() ? r[column] : std::string();
}

namespace {

std::string fit(std::string s, int width) {
  // Cuts long text as well as padding short text, so a cell cannot spill into its neighbour.
  s.resize(static_cast<std::size_t>(std::max(0, width)), ' ');
  return s;
}

class Browser {
 public:
  Browser(Session& s, BrowseSource& src, Browse& b)
      : s_(s), src_(src), b_(b), sc_(s.screen()), kb_(s.keyboard()) {
    ncols_ = static_cast<int>(b.columns.size());
    dataTop_ = b.top + 2;
    // A window from row 0 to row 20 with a footing separator has its data on rows 2 to 19, which
    // makes height_ 18.
    dataBottom_ = b.footSep.empty() ? b.bottom : b.bottom - 1;
    height_ = std::max(1, dataBottom_ - dataTop_ + 1);
    width_ = b.right - b.left + 1;
    col_ = std::clamp(b.column, 1, std::max(1, ncols_)) - 1;
  }

  void run() {
    if (ncols_ == 0) return;
    // A browse that starts on the source's own row keeps rowPos_ at 0, so that row is painted
    // first in the window.
    if (!src_.empty() && !(b_.startHere && src_.onRow())) src_.goTop();
    int mode = kBrowseIdle;
    paint();
    for (;;) {
      // A pending key or edge mode is reported before kBrowseEmpty, so a key pressed on an empty
      // source still reaches the user function.
      if (src_.empty() && mode == kBrowseIdle) mode = kBrowseEmpty;
      // Edge, empty and key modes are reported even while keys wait; only the idle call is dropped
      // during fast typing, unless everyRest is set.
      bool rest = mode != kBrowseIdle || b_.everyRest || kb_.peek() == 0;
      if (b_.userFunc && rest) {
        int a = b_.userFunc(mode, col_ + 1);
        if (a == kBrowseEnd) return finish();
        // 2: the user function changed rows or drew over the window.
        if (a == kBrowseRepaint || a == kBrowseRepaintFilled) {
          paint(a == kBrowseRepaintFilled);
          // A row was added under a key: the user function is at rest again before
          // the next key, so that what it shows of the current row (its panel, its
          // number and the count) follows.
          if (a == kBrowseRepaintFilled && mode != kBrowseIdle && kb_.peek() == 0) {
            a = b_.userFunc(kBrowseIdle, col_ + 1);
            if (a == kBrowseEnd) return finish();
            if (a == kBrowseRepaint || a == kBrowseRepaintFilled) paint(a == kBrowseRepaintFilled);
          }
        }
      }
      mode = kBrowseIdle;
      int k = kb_.wait();
      if (kb_.hotKey(k)) {
        kb_.callHotKey(s_, k, HotKeyCall{"DBEDIT", 0, ""});
        // Goes round the loop without a repaint, so the user function gets its idle call again
        // before the next key.
        continue;
      }
      bool empty = src_.empty();
      bool moved = true;
      switch (k) {
        case key::kUp: mode = empty ? kBrowseIdle : move(-1); break;
        case key::kDown: mode = empty ? kBrowseIdle : move(1); break;
        case key::kPgUp: mode = empty ? kBrowseIdle : pageMove(-1); break;
        case key::kPgDn: mode = empty ? kBrowseIdle : pageMove(1); break;
        case key::kCtrlPgUp:
          if (!empty) {
            src_.goTop();
            rowPos_ = 0;
          }
          break;
        case key::kCtrlPgDn:
          if (!empty) {
            src_.goBottom();
            // Aims at the bottom line; paint() lowers rowPos_ when there are fewer rows than
            // lines.
            rowPos_ = height_ - 1;
          }
          break;
        case key::kLeft: setColumn(col_ - 1); break;
        case key::kRight: setColumn(col_ + 1); break;
        case key::kHome: setColumn(leftCol_); break;
        case key::kEnd: setColumn(lastVisible()); break;
        case key::kCtrlHome: setColumn(0); break;
        case key::kCtrlEnd: setColumn(ncols_ - 1); break;
        case key::kCtrlLeft: pan(-1); break;
        case key::kCtrlRight: pan(1); break;
        default:
          moved = false;
          if (!b_.userFunc) {
            if (k == key::kEsc || k == key::kEnter) return finish();
            break;
          }
          // The key is handed over at the top of the next pass, before another key is read.
          mode = kBrowseKey;
          break;
      }
      // A move stopped at the edge leaves its mode set and needs no repaint, as the current row is
      // the same.
      if (moved && mode == kBrowseIdle) paint();
    }
  }

 private:
  void finish() { b_.column = col_ + 1; }

  int move(int dir) {
    if (src_.skip(dir) == 0) return dir < 0 ? kBrowseTop : kBrowseBottom;
    rowPos_ = std::clamp(rowPos_ + dir, 0, height_ - 1);
    return kBrowseIdle;
  }
  int pageMove(int dir) {
    long moved = src_.skip(dir * height_);
    if (moved == 0) return dir < 0 ? kBrowseTop : kBrowseBottom;
    // After a full page rowPos_ stays, so the window scrolls under the highlight. After a short
    // one the highlight takes up the difference: at height 10 and rowPos_ 4, a move of 3 rows
    // gives rowPos_ 7.
    if (std::labs(moved) < height_)
      rowPos_ = std::clamp(rowPos_ + static_cast<int>(moved), 0, height_ - 1);
    return kBrowseIdle;
  }
  int lastVisible() const {
    int used = 0, last = leftCol_;
    for (int c = leftCol_; c < ncols_; ++c) {
      int w = b_.columns[c].width + (c > leftCol_ ? static_cast<int>(b_.colSep.size()) : 0);
      // Three columns of width 10 with a separator of 3 in a window of 30 use 10, then 23, then
      // 36, so the second is the last visible. The leftmost column counts even if it is wider than
      // the window, so the result is at least leftCol_.
      if (used + w > width_ && c > leftCol_) break;
      used += w;
      last = c;
    }
    return last;
  }
  void setColumn(int c) {
    c = std::clamp(c, 0, ncols_ - 1);
    col_ = c;
    // Scrolling right goes one column at a time until the current one fits. It ends because
    // leftCol_ itself counts as visible.
    if (col_ < leftCol_) leftCol_ = col_;
    while (col_ > lastVisible()) ++leftCol_;
  }
  void pan(int dir) {
    int nl = std::clamp(leftCol_ + dir, 0, ncols_ - 1);
    leftCol_ = nl;
    // The highlight is dragged along when panning pushes its column out of the window on either
    // side.
    if (col_ < leftCol_) col_ = leftCol_;
    if (col_ > lastVisible()) col_ = lastVisible();
  }

  // Draws headings, separators and every row around the current one; with `fill`
  // (a row was added) the window is filled.
  void paint(bool fill = false) {
    std::uint8_t std_ = sc_.attr(kStandard), enh = sc_.attr(kEnhanced);
    int last = lastVisible();
    const int sepw = static_cast<int>(b_.colSep.size());
    // Column start offsets within the window.
    std::vector<int> x;
    int off = 0;
    for (int c = leftCol_; c <= last; ++c) {
      if (c > leftCol_) off += sepw;
      x.push_back(off);
      off += b_.columns[c].width;
    }
    auto lineWith = [&](const std::string& sep) {
      // The first character of the separator draws the whole line; the separator is then laid over
      // each gap between columns.
      char fillc = sep.empty() ? '\xC4' : sep[0];
      std::string line(static_cast<std::size_t>(width_), fillc);
      for (int i = 1; i < static_cast<int>(x.size()); ++i)
        for (int k = 0; k < sepw && k < static_cast<int>(sep.size()); ++k)
          if (x[i] - sepw + k < width_) line[x[i] - sepw + k] = sep[k];
      return line;
    };
    sc_.fill(b_.top, b_.left, b_.top, b_.right, ' ', std_);
    for (int i = 0; i < static_cast<int>(x.size()); ++i) {
      int c = leftCol_ + i;
      int w = std::min(b_.columns[c].width, width_ - x[i]);
      sc_.put(b_.top, b_.left + x[i], fit(b_.columns[c].heading, w), std_);
    }
    sc_.put(b_.top + 1, b_.left, lineWith(b_.headSep), std_);
    if (!b_.footSep.empty()) sc_.put(b_.bottom, b_.left, lineWith(b_.footSep), std_);

    sc_.fill(dataTop_, b_.left, dataBottom_, b_.right, ' ', std_);
    if (src_.empty()) {
      sc_.setCursor(dataTop_, b_.left);
      b_.cellRow = dataTop_;
      b_.cellCol = b_.left;
      return;
    }
    // After a change of the rows the window is full whenever there are rows enough:
    // when the rows after the current one (a row just added at the end) do not reach
    // its bottom, the current row moves down as far as the rows before it allow.
    if (fill) {
      // At height 10 and rowPos_ 4, five rows are wanted below. If only two exist, rowPos_ becomes
      // 7 and the last row lands on the bottom line.
      const long wantBelow = height_ - 1 - rowPos_;
      const long below = src_.skip(wantBelow);
      src_.skip(-below);
      if (below < wantBelow) rowPos_ = height_ - 1 - static_cast<int>(below);
    }
    // Go up to the window's first row, then paint downwards and come back.
    long up = -src_.skip(-rowPos_);
    // With fewer rows above than rowPos_ asks for, the current row moves up to the line it can
    // really have, so no blank lines appear at the top.
    rowPos_ = static_cast<int>(up);
    long down = 0;
    for (int r = 0; r < height_; ++r) {
      if (r > 0) {
        if (src_.skip(1) == 0) break;
        ++down;
      }
      std::string line(static_cast<std::size_t>(width_), ' ');
      for (int k = 1; k < static_cast<int>(x.size()); ++k)
        for (int j = 0; j < sepw; ++j)
          if (x[k] - sepw + j < width_) line[x[k] - sepw + j] = b_.colSep[j];
      for (int i = 0; i < static_cast<int>(x.size()); ++i) {
        int w = std::min(b_.columns[leftCol_ + i].width, width_ - x[i]);
        std::string t = fit(src_.cell(leftCol_ + i), w);
        line.replace(x[i], t.size(), t);
      }
      sc_.put(dataTop_ + r, b_.left, line, std_);
      if (r == rowPos_) {
        int i = col_ - leftCol_;
        int w = std::min(b_.columns[col_].width, width_ - x[i]);
        sc_.put(dataTop_ + r, b_.left + x[i], fit(src_.cell(col_), w), enh);
      }
    }
    // Returns to the current row: with rowPos_ 4 and nine steps down, this skips -5.
    src_.skip(rowPos_ - down);
    b_.cellRow = dataTop_ + rowPos_;
    b_.cellCol = b_.left + x[col_ - leftCol_];
    sc_.setCursor(b_.cellRow, b_.cellCol);
  }

  Session& s_;
  BrowseSource& src_;
  Browse& b_;
  Screen& sc_;
  Keyboard& kb_;
  int ncols_ = 0, dataTop_ = 0, dataBottom_ = 0, height_ = 1, width_ = 80;
  int col_ = 0, leftCol_ = 0, rowPos_ = 0;
};

}  // namespace

void browse(Session& s, BrowseSource& src, Browse& b) { Browser(s, src, b).run(); }

}  // namespace virivu::runtime
