// Key codes: the numbers the desk's key-reading functions return.
//
// Printable characters are their code page 437 byte; control keys, cursor keys and
// function keys use the classic PC keyboard numbering (Up 5, F1 28, F2 -1, Alt-letter
// 256 + the letter's keyboard scan code). Every backend decodes into these codes,
// widgets and the application compare against the constants here, and the key
// injection of the mouse layer translates them to keystroke words with keystrokeWord().
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace virivu::runtime::key {

// Cursor and editing keys. Several share a number with a Ctrl-letter, as on the PC.
constexpr int kHome = 1;
constexpr int kCtrlRight = 2;
constexpr int kPgDn = 3;
constexpr int kRight = 4;
constexpr int kUp = 5;
constexpr int kEnd = 6;
constexpr int kDel = 7;
constexpr int kBackspace = 8;
constexpr int kTab = 9;
constexpr int kCtrlEnter = 10;
constexpr int kEnter = 13;
constexpr int kPgUp = 18;
constexpr int kLeft = 19;
constexpr int kIns = 22;
constexpr int kCtrlEnd = 23;
constexpr int kDown = 24;
constexpr int kCtrlLeft = 26;
constexpr int kEsc = 27;
constexpr int kCtrlHome = 29;
constexpr int kCtrlPgDn = 30;
constexpr int kCtrlPgUp = 31;
constexpr int kCtrlBackspace = 127;
constexpr int kShiftTab = 271;

// Ctrl-letters are 1 to 26 (Ctrl-A 1 ... Ctrl-Z 26).
constexpr int ctrl(char letter) { return (letter | 0x20) - 'a' + 1; }
constexpr int kCtrlN = 14;
constexpr int kCtrlT = 20;
constexpr int kCtrlU = 21;
constexpr int kCtrlW = 23;
constexpr int kCtrlY = 25;

// Function keys.
constexpr int kF1 = 28;
// F1 to F12 (n = 1..12), plain and with Shift, Ctrl or Alt.
constexpr int f(int n) { return n == 1 ? 28 : n <= 10 ? 1 - n : -40 - (n - 11); }
constexpr int shiftF(int n) { return n <= 10 ? -9 - n : -42 - (n - 11); }
constexpr int ctrlF(int n) { return n <= 10 ? -19 - n : -44 - (n - 11); }
constexpr int altF(int n) { return n <= 10 ? -29 - n : -46 - (n - 11); }
constexpr int kF2 = -1;
constexpr int kF3 = -2;
constexpr int kF4 = -3;
constexpr int kF5 = -4;
constexpr int kF6 = -5;
constexpr int kF7 = -6;
constexpr int kF8 = -7;
constexpr int kF9 = -8;
constexpr int kF10 = -9;
constexpr int kF11 = -40;
constexpr int kF12 = -41;

// The number of a plain function key: 1 to 12 for F1 to F12, 0 for any other code.
constexpr int fNumber(int k) {
  if (k == kF1) return 1;
  if (k <= kF2 && k >= kF10) return 1 - k;
  if (k == kF11) return 11;
  if (k == kF12) return 12;
  return 0;
}
// True when k is one of the plain function keys `from` to `to` (F5 to F9 is
// fKeyIn(k, 5, 9)): the codes of F2-F10 run downwards, so a range written as two
// comparisons of codes reads backwards; this reads as the keys are named.
constexpr bool fKeyIn(int k, int from, int to) {
  int n = fNumber(k);
  return n != 0 && n >= from && n <= to;
}

// Alt keys are 256 + the PC keyboard scan code of the key.
constexpr int kAltBase = 256;
// Scan code of a letter or digit, 0 when it has none.
int scanCode(char c);
// Alt + a letter or digit (Alt-N 305, Alt-F 289, Alt-Q 272); 0 when the key has none.
int alt(char c);
// The Alt-letters the desk binds, by name (256 + the letter's scan code).
constexpr int kAltB = 304;
constexpr int kAltE = 274;
constexpr int kAltF = 289;
constexpr int kAltH = 291;
constexpr int kAltM = 306;
constexpr int kAltN = 305;
constexpr int kAltO = 280;
constexpr int kAltQ = 272;
constexpr int kAltR = 275;
constexpr int kAltZ = 300;
constexpr int kAltMinus = 386;
constexpr int kAltEquals = 387;

// The keystroke word (character in the low byte, scan code in the high byte) that
// stands for a key code in a PC keyboard queue: a key of the translation table gives
// 100h + its scan code, anything else the code itself. 286 (Alt-A) gives 11Eh.
int keystrokeWord(int code);
// The reverse: the key code that a keystroke word stands for.
int codeOfKeystroke(int word);

// A short name for the key code viewer and for messages: "F1", "Alt-N", "Ctrl-PgUp",
// "'a'". Codes that are several keys at once (5 is Up and Ctrl-E) name the cursor key.
std::string name(int code);

}  // namespace virivu::runtime::key
