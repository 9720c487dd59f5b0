/*
 * Checks the key decoder by feeding it literal byte strings and comparing the events that come
 * out. Whole sequences go through decode(), which drains next() and then flushes once, as a reader
 * does when no more bytes follow. The tests on split input and on the mouse use a decoder
 * directly, because they depend on what it keeps between calls: unfinished bytes and the buttons
 * held down.
 */
#include "runtime/term/key_decoder.h"

#include <gtest/gtest.h>

#include "runtime/keys/key_codes.h"

namespace virivu::runtime {
namespace {

std::vector<int> decode(std::string_view bytes) {
  KeyDecoder d;
  d.feed(bytes);
  // Mouse events are recorded as 9999, so one that turns up among expected keys makes the
  // comparison fail.
  std::vector<int> out;
  while (auto e = d.next()) out.push_back(e->kind == InputEvent::Kind::Key ? e->key : 9999);
  // One flush is enough for a lone ESC at the end; an unfinished longer sequence is dropped and
  // adds nothing to the list.
  if (auto e = d.flushEscape()) out.push_back(e->key);
  return out;
}

// Each entry must give exactly one key, so bytes left over from a sequence fail the case too. In
// "21;3~" the number 21 less 11 gives F10, and the modifier 3 less 1 gives the Alt bit, hence
// Alt-F10. The literal for Alt-f is split in two because f is a hex digit and would otherwise be
// read as part of the \x escape.
TEST(KeyDecoder, SequencesOfXtermTmuxAndTheConsole) {
  struct Case {
    const char* bytes;
    int key;
  } cases[] = {
      // xterm, tmux
      {"\x1bOP", key::kF1},
      {"\x1bOQ", key::kF2},
      {"\x1bOS", key::kF4},
      {"\x1b[15~", key::f(5)},
      {"\x1b[21~", key::kF10},
      {"\x1b[23~", key::kF11},
      {"\x1b[24~", key::kF12},
      {"\x1b[1;2P", key::shiftF(1)},
      {"\x1b[1;5Q", key::ctrlF(2)},
      {"\x1b[1;3R", key::altF(3)},
      {"\x1b[15;2~", key::shiftF(5)},
      {"\x1b[17;5~", key::ctrlF(6)},
      {"\x1b[21;3~", key::altF(10)},
      {"\x1b[23;2~", key::shiftF(11)},
      {"\x1b[24;5~", key::ctrlF(12)},
      {"\x1b[24;3~", key::altF(12)},
      {"\x1bO2P", key::shiftF(1)},
      {"\x1b[A", key::kUp},
      {"\x1bOB", key::kDown},
      {"\x1b[C", key::kRight},
      {"\x1b[D", key::kLeft},
      {"\x1b[H", key::kHome},
      {"\x1b[F", key::kEnd},
      {"\x1b[1~", key::kHome},
      {"\x1b[4~", key::kEnd},
      {"\x1b[5~", key::kPgUp},
      {"\x1b[6~", key::kPgDn},
      {"\x1b[2~", key::kIns},
      {"\x1b[3~", key::kDel},
      {"\x1b[1;5H", key::kCtrlHome},
      {"\x1b[1;5F", key::kCtrlEnd},
      {"\x1b[5;5~", key::kCtrlPgUp},
      {"\x1b[6;5~", key::kCtrlPgDn},
      {"\x1b[1;5D", key::kCtrlLeft},
      {"\x1b[1;5C", key::kCtrlRight},
      {"\x1b[Z", key::kShiftTab},
      // the Linux console
      {"\x1b[[A", key::kF1},
      {"\x1b[[E", key::f(5)},
      {"\x1b[25~", key::shiftF(1)},
      {"\x1b[34~", key::shiftF(8)},
      {"\x1b[7~", key::kHome},
      {"\x1b[8~", key::kEnd},
      // Alt, Ctrl and plain keys
      {"\x1bn", 305},
      {"\x1b"
       "f",
       289},
      {"\x1bQ", 272},
      {"\x1b=", key::kAltEquals},
      {"\x0e", key::kCtrlN},
      {"\x15", key::kCtrlU},
      {"\r", key::kEnter},
      {"\x7f", key::kBackspace},
      {"\t", key::kTab},
      {"a", 'a'},
      {"\xc3\xa9", 0x82},
      {"\x1b", key::kEsc},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), std::vector<int>{c.key}) << key::name(c.key);
}

TEST(KeyDecoder, SplitsAndAmbiguities) {
  // Bytes may arrive in pieces.
  KeyDecoder d;
  d.feed("\x1b[1");
  // The digits run to the end of the buffer with no final byte, so next() returns nothing and
  // keeps the bytes for the next feed().
  EXPECT_FALSE(d.next());
  EXPECT_TRUE(d.pending());
  d.feed(";5D");
  EXPECT_EQ(d.next()->key, key::kCtrlLeft);
  // Two Esc presses, and Esc followed by a key with no Alt code.
  EXPECT_EQ(decode("\x1b\x1b"), (std::vector<int>{key::kEsc, key::kEsc}));
  // With a CSI after the second ESC, the first ESC is dropped and the arrow comes out without Alt.
  EXPECT_EQ(decode("\x1b\x1b[A"), (std::vector<int>{key::kUp}));
  EXPECT_EQ(decode("\x1b!"), (std::vector<int>{key::kEsc, '!'}));
  EXPECT_EQ(decode("ab\x1b[B\r"), (std::vector<int>{'a', 'b', key::kDown, key::kEnter}));
  // An unknown sequence gives a 0 key, nothing worse.
  EXPECT_EQ(decode("\x1b[99~"), (std::vector<int>{0}));
  // A parameter too long for any key is unknown: it neither overflows nor wraps round
  // to a real key (2^32 + 15 is not F5, 2^32 + 1 with Ctrl is not Ctrl-Home).
  EXPECT_EQ(decode("\x1b[99999999999~"), (std::vector<int>{0}));
  // The value passes the cap of 100000 at its sixth digit (429496), which marks the whole sequence
  // as unknown before the int can overflow.
  EXPECT_EQ(decode("\x1b[4294967311~"), (std::vector<int>{0}));
  EXPECT_EQ(decode("\x1b[4294967297;5H"), (std::vector<int>{0}));
  // The rejected sequence is removed up to and including its final byte, so the x after it still
  // decodes as a key of its own.
  EXPECT_EQ(decode("\x1b[15;4294967298~x"), (std::vector<int>{0, 'x'}));
}

TEST(KeyDecoder, MouseReports) {
  KeyDecoder d;
  // In order: left press at column 11, row 6; a move with the button held (32 is the motion bit);
  // the release, marked by a small m; and an X10 press. Reports count from 1 and events from 0,
  // hence column 10 and row 5 below.
  d.feed("\x1b[<0;11;6M\x1b[<32;12;6M\x1b[<0;12;6m\x1b[M \"#");
  auto press = d.next();
  ASSERT_TRUE(press && press->kind == InputEvent::Kind::Mouse);
  EXPECT_EQ(press->mouse.col, 10);
  EXPECT_EQ(press->mouse.row, 5);
  EXPECT_TRUE(press->mouse.pressed);
  EXPECT_EQ(press->mouse.buttons, 1);
  auto drag = d.next();
  EXPECT_TRUE(drag->mouse.moved);
  EXPECT_FALSE(drag->mouse.pressed);
  auto release = d.next();
  EXPECT_EQ(release->mouse.buttons, 0);
  auto x10 = d.next();
  ASSERT_TRUE(x10 && x10->kind == InputEvent::Kind::Mouse);
  // X10 adds 32 to each value and counts from 1: the quote is byte 34, less 33 gives column 1, and
  // # is 35, giving row 2.
  EXPECT_EQ(x10->mouse.col, 1);
  EXPECT_EQ(x10->mouse.row, 2);
  EXPECT_TRUE(x10->mouse.pressed);
}

}  // namespace
}  // namespace virivu::runtime
