#include "runtime/term/terminal.h"

#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
// term.h names the terminfo capabilities as macros; one of them is ours too.
#undef bell

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "runtime/screen/cp437.h"

namespace virivu::runtime {

namespace {

// What the signal and exit paths need, kept in plain memory (async-signal-safe use).
struct Restore {
  bool active = false;
  struct termios modes {};
  char text[256] = {};  // mouse off, normal cursor, attributes off, leave the alternate screen
  std::size_t len = 0;
};
Restore gRestore;
std::atomic<bool> gResized{false};
int gWakePipe[2] = {-1, -1};
std::terminate_handler gPreviousTerminate = nullptr;

constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1003h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1003l\x1b[?1000l";

void writeAll(const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(STDOUT_FILENO, p, n);
    if (w <= 0) {
      if (w < 0 && errno == EINTR) continue;
      return;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

// Async-signal-safe: gives the terminal back without ncurses.
void restoreRaw() {
  if (!gRestore.active) return;
  gRestore.active = false;
  writeAll(gRestore.text, gRestore.len);
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &gRestore.modes);
}

void onFatalSignal(int sig) {
  restoreRaw();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void onWinch(int) {
  gResized = true;
  if (gWakePipe[1] >= 0) {
    char c = 'w';
    [[maybe_unused]] ssize_t r = ::write(gWakePipe[1], &c, 1);
  }
}

void onTerminate() {
  restoreRaw();
  if (gPreviousTerminate) gPreviousTerminate();
  std::abort();
}

void onExit() { restoreRaw(); }

void appendCap(std::string& out, const char* cap) {
  char* s = tigetstr(const_cast<char*>(cap));
  if (s && s != reinterpret_cast<char*>(-1)) out += s;
}

// Code page 437 colour numbers (blue 1, red 4) to the terminal's (red 1, blue 4).
constexpr short kCursesColor[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

bool sameRow(const ScreenFrame& a, int ra, const ScreenFrame& b, int rb) {
  const auto pa = a.cells.begin() + static_cast<std::ptrdiff_t>(ra) * a.cols;
  const auto pb = b.cells.begin() + static_cast<std::ptrdiff_t>(rb) * b.cols;
  return std::equal(pa, pa + a.cols, pb);
}

// When rows of `to` show rows of `from` moved up or down by more rows than ncurses
// scrolls in one update (it gives up on a block that moves further than it is long,
// and then sends every changed cell), the frames between: the same move in steps of
// at most half the moving region. Empty when there is no such move.
std::vector<ScreenFrame> movesInSteps(const ScreenFrame& from, const ScreenFrame& to, int rows) {
  std::vector<ScreenFrame> steps;
  if (from.cols != to.cols || from.cells.size() != to.cells.size() || rows < 8) return steps;
  int changed = 0;  // most updates change a row or two: nothing moved
  for (int r = 0; r < rows && changed < 3; ++r) changed += !sameRow(to, r, from, r);
  if (changed < 3) return steps;
  // The longest run of rows of `to` that are rows of `from` k further down (k > 0:
  // the text moved up) and differ from what those rows showed.
  int bestK = 0, bestTop = 0, bestLen = 0;
  for (int k = -(rows - 3); k <= rows - 3; ++k) {
    if (k == 0) continue;
    int len = 0, moved = 0;
    for (int r = 0; r <= rows; ++r) {
      const bool in = r < rows && r + k >= 0 && r + k < rows && sameRow(to, r, from, r + k);
      if (in) {
        ++len;
        moved += !sameRow(to, r, from, r);
        continue;
      }
      if (moved >= 3 && len > bestLen) bestK = k, bestTop = r - len, bestLen = len;
      len = moved = 0;
    }
  }
  if (bestK == 0) return steps;
  const int shift = bestK > 0 ? bestK : -bestK;
  // The region the text moves through: the run and the rows it moves across.
  const int top = bestK > 0 ? bestTop : bestTop + bestK;
  const int bottom = bestK > 0 ? bestTop + bestLen - 1 + bestK : bestTop + bestLen - 1;
  const int height = bottom - top + 1;
  const int kept = height - shift;
  if (kept + std::min(kept / 8, 2) >= shift) return steps;  // ncurses scrolls this itself
  const int step = std::max(1, height / 2);
  // Row i of the text running through the region (from's rows, then to's new ones).
  auto textRow = [&](int i, ScreenFrame& g, int r) {
    const ScreenFrame& src = (bestK > 0 ? i <= bottom : i >= top) ? from : to;
    const int sr = (bestK > 0 ? i <= bottom : i >= top) ? i : i - bestK;
    std::copy_n(src.cells.begin() + static_cast<std::ptrdiff_t>(sr) * src.cols, src.cols,
                g.cells.begin() + static_cast<std::ptrdiff_t>(r) * g.cols);
  };
  for (int done = step; done < shift; done += step) {
    ScreenFrame g = steps.empty() ? from : steps.back();
    for (int r = top; r <= bottom; ++r) textRow(bestK > 0 ? r + done : r - done, g, r);
    steps.push_back(std::move(g));
  }
  return steps;
}

}  // namespace

Result<std::shared_ptr<Terminal>> Terminal::open() {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))
    return Failure::make(FailKind::Refused, "standard input and output must be a terminal");
  if (gRestore.active) return Failure::make(FailKind::Refused, "the terminal is already open");
  std::setlocale(LC_ALL, "");
  std::shared_ptr<Terminal> t(new Terminal());
  if (::tcgetattr(STDIN_FILENO, &gRestore.modes) != 0)
    return Failure::make(FailKind::Io,
                         std::string("cannot read the terminal modes: ") + std::strerror(errno));
  if (!newterm(nullptr, stdout, stdin))
    return Failure::make(FailKind::Refused, "the terminal type is unknown (TERM)");
  t->open_ = true;
  raw();
  noecho();
  nonl();
  keypad(stdscr, FALSE);  // keys are decoded here, not by ncurses
  intrflush(stdscr, FALSE);
  // Lines that moved (a viewer scrolling its text) go out as the terminal's own
  // scrolling, insert or delete line plus the new lines, not as every cell again.
  idlok(stdscr, TRUE);
  // One colour pair per foreground and background: pair fg + n * bg, where n is 16
  // when the terminal has bright colours of its own and 8 otherwise (bright is then
  // bold). Pair 0 cannot be set; it stands for black on black, drawn as blanks.
  // COLORS and COLOR_PAIRS are known only once start_color() has run.
  if (has_colors() && start_color() == OK && COLOR_PAIRS >= 64) {
    t->colors_ = true;
    t->colors16_ = COLORS >= 16 && COLOR_PAIRS >= 128;
    int fgs = t->colors16_ ? 16 : 8;
    // Pair 0 made black on black, so that dark grey (bold black) shows on terminals
    // with 8 colours; where that is refused its cells stay blanks.
    t->blackPair0_ = assume_default_colors(COLOR_BLACK, COLOR_BLACK) == OK;
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < fgs; ++fg) {
        if (fg == 0 && bg == 0) continue;
        short f = static_cast<short>(kCursesColor[fg & 7] + (fg >= 8 ? 8 : 0));
        init_pair(static_cast<short>(fg + fgs * bg), f, kCursesColor[bg]);
      }
  }
  std::string restore = kMouseOff;
  appendCap(restore, "sgr0");
  appendCap(restore, "cnorm");
  appendCap(restore, "rmcup");
  if (restore.size() >= sizeof(gRestore.text)) restore.resize(sizeof(gRestore.text) - 1);
  std::memcpy(gRestore.text, restore.data(), restore.size());
  gRestore.len = restore.size();
  gRestore.active = true;

  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    std::atexit(onExit);
    gPreviousTerminate = std::set_terminate(onTerminate);
    if (::pipe(gWakePipe) != 0) gWakePipe[0] = gWakePipe[1] = -1;
  }
  struct sigaction sa {};
  sa.sa_handler = onFatalSignal;
  sigemptyset(&sa.sa_mask);
  // Ended from outside (a closed terminal, a kill) or by a crash: the terminal is
  // given back first, then the signal does what it would have done.
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
    ::sigaction(sig, &sa, nullptr);
  struct sigaction sw {};
  sw.sa_handler = onWinch;
  sigemptyset(&sw.sa_mask);
  ::sigaction(SIGWINCH, &sw, nullptr);

  refresh();
  writeAll(kMouseOn, std::strlen(kMouseOn));
  t->checkSize();
  return t;
}

Terminal::~Terminal() { close(); }

void Terminal::close() {
  if (!open_) return;
  open_ = false;
  writeAll(kMouseOff, std::strlen(kMouseOff));
  endwin();
  restoreRaw();
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGWINCH})
    ::sigaction(sig, &sa, nullptr);
}

bool Terminal::suspend() {
  if (!open_) return false;
  writeAll(kMouseOff, std::strlen(kMouseOff));
  endwin();
  return true;
}

void Terminal::resume() {
  if (!open_) return;
  refresh();
  writeAll(kMouseOn, std::strlen(kMouseOn));
  haveShown_ = false;
  checkSize();
  present(wanted_);
}

int Terminal::maxRows() const {
  if (rows_ >= 50) return 50;
  if (rows_ >= 43) return 43;
  return 25;
}

void Terminal::checkSize() {
  struct winsize ws {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    if (ws.ws_row != rows_ || ws.ws_col != cols_) {
      rows_ = ws.ws_row;
      cols_ = ws.ws_col;
      resizeterm(rows_, cols_);
      haveShown_ = false;
    }
  } else {
    rows_ = LINES;
    cols_ = COLS;
  }
}

void Terminal::drawCell(int r, int c, const Cell& cell) {
  std::uint8_t a = cell.attr;
  int fg = a & 0x0F, bg = (a >> 4) & 7;
  attr_t at = A_NORMAL;
  short pair = 0;
  std::uint8_t ch = cell.ch;
  if (colors_) {
    int fgs = colors16_ ? 16 : 8;
    if (!colors16_ && (fg & 8)) at |= A_BOLD;
    pair = static_cast<short>((colors16_ ? fg : fg & 7) + fgs * bg);
    if (pair == 0 && !(blackPair0_ && (at & A_BOLD))) ch = ' ';
  } else {
    if (bg != 0) at |= A_REVERSE;
    if (fg & 8) at |= A_BOLD;
  }
  if (a & 0x80) at |= A_BLINK;
  wchar_t wc[2] = {static_cast<wchar_t>(cp437ToUnicode(ch)), 0};
  cchar_t cc;
  setcchar(&cc, wc, at, pair, nullptr);
  mvadd_wch(r, c, &cc);
}

std::vector<std::string> tooSmallNotice(int cols, int rows, int width) {
  std::string msg = "The terminal is " + std::to_string(cols) + "x" + std::to_string(rows) +
                    "; the desk needs at least 80x25. Please make it larger.";
  std::size_t w = width < 1 ? 1 : static_cast<std::size_t>(width);
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < msg.size()) {
    std::size_t end = msg.size();
    if (end - at > w) {
      // The last space that lets the line fit; none: the word is cut.
      std::size_t sp = msg.rfind(' ', at + w);
      end = sp != std::string::npos && sp > at ? sp : at + w;
    }
    out.push_back(msg.substr(at, end - at));
    at = end;
    while (at < msg.size() && msg[at] == ' ') ++at;
  }
  return out;
}

void Terminal::drawTooSmall() {
  erase();
  std::vector<std::string> out = tooSmallNotice(cols_, rows_, cols_);
  for (std::size_t i = 0; i < out.size() && static_cast<int>(i) < rows_; ++i)
    mvaddnstr(static_cast<int>(i), 0, out[i].c_str(), cols_);
  refresh();
  haveShown_ = false;
}

void Terminal::redrawAll() {
  haveShown_ = false;
  if (!wanted_.cells.empty()) present(wanted_);
}

void Terminal::present(const ScreenFrame& f) {
  if (&f != &wanted_) wanted_ = f;
  if (!open_) return;
  if (tooSmall()) {
    drawTooSmall();
    return;
  }
  bool full = !haveShown_ || shown_.rows != f.rows || shown_.cells.size() != f.cells.size();
  if (full) erase();
  auto drawChanges = [&](const ScreenFrame& g) {
    for (int r = 0; r < g.rows && r < rows_; ++r)
      for (int c = 0; c < g.cols && c < cols_; ++c) {
        const Cell& cell = g.cells[static_cast<std::size_t>(r) * g.cols + c];
        if (full || !(shown_.cells[static_cast<std::size_t>(r) * g.cols + c] == cell))
          drawCell(r, c, cell);
      }
  };
  // Text that moved further than ncurses will scroll at once goes there in steps it
  // does scroll, each sent before the next (the terminal's scrolling and the new
  // lines, not every cell again). Not where the terminal clears scrolled-in lines in
  // its own default colours (no back-colour erase): ncurses then blanks each such
  // line cell by cell before drawing it, and steps would only add to that.
  if (!full && tigetflag(const_cast<char*>("bce")) > 0)
    for (const ScreenFrame& g : movesInSteps(shown_, f, std::min(f.rows, rows_))) {
      drawChanges(g);
      shown_ = g;
      refresh();
    }
  drawChanges(f);
  shown_ = f;
  haveShown_ = true;
  curs_set(f.cursor.shape == CursorShape::None ? 0 : f.cursor.shape == CursorShape::Block ? 2 : 1);
  move(f.cursor.row, f.cursor.col);
  refresh();
}

void Terminal::bell() {
  if (open_) beep();
}

bool Terminal::fill(int ms) {
  struct pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {gWakePipe[0], POLLIN, 0}};
  int n = ::poll(p, gWakePipe[0] >= 0 ? 2 : 1, ms);
  if (n <= 0) return false;
  if (gWakePipe[0] >= 0 && (p[1].revents & POLLIN)) {
    char buf[64];
    [[maybe_unused]] ssize_t r = ::read(gWakePipe[0], buf, sizeof buf);
  }
  if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    char buf[256];
    ssize_t r = ::read(STDIN_FILENO, buf, sizeof buf);
    if (r > 0) {
      decoder_.feed(std::string_view(buf, static_cast<std::size_t>(r)));
      return true;
    }
    if (r == 0) throw std::runtime_error("the terminal was closed");
  }
  return false;
}

std::optional<InputEvent> Terminal::read(double seconds, bool) {
  using Clock = std::chrono::steady_clock;
  auto until = Clock::now() + std::chrono::microseconds(static_cast<long long>(seconds * 1e6));
  for (;;) {
    if (gResized.exchange(false)) {
      checkSize();
      redrawAll();
    }
    if (!tooSmall()) {
      if (auto e = decoder_.next()) return e;
      // A lone ESC: a key of its own unless the rest of a sequence follows at once.
      if (decoder_.pending()) {
        if (!fill(30)) {
          if (auto e = decoder_.flushEscape()) return e;
        }
        continue;
      }
    }
    int ms = -1;
    if (seconds >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0 && seconds > 0) return std::nullopt;
      ms = seconds == 0 ? 0 : static_cast<int>(left);
    }
    bool got = fill(ms);
    if (tooSmall()) decoder_ = KeyDecoder();  // keys wait until the screen fits
    if (!got && seconds == 0) return std::nullopt;
  }
}

}  // namespace virivu::runtime
