/*
 * Translates between key codes, keystroke words, scan codes and readable key names. A table built
 * at compile time pairs function, cursor and editing keys with their scan codes, and
 * keystrokeWord() and codeOfKeystroke() search it in opposite directions. Letters and digits go
 * through scanCode(), which alt() builds on, and name() recognises Alt keys by comparing against
 * alt(). No function changes any state, so calls can come in any order.
 */
#include "runtime/keys/key_codes.h"

#include <array>
#include <utility>

namespace virivu::runtime::key {

namespace {

constexpr const char* kRow1 = "qwertyuiop";  // scan codes 10h..19h
constexpr const char* kRow2 = "asdfghjkl";   // 1Eh..26h
constexpr const char* kRow3 = "zxcvbnm";     // 2Ch..32h

// The key translation table: key code and the scan code of its keystroke word.
struct Pair {
  int code;
  int scan;
};

// The size must equal the number of entries written, 48 function keys and 17 others. One entry too
// many fails to compile; one too few leaves a {0, 0} pair, and keystrokeWord(0) would then give
// 100h.
constexpr std::array<Pair, 65> makeTable() {
  std::array<Pair, 65> t{};
  int i = 0;
  t[i++] = {kF1, 0x3B};
  // F2 to F10, where n = 8 gives code -9 with scan code 44h. F1 is written apart because its code,
  // 28, lies outside this downward run.
  for (int n = 0; n < 9; ++n) t[i++] = {-1 - n, 0x3C + n};
  for (int n = 0; n < 10; ++n) t[i++] = {-10 - n, 0x54 + n};
  for (int n = 0; n < 10; ++n) t[i++] = {-20 - n, 0x5E + n};
  for (int n = 0; n < 10; ++n) t[i++] = {-30 - n, 0x68 + n};
  // F11 and F12 in pairs: plain, Shift, Ctrl, Alt. The last, n = 7, is Alt-F12: code -47, scan
  // code 8Ch.
  for (int n = 0; n < 8; ++n) t[i++] = {-40 - n, 0x85 + n};
  t[i++] = {kHome, 0x47};
  t[i++] = {kUp, 0x48};
  t[i++] = {kPgUp, 0x49};
  t[i++] = {kLeft, 0x4B};
  t[i++] = {kRight, 0x4D};
  t[i++] = {kEnd, 0x4F};
  t[i++] = {kDown, 0x50};
  t[i++] = {kPgDn, 0x51};
  t[i++] = {kIns, 0x52};
  t[i++] = {kDel, 0x53};
  t[i++] = {kCtrlLeft, 0x73};
  t[i++] = {kCtrlRight, 0x74};
  t[i++] = {kAltEquals, 0x83};
  t[i++] = {kCtrlEnd, 0x75};
  t[i++] = {kCtrlPgDn, 0x76};
  t[i++] = {kCtrlHome, 0x77};
  t[i++] = {kCtrlPgUp, 0x84};
  return t;
}

constexpr auto kTable = makeTable();

int indexIn(const char* row, char c) {
  for (int i = 0; row[i]; ++i)
    if (row[i] == c) return i;
  return -1;
}

}  // namespace

int scanCode(char c) {
  // Setting bit 20h folds capitals to lower case; digits already have that bit and stay as they
  // are.
  c = static_cast<char>(c | 0x20);
  if (int i = indexIn(kRow1, c); i >= 0) return 0x10 + i;
  if (int i = indexIn(kRow2, c); i >= 0) return 0x1E + i;
  if (int i = indexIn(kRow3, c); i >= 0) return 0x2C + i;
  if (c >= '1' && c <= '9') return 0x02 + (c - '1');
  if (c == '0') return 0x0B;
  return 0;
}

int alt(char c) {
  // Alt with a digit has scan codes of its own (78h..81h), as on the PC.
  if (c >= '1' && c <= '9') return kAltBase + 0x78 + (c - '1');
  if (c == '0') return kAltBase + 0x81;
  if (c == '-') return kAltMinus;
  if (c == '=') return kAltEquals;
  // For 'n', index 5 in its row gives 2Ch + 5 = 31h, so the result is 256 + 49 = 305.
  int s = scanCode(c);
  return s ? kAltBase + s : 0;
}

int keystrokeWord(int code) {
  for (const Pair& p : kTable)
    if (p.code == code) return 0x100 + p.scan;
  // Alt-letter codes already are 100h + scan code, so they need no table entry.
  return code;
}

int codeOfKeystroke(int word) {
  if (word >= 0x100) {
    for (const Pair& p : kTable)
      if (0x100 + p.scan == word) return p.code;
  }
  return word;
}

std::string name(int code) {
  static const std::pair<int, const char*> kNamed[] = {
      {kHome, "Home"},
      {kCtrlRight, "Ctrl-Right"},
      {kPgDn, "PgDn"},
      {kRight, "Right"},
      {kUp, "Up"},
      {kEnd, "End"},
      {kDel, "Del"},
      {kBackspace, "Backspace"},
      {kTab, "Tab"},
      {kCtrlEnter, "Ctrl-Enter"},
      {kEnter, "Enter"},
      {kPgUp, "PgUp"},
      {kLeft, "Left"},
      {kIns, "Ins"},
      {kCtrlEnd, "Ctrl-End"},
      {kDown, "Down"},
      {kCtrlLeft, "Ctrl-Left"},
      {kEsc, "Esc"},
      {kCtrlHome, "Ctrl-Home"},
      {kCtrlPgDn, "Ctrl-PgDn"},
      {kCtrlPgUp, "Ctrl-PgUp"},
      {kCtrlBackspace, "Ctrl-Backspace"},
      {kShiftTab, "Shift-Tab"},
      {kF1, "F1"},
      {kAltMinus, "Alt-Minus"},
      {kAltEquals, "Alt-Equals"},
  };
  // Searched before the Ctrl-letter test so that the shared number 5 gives "Up"; 14 is not in the
  // list and goes on to become "Ctrl-N".
  for (const auto& [c, n] : kNamed)
    if (c == code) return n;
  if (code >= 1 && code <= 26) return std::string("Ctrl-") + static_cast<char>('A' + code - 1);
  for (int n = 1; n <= 12; ++n) {
    if (code == f(n)) return "F" + std::to_string(n);
    if (code == shiftF(n)) return "Shift-F" + std::to_string(n);
    if (code == ctrlF(n)) return "Ctrl-F" + std::to_string(n);
    if (code == altF(n)) return "Alt-F" + std::to_string(n);
  }
  for (const char* c = "abcdefghijklmnopqrstuvwxyz0123456789"; *c; ++c)
    if (code == alt(*c)) return std::string("Alt-") + static_cast<char>(*c >= 'a' ? *c - 32 : *c);
  if (code >= 32 && code < 256) return std::string("'") + static_cast<char>(code) + "'";
  return "key " + std::to_string(code);
}

}  // namespace virivu::runtime::key
