// Backend: what shows the screen and delivers the keys.
//
// Two small interfaces stand between the runtime and the machine: Display shows a
// cell grid, Input delivers events. The real terminal (terminal.h) implements both
// over ncursesw; Headless (headless.h) keeps them in memory for tests. Screen owns the
// Display side, Keyboard the Input side; both share one Backend. Nothing above
// runtime/ reaches a backend except through Screen and Keyboard.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace virivu::runtime {

class Session;

// One screen cell as text video memory holds it.
struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

enum class CursorShape : std::uint8_t { None, Underline, Block };

struct CursorState {
  int row = 0;
  int col = 0;
  CursorShape shape = CursorShape::Underline;  // None hides it
  bool operator==(const CursorState&) const = default;
};

// What a display shows: rows x cols cells, row-major.
struct ScreenFrame {
  int rows = 25;
  int cols = 80;
  std::vector<Cell> cells;
  CursorState cursor;
};

class Display {
 public:
  virtual ~Display() = default;
  // The largest number of text rows the display can show (a mode beyond it is refused).
  virtual int maxRows() const = 0;
  // Shows the frame; a backend may draw only what differs from the last frame.
  virtual void present(const ScreenFrame& f) = 0;
  // Rings the bell once.
  virtual void bell() = 0;
  // Gives the real terminal to another program for a while (an operating-system
  // command), and takes it back afterwards, showing the last frame again. Displays
  // without a terminal have nothing to give.
  // suspend() answers whether there was a terminal to give.
  virtual bool suspend() { return false; }
  virtual void resume() {}
  // A display that can sound tones of their own pitch and length plays each one
  // (after the ones before it); the others ring the bell once per burst instead.
  virtual bool soundsTones() const { return false; }
  virtual void tone(double /*hz*/, double /*ticks*/) {}
  // Screen fonts: a display that draws its own character shapes (drawsFonts(), a
  // VGA-class adapter to the desk) takes a decorative font of 91 shapes (codes 32 to
  // 122, 14 lines of 8 dots each, the leftmost dot in the top bit) into
  // character-generator block 1 to 4, or goes back to its own font; true when it did.
  // A terminal keeps its own font and answers false.
  virtual bool drawsFonts() const { return false; }
  virtual bool loadFont(int /*block*/, const std::uint8_t* /*shapes*/) { return false; }
  virtual bool resetFont() { return false; }
};

struct MouseEvent {
  int row = 0;
  int col = 0;
  int buttons = 0;       // bit 0 left, bit 1 right, bit 2 middle held
  bool pressed = false;  // a button went down with this event
  bool moved = false;    // the position changed
};

struct InputEvent {
  enum class Kind : std::uint8_t { Key, Mouse };
  Kind kind = Kind::Key;
  int key = 0;
  MouseEvent mouse;
};

class Input {
 public:
  virtual ~Input() = default;
  // Waits up to `seconds` for one event (negative: without limit, 0: only looks).
  // Returns nothing when the time passed without an event; the full time counts as
  // waited (so a test backend can let time pass without a wall clock). `endless`
  // says the slice is part of a wait without limit (cut in slices for the tick).
  virtual std::optional<InputEvent> read(double seconds, bool endless) = 0;
  // True when the device reports the mouse (the mouse layer's driver test).
  virtual bool mouseReports() const { return false; }
};

struct Backend {
  std::shared_ptr<Display> display;
  std::shared_ptr<Input> input;
};

// Makes the session's screen and keyboard use the backend, replacing any earlier
// one. Without a call, a session gets a headless 25-row backend on first use.
void installBackend(Session& s, Backend b);

}  // namespace virivu::runtime
