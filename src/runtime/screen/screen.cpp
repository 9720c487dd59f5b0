/*
 * Holds a text screen as a grid of character and attribute cells and hands whole frames to a
 * Display. Drawing changes the cells in frame_ and ends with changed(), cursor moves end with
 * touched(), and flush() presents the frame if it is dirty. Rectangles and text are clipped to the
 * screen instead of being refused, so callers may draw partly outside it. Cells are found by row
 * times kCols, so the grid must be resized whenever rows_ changes, as setMode() does.
 */
#include "runtime/screen/screen.h"

#include <chrono>

#include <algorithm>

namespace virivu::runtime {

// Sizes the grid for the starting rows with default cells; nothing is presented yet.
Screen::Screen(std::shared_ptr<Display> display) : display_(std::move(display)) {
  frame_.cols = kCols;
  frame_.rows = rows_;
  frame_.cells.assign(static_cast<std::size_t>(rows_) * kCols, Cell{});
}

// Both checks come before any change, so a refused mode leaves the screen as it was. A new mode
// clears the screen in the current colour.
Status Screen::setMode(int rows) {
  if (rows != 25 && rows != 43 && rows != 50)
    return Failure::make(FailKind::BadArg, "screen mode " + std::to_string(rows) + " rows");
  if (rows > display_->maxRows())
    return Failure::make(FailKind::Refused,
                         "the display has only " + std::to_string(display_->maxRows()) + " rows");
  rows_ = rows;
  frame_.rows = rows;
  frame_.cells.assign(static_cast<std::size_t>(rows) * kCols, Cell{' ', attr()});
  // The cursor may stand below the new last row: from row 49, a change to 25 rows moves it to row
  // 24.
  cursor_.row = std::min(cursor_.row, rows - 1);
  changed();
  return {};
}

// Returns the setting in force before, so that a caller can put it back later. Cells already drawn
// keep their attributes.
Result<std::string> Screen::setColor(std::string_view setting) {
  auto c = applyColorSetting(color_, setting);
  if (!c) return c.takeFailure();
  std::string previous = colorSettingText(color_);
  color_ = *c;
  return previous;
}

void Screen::put(int row, int col, std::string_view text, std::uint8_t a) {
  if (row < 0 || row >= rows_) return;
  // The part of the text that falls within the row, in one straight loop.
  const long from = col < 0 ? -static_cast<long>(col) : 0;
  // For "HELLO" at column -3 the loop runs from 3 to 5 and puts "LO" in columns 0 and 1. Text
  // wholly off the row leaves to at or below from, and nothing is drawn.
  const long to = std::min(static_cast<long>(text.size()), static_cast<long>(kCols) - col);
  Cell* line = &frame_.cells[static_cast<std::size_t>(row) * kCols];
  for (long i = from; i < to; ++i) line[col + i] = Cell{static_cast<std::uint8_t>(text[i]), a};
  changed();
}

void Screen::say(int row, int col, std::string_view text) { say(row, col, text, attr()); }

void Screen::say(int row, int col, std::string_view text, std::uint8_t a) {
  put(row, col, text, a);
  // The cursor goes just after the text, or to the last column when the text reaches the edge. It
  // moves even when the row is outside and nothing was drawn.
  setCursor(row, std::min(col + static_cast<int>(text.size()), maxCol()));
}

// After clipping, a rectangle with its edges crossed is empty and draws nothing; box() relies on
// this for boxes one or two cells wide or high.
void Screen::fill(int top, int left, int bottom, int right, std::uint8_t ch, std::uint8_t a) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, maxRow());
  right = std::min(right, maxCol());
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) at(r, c) = Cell{ch, a};
  changed();
}

void Screen::clear(int top, int left, int bottom, int right) {
  fill(top, left, bottom, right, ' ', attr());
}

void Screen::clearAll() {
  clear(0, 0, maxRow(), maxCol());
  setCursor(0, 0);
}

// The frame characters run clockwise from the top left corner, with corners at 0, 2, 4 and 6 and
// sides at 1, 3, 5 and 7. A ninth fills the inside; with only eight the inside is left as it is.
void Screen::box(int top, int left, int bottom, int right, std::string_view frame, std::uint8_t a) {
  if (frame.size() < 8 || top > bottom || left > right) return;
  auto ch = [&](int i) { return static_cast<std::uint8_t>(frame[i]); };
  if (frame.size() >= 9) fill(top + 1, left + 1, bottom - 1, right - 1, ch(8), a);
  fill(top, left + 1, top, right - 1, ch(1), a);
  fill(bottom, left + 1, bottom, right - 1, ch(5), a);
  fill(top + 1, left, bottom - 1, left, ch(7), a);
  fill(top + 1, right, bottom - 1, right, ch(3), a);
  fill(top, left, top, left, ch(0), a);
  fill(top, right, top, right, ch(2), a);
  fill(bottom, right, bottom, right, ch(4), a);
  fill(bottom, left, bottom, left, ch(6), a);
}

void Screen::scroll(int top, int left, int bottom, int right, int n) {
  scroll(top, left, bottom, right, n, attr());
}

// Moves the contents up for a positive n and down for a negative one, filling the freed rows.
// Zero, or a distance of the full height or more, clears the area.
void Screen::scroll(int top, int left, int bottom, int right, int n, std::uint8_t fillAttr) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, maxRow());
  right = std::min(right, maxCol());
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  if (n == 0 || n >= height || -n >= height) {
    fill(top, left, bottom, right, ' ', fillAttr);
    return;
  }
  if (n > 0) {
    // Goes from the top down so that each row is read before it is overwritten. With n = 2 over
    // rows 5 to 10, rows 7 to 10 move to 5 to 8, and 9 and 10 are filled.
    for (int r = top; r <= bottom - n; ++r)
      for (int c = left; c <= right; ++c) at(r, c) = at(r + n, c);
    fill(bottom - n + 1, left, bottom, right, ' ', fillAttr);
  } else {
    int m = -n;
    // Moving down, the copy has to start at the bottom for the same reason.
    for (int r = bottom; r >= top + m; --r)
      for (int c = left; c <= right; ++c) at(r, c) = at(r - m, c);
    fill(top, left, top + m - 1, right, ' ', fillAttr);
  }
  changed();
}

// Writes two bytes per cell, character then attribute, row by row, so 2 rows of 3 columns give 12
// bytes. The corners are not stored; restore() needs the same ones to put the cells back in place.
std::string Screen::save(int top, int left, int bottom, int right) const {
  std::string out;
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, maxRow());
  right = std::min(right, maxCol());
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      Cell x = cell(r, c);
      out += static_cast<char>(x.ch);
      out += static_cast<char>(x.attr);
    }
  return out;
}

void Screen::restore(int top, int left, int bottom, int right, std::string_view bytes) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, maxRow());
  right = std::min(right, maxCol());
  std::size_t i = 0;
  // A short string restores as far as it reaches.
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      // A single byte left over is not a whole cell and is ignored. The cells already restored
      // still have to be marked as changed.
      if (i + 2 > bytes.size()) {
        changed();
        return;
      }
      at(r, c) = Cell{static_cast<std::uint8_t>(bytes[i]), static_cast<std::uint8_t>(bytes[i + 1])};
      i += 2;
    }
  changed();
}

Cell Screen::cell(int row, int col) const {
  if (!inside(row, col)) return Cell{};
  return frame_.cells[static_cast<std::size_t>(row) * kCols + col];
}

std::string Screen::text(int row, int col, int len) const {
  std::string s;
  // Columns past the right edge are dropped, so the result may be shorter than len.
  for (int c = col; c < col + len && c < kCols; ++c) s += static_cast<char>(cell(row, c).ch);
  return s;
}

void Screen::setCursor(int row, int col) {
  cursor_.row = std::clamp(row, 0, maxRow());
  cursor_.col = std::clamp(col, 0, maxCol());
  touched();
}

void Screen::tone(double hz, double ticks) {
  flush();  // what the tone is about is on the screen before it sounds
  // Dropping the older half at once bounds the list without shifting it on every further tone.
  // Tones are recorded even while the bell is silenced.
  if (tones_.size() >= 4096) tones_.erase(tones_.begin(), tones_.begin() + 2048);
  tones_.push_back(Tone{hz, ticks});
  if (!bellSilenced_ && display_->soundsTones()) {
    display_->tone(hz, ticks);
  } else if (!bellSilenced_ && bellArmed_) {
    display_->bell();
    // A display that cannot sound tones gets one bell for a run of them, until bellArmed_ is set
    // again.
    bellArmed_ = false;
  }
}

void Screen::touched() {
  dirty_ = true;
  keepCurrent();
}

// Presents pending changes only when kLiveFlush has passed since the last flush, so a burst of
// drawing does not send a frame for each change. What is drawn after that waits for a later call
// or an explicit flush().
void Screen::keepCurrent() {
  if (dirty_ && std::chrono::steady_clock::now() - lastFlush_ >= kLiveFlush) flush();
}

void Screen::flush() {
  if (!dirty_) return;
  // setCursor() changes only cursor_, so the frame gets the position here, just before it is
  // shown.
  frame_.cursor = cursor_;
  display_->present(frame_);
  dirty_ = false;
  // Taken after presenting, so the time a slow display needs does not count towards the next
  // interval.
  lastFlush_ = std::chrono::steady_clock::now();
}

}  // namespace virivu::runtime
