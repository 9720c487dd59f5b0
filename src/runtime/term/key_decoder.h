// KeyDecoder: turns the bytes a terminal sends into key codes and mouse events.
//
// Understands the sequences of xterm and its followers (tmux, screen, rxvt) and of
// the Linux console: CSI and SS3 cursor and function keys with the xterm modifier
// parameter (2 Shift, 3 Alt, 5 Ctrl), the console's ESC [ [ A..E and its shifted
// F-keys, ESC + a key for Alt, SGR and X10 mouse reports, and UTF-8 text (mapped to
// code page 437). A lone ESC is ambiguous until the next byte: next() keeps it
// back, and flushEscape() (called when no byte followed in time) makes it Esc.
// Bytes come from any source, so the decoder is tested with literal strings.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/term/backend.h"

namespace virivu::runtime {

class KeyDecoder {
 public:
  void feed(std::string_view bytes) { buf_.append(bytes.data(), bytes.size()); }
  // The next complete event; nothing when the bytes so far are not one yet.
  std::optional<InputEvent> next();
  // True when a lone ESC (or an unfinished sequence) waits for more bytes.
  bool pending() const { return !buf_.empty(); }
  // Gives up waiting: a lone ESC becomes Esc, an unfinished sequence is dropped.
  std::optional<InputEvent> flushEscape();

 private:
  std::string buf_;
  int mouseButtons_ = 0;
};

}  // namespace virivu::runtime
