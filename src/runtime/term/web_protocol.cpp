/*
 * Turns frames, keys, mouse events, tones and fonts into byte strings, and reads frames and input
 * back. encodeFrame compares the caller's previous frame with the next one and writes a header
 * plus runs of cells; applyFrame replays such a message on a grid, which must hold that same
 * previous frame unless the whole screen is sent. decodeInput accepts only what encodeKey and
 * encodeMouse can produce. Nothing is remembered between calls, so the caller keeps the last
 * frame.
 */
#include "runtime/term/web_protocol.h"

#include <cmath>

namespace virivu::runtime::web {

namespace {

constexpr int kCols = 80;
constexpr int kMaxRows = 50;
// Key codes run from Alt-F12 (-47) to 256 + the highest scan code.
constexpr int kLowestKey = -47;
constexpr int kHighestKey = 511;

// Keeps only the low 16 bits. Cell numbers fit easily: a 50-row screen has 4000 cells.
void putU16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
// The casts matter where char is signed: a byte of 0x80 or more would otherwise spread its sign
// over the high bits. The caller checks that two bytes are there.
unsigned getU16(std::string_view s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8);
}

std::uint8_t shapeCode(CursorShape s) {
  return s == CursorShape::None ? 0 : s == CursorShape::Underline ? 1 : 2;
}

}  // namespace

std::optional<InputEvent> decodeInput(std::string_view msg) {
  if (msg.size() != kInputSize) return std::nullopt;
  auto b = [&](int i) { return static_cast<unsigned char>(msg[i]); };
  InputEvent e;
  if (b(0) == kKey) {
    // The top byte is widened before the shift so that it cannot run into an int's sign bit. Key
    // -47 arrives as D1 FF FF FF and becomes negative again in the cast below.
    std::uint32_t u = b(1) | (b(2) << 8) | (b(3) << 16) | (static_cast<std::uint32_t>(b(4)) << 24);
    int code = static_cast<std::int32_t>(u);
    if (code < kLowestKey || code > kHighestKey || code == 0) return std::nullopt;
    e.kind = InputEvent::Kind::Key;
    e.key = code;
    return e;
  }
  if (b(0) == kMouse) {
    // The row is held against the tallest screen, not the current one, so row 49 passes even while
    // 25 rows are shown.
    if (b(1) >= kMaxRows || b(2) >= kCols || b(3) > 7 || b(4) > 3) return std::nullopt;
    e.kind = InputEvent::Kind::Mouse;
    e.mouse.row = b(1);
    e.mouse.col = b(2);
    e.mouse.buttons = b(3);
    e.mouse.pressed = (b(4) & 1) != 0;
    e.mouse.moved = (b(4) & 2) != 0;
    return e;
  }
  return std::nullopt;
}

std::string encodeKey(int code) {
  std::string out(1, static_cast<char>(kKey));
  auto u = static_cast<std::uint32_t>(code);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
  return out;
}

std::string encodeMouse(const MouseEvent& m) {
  std::string out(1, static_cast<char>(kMouse));
  out += static_cast<char>(m.row);
  out += static_cast<char>(m.col);
  out += static_cast<char>(m.buttons & 7);
  out += static_cast<char>((m.pressed ? 1 : 0) | (m.moved ? 2 : 0));
  return out;
}

std::string encodeFrame(const ScreenFrame* shown, const ScreenFrame& next) {
  const std::size_t n = next.cells.size();
  // The null test must come first. Past the full branch, `shown` is non-null and has as many cells
  // as `next`, which the indexing below relies on.
  bool full = !shown || shown->rows != next.rows || shown->cols != next.cols || shown->cells.size() != n;
  std::string out;
  auto header = [&] {
    out += static_cast<char>(kFrame);
    out += static_cast<char>(next.rows);
    out += static_cast<char>(next.cursor.row);
    out += static_cast<char>(next.cursor.col);
    out += static_cast<char>(shapeCode(next.cursor.shape));
    out += static_cast<char>(full ? 1 : 0);
  };
  if (full) {
    header();
    putU16(out, 0);
    putU16(out, static_cast<unsigned>(n));
    for (const Cell& c : next.cells) {
      out += static_cast<char>(c.ch);
      out += static_cast<char>(c.attr);
    }
    return out;
  }
  header();
  std::size_t i = 0;
  bool any = false;
  while (i < n) {
    if (shown->cells[i] == next.cells[i]) {
      ++i;
      continue;
    }
    // A run from i: extend over changed cells and over gaps of at most two.
    std::size_t end = i + 1;  // one past the last changed cell of the run
    // j looks ahead while end stays behind the last change, so unchanged cells at the tail are not
    // sent. With changes at 5 and 8 the gap is two cells and one run of 4 goes out; with changes
    // at 5 and 9 the gap reaches three and two runs of 1 go out. Runs ignore row ends.
    std::size_t j = end;
    while (j < n) {
      if (!(shown->cells[j] == next.cells[j])) {
        end = ++j;
        continue;
      }
      std::size_t gap = j;
      while (gap < n && gap - j < 3 && shown->cells[gap] == next.cells[gap]) ++gap;
      if (gap - j < 3 && gap < n) {
        j = gap;  // a short gap followed by a change: keep going
        continue;
      }
      break;
    }
    putU16(out, static_cast<unsigned>(i));
    putU16(out, static_cast<unsigned>(end - i));
    for (std::size_t k = i; k < end; ++k) {
      out += static_cast<char>(next.cells[k].ch);
      out += static_cast<char>(next.cells[k].attr);
    }
    any = true;
    i = end;
  }
  // A cursor that moved over unchanged cells still sends the bare 6-byte header.
  if (!any && shown->cursor == next.cursor) return {};
  return out;
}

// Each run is checked just before it is written, so on false the grid may already hold the new
// cursor and earlier runs.
bool applyFrame(std::string_view msg, ScreenFrame& grid, int* changed) {
  if (msg.size() < 6 || static_cast<unsigned char>(msg[0]) != kFrame) return false;
  int rows = static_cast<unsigned char>(msg[1]);
  if (rows != 25 && rows != 43 && rows != 50) return false;
  bool full = (msg[5] & 1) != 0;
  if (full || grid.rows != rows || grid.cells.size() != static_cast<std::size_t>(rows) * kCols) {
    if (!full) return false;
    grid.rows = rows;
    grid.cols = kCols;
    grid.cells.assign(static_cast<std::size_t>(rows) * kCols, Cell{' ', 0x07});
  }
  grid.cursor.row = static_cast<unsigned char>(msg[2]);
  grid.cursor.col = static_cast<unsigned char>(msg[3]);
  int shape = static_cast<unsigned char>(msg[4]);
  grid.cursor.shape = shape == 0   ? CursorShape::None
                      : shape == 1 ? CursorShape::Underline
                                   : CursorShape::Block;
  int count = 0;
  std::size_t at = 6;
  while (at < msg.size()) {
    if (msg.size() - at < 4) return false;
    std::size_t start = getU16(msg, at), len = getU16(msg, at + 2);
    at += 4;
    // Both ends are checked: the cells must lie in the grid and two bytes for each must remain in
    // the message. start + len is at most 131070, so the sum cannot wrap.
    if (start + len > grid.cells.size() || msg.size() - at < 2 * len) return false;
    for (std::size_t k = 0; k < len; ++k) {
      grid.cells[start + k] =
          Cell{static_cast<std::uint8_t>(msg[at]), static_cast<std::uint8_t>(msg[at + 1])};
      at += 2;
    }
    count += static_cast<int>(len);
  }
  if (changed) *changed = count;
  return true;
}

std::string encodeTone(double hz, double ticks) {
  std::string out(1, static_cast<char>(kTone));
  double ms = ticks * 1000.0 / 18.2;
  // Clamps before rounding, so 70000 is sent as 65535 instead of wrapping to 4464, and a negative
  // value as 0.
  auto clampU16 = [](double v) {
    return static_cast<unsigned>(std::lround(v < 0 ? 0 : v > 65535 ? 65535 : v));
  };
  putU16(out, clampU16(hz));
  putU16(out, clampU16(ms));
  return out;
}

std::string encodeFont(int block, const std::uint8_t* shapes) {
  std::string out(1, static_cast<char>(kFont));
  // Null shapes force block 0 whatever the caller passed; otherwise shapes must point at
  // kFontShapes (1274) readable bytes.
  out += static_cast<char>(shapes ? block : 0);
  if (shapes) out.append(reinterpret_cast<const char*>(shapes), kFontShapes);
  return out;
}

}  // namespace virivu::runtime::web
