// The browser station's messages: what a station sends its page and the page sends
// back. Every message is one binary WebSocket message and, between the server and the
// station's process, one record of a SOCK_SEQPACKET socket pair; the server passes
// them through unchanged. Numbers are little-endian.
//
// Station to page:
//   01 FRAME  rows, cursor row, cursor column, cursor shape (0 hidden, 1 underline,
//             2 block), flags (bit 0: the whole screen follows; the page blanks it
//             first), then runs to the end of the message: start cell (u16, row * 80
//             + column), count (u16), count x (character, attribute). A frame whose
//             rows differ from the page's last one always has the whole-screen flag.
//   02 TONE   pitch in hertz (u16), length in milliseconds (u16); the page plays it
//             after the tones before it.
//   03 BELL   (no body) the bell.
//   04 FONT   block (u8) and 91 x 14 bytes: codes 32 to 122 drawn with these shapes;
//             block 0 without shapes: the page's own code page 437 font again.
// Page to station (5 bytes each; anything else ends the connection):
//   11 KEY    the desk's key code (i32).
//   12 MOUSE  row, column, buttons held (bit 0 left, 1 right, 2 middle), flags (bit 0
//             a button went down, bit 1 the pointer moved to another cell).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/term/backend.h"

namespace virivu::runtime::web {

inline constexpr std::uint8_t kFrame = 0x01;
inline constexpr std::uint8_t kTone = 0x02;
inline constexpr std::uint8_t kBell = 0x03;
inline constexpr std::uint8_t kFont = 0x04;
inline constexpr std::uint8_t kKey = 0x11;
inline constexpr std::uint8_t kMouse = 0x12;

inline constexpr std::size_t kFontShapes = 91 * 14;
inline constexpr std::size_t kInputSize = 5;

// Decodes a message from the page; nothing when it is not a well-formed key or mouse
// event (a key code outside the desk's range, a cell off the 80 x 50 screen, unknown
// bits).
std::optional<InputEvent> decodeInput(std::string_view msg);

std::string encodeKey(int code);
std::string encodeMouse(const MouseEvent& m);

// The FRAME message that turns `shown` into `next` (the whole screen when `shown` is
// empty or has another size); empty when nothing differs. Runs of changed cells are
// joined across gaps of up to two unchanged cells, which cost no more than a new run.
std::string encodeFrame(const ScreenFrame* shown, const ScreenFrame& next);

// Applies a FRAME message to a grid (the bench and tests read frames with it); false
// when the message is malformed. `changed` counts the cells the message carries.
bool applyFrame(std::string_view msg, ScreenFrame& grid, int* changed = nullptr);

std::string encodeTone(double hz, double ticks);
std::string encodeFont(int block, const std::uint8_t* shapes);

}  // namespace virivu::runtime::web
