// Terminal: the real terminal, through ncursesw.
//
// Shows the screen grid (drawing only cells that changed since the last frame,
// code page 437 mapped to Unicode, the 16 colours as far as the terminal has them:
// bright as bold on an 8-colour terminal, blink as blink) and reads keys itself
// from standard input with KeyDecoder, so that every key arrives as the desk's key
// code whatever the terminfo entry says. Mouse reports are switched on.
//
// The terminal is given back as it was on every way out: close(), the destructor,
// exit(), an uncaught exception (std::terminate), and SIGTERM, SIGHUP, SIGINT and
// SIGQUIT, whose handler restores the saved terminal modes and leaves the
// alternate screen before the signal ends the program. Only one Terminal may be
// open at a time. A terminal smaller than 80x25 shows a message and takes no keys
// until it is made larger.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "runtime/error/result.h"
#include "runtime/term/backend.h"
#include "runtime/term/key_decoder.h"

namespace virivu::runtime {

// The notice a terminal smaller than 80x25 shows, broken into lines of at most
// `width` columns at spaces (a word longer than a line is cut into pieces).
std::vector<std::string> tooSmallNotice(int cols, int rows, int width);

class Terminal : public Display, public Input {
 public:
  // Takes over the terminal on standard input and output. Fails when they are not
  // a terminal or ncurses cannot start.
  static Result<std::shared_ptr<Terminal>> open();
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  int maxRows() const override;
  void present(const ScreenFrame& f) override;
  void bell() override;
  bool mouseReports() const override { return true; }
  bool suspend() override;
  void resume() override;
  std::optional<InputEvent> read(double seconds, bool endless) override;

  // Gives the terminal back (also done by the destructor); idempotent.
  void close();
  int termRows() const { return rows_; }
  int termCols() const { return cols_; }

 private:
  Terminal() = default;
  void checkSize();
  void redrawAll();
  void drawCell(int r, int c, const Cell& cell);
  void drawTooSmall();
  bool tooSmall() const { return rows_ < 25 || cols_ < 80; }
  // Reads what standard input has within `ms` milliseconds into the decoder;
  // false when nothing came.
  bool fill(int ms);

  KeyDecoder decoder_;
  ScreenFrame shown_;   // what the terminal shows now
  ScreenFrame wanted_;  // the last frame presented
  bool haveShown_ = false;
  int rows_ = 0, cols_ = 0;
  bool colors16_ = false;
  bool blackPair0_ = false;  // colour pair 0 is black on black (dark grey can show)
  bool colors_ = false;
  bool open_ = false;
};

}  // namespace virivu::runtime
