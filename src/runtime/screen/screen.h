// Screen: the session's text screen, a grid of code page 437 cells.
//
// 80 columns by 25, 43 or 50 rows, one character and one attribute byte per cell,
// as text video memory. Everything the desk shows is written here; the display
// (terminal or headless) gets a frame on flush(), which the keyboard calls before it
// waits, and which a tone calls before it sounds. While the program works without
// waiting, changes reach the display as they are made, coalesced: a change made
// kLiveFlush or more after the last frame sends a new one at once, changes made
// sooner wait for the next change after that time (or the next wait); a loop that
// runs long without writing to the screen calls keepCurrent() now and then. Writes are clipped to the screen, never wrap and never fail. Saved areas
// are byte strings of (character, attribute) pairs, row by row, so they can be kept
// in a variable and restored later, even partly. Rows and columns count from 0.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/error/result.h"
#include "runtime/screen/color.h"
#include "runtime/term/backend.h"

namespace virivu::runtime {

// Box frames: top-left, top, top-right, right, bottom-right, bottom, bottom-left,
// left, and an optional ninth character that fills the inside.
inline constexpr std::string_view kFrameSingle = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";
inline constexpr std::string_view kFrameDouble = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";

struct Tone {
  double hz = 0;
  double ticks = 0;  // 1/18.2 second units
  bool operator==(const Tone&) const = default;
};

class Screen {
 public:
  explicit Screen(std::shared_ptr<Display> display);

  int rows() const { return rows_; }
  int cols() const { return kCols; }
  int maxRow() const { return rows_ - 1; }
  int maxCol() const { return kCols - 1; }
  // Switches to 25, 43 or 50 rows and clears the screen. Refused (nothing changes)
  // for another count or more rows than the display can show.
  Status setMode(int rows);

  // Colours: the current setting; setColor() applies a setting (empty pairs keep
  // their slot) and answers the previous setting's text.
  const ColorSpec& color() const { return color_; }
  void setColor(const ColorSpec& c) { color_ = c; }
  Result<std::string> setColor(std::string_view setting);
  std::uint8_t attr(int slot = kStandard) const { return color_.attr[slot]; }

  // Writes text at a position in an attribute (the standard colour by default) and
  // leaves the cursor after it, as a say does.
  void say(int row, int col, std::string_view text);
  void say(int row, int col, std::string_view text, std::uint8_t attr);
  // Writes without moving the cursor.
  void put(int row, int col, std::string_view text, std::uint8_t attr);
  void fill(int top, int left, int bottom, int right, std::uint8_t ch, std::uint8_t attr);
  // Blanks a rectangle in the standard colour.
  void clear(int top, int left, int bottom, int right);
  void clearAll();
  // Draws a frame (see kFrameSingle) in an attribute; a ninth character fills inside.
  void box(int top, int left, int bottom, int right, std::string_view frame, std::uint8_t attr);
  // Scrolls a rectangle up by n rows (down when n < 0); n == 0 blanks it.
  void scroll(int top, int left, int bottom, int right, int n);
  void scroll(int top, int left, int bottom, int right, int n, std::uint8_t fillAttr);

  std::string save(int top, int left, int bottom, int right) const;
  void restore(int top, int left, int bottom, int right, std::string_view bytes);
  std::string saveAll() const { return save(0, 0, maxRow(), maxCol()); }
  void restoreAll(std::string_view bytes) { restore(0, 0, maxRow(), maxCol(), bytes); }

  Cell cell(int row, int col) const;
  // Counts the changes to the cells (not the cursor): a caller that redraws the same
  // thing often (a progress bar) can tell that nothing has touched it since.
  std::uint64_t cellChanges() const { return cellChanges_; }
  // The characters of a row (code page 437 bytes), or of part of it.
  std::string text(int row, int col = 0, int len = kCols) const;

  // Cursor position, visibility and shape.
  void setCursor(int row, int col);
  int row() const { return cursor_.row; }
  int col() const { return cursor_.col; }
  void setCursorShape(CursorShape s) { cursor_.shape = s; }
  CursorShape cursorShape() const { return cursor_.shape; }
  bool cursorVisible() const { return cursor_.shape != CursorShape::None; }

  // Tones: recorded (tones()) and, unless silenced, sounded by a display that plays
  // tones (each one, Display::soundsTones) or else the display's bell rung once per
  // burst. A burst ends when the keyboard waits for a key (newBurst()).
  void tone(double hz, double ticks);
  const std::vector<Tone>& tones() const { return tones_; }
  void clearTones() { tones_.clear(); }
  void setBellSilenced(bool s) { bellSilenced_ = s; }
  void newBurst() { bellArmed_ = true; }

  // Hands the grid to the display when anything changed since the last flush.
  void flush();
  // Flushes changes held back for longer than kLiveFlush.
  void keepCurrent();
  static constexpr std::chrono::milliseconds kLiveFlush{30};
  Display& display() { return *display_; }
  const std::shared_ptr<Display>& displayPtr() const { return display_; }

 private:
  static constexpr int kCols = 80;
  void touched();  // a change: flushed now when the last frame is old enough
  bool inside(int r, int c) const { return r >= 0 && r < rows_ && c >= 0 && c < kCols; }
  Cell& at(int r, int c) { return frame_.cells[static_cast<std::size_t>(r) * kCols + c]; }
  void changed() {
    ++cellChanges_;
    touched();
  }

  std::shared_ptr<Display> display_;
  int rows_ = 25;
  ScreenFrame frame_;
  CursorState cursor_;
  ColorSpec color_;
  bool dirty_ = true;
  std::chrono::steady_clock::time_point lastFlush_{};
  std::uint64_t cellChanges_ = 0;
  std::vector<Tone> tones_;
  bool bellSilenced_ = false;
  bool bellArmed_ = true;
};

}  // namespace virivu::runtime
