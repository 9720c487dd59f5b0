#include "runtime/term/key_decoder.h"

#include <cctype>
#include <vector>

#include "runtime/keys/key_codes.h"
#include "runtime/screen/cp437.h"

namespace virivu::runtime {

namespace {
constexpr int kParamCap = 100000;  // beyond every parameter a key or mouse report uses
}  // namespace

namespace {

enum Mod { kNone = 0, kShift = 1, kAlt = 2, kCtrl = 4 };

// The xterm modifier parameter is 1 + (shift 1, alt 2, ctrl 4, meta 8).
int modsOf(int param) { return param > 1 ? (param - 1) & 7 : 0; }

int fkey(int n, int mods) {
  if (mods & kAlt) return key::altF(n);
  if (mods & kCtrl) return key::ctrlF(n);
  if (mods & kShift) return key::shiftF(n);
  return key::f(n);
}

int cursorKey(char final, int mods) {
  bool ctrl = mods & kCtrl;
  switch (final) {
    case 'A': return key::kUp;
    case 'B': return key::kDown;
    case 'C': return ctrl ? key::kCtrlRight : key::kRight;
    case 'D': return ctrl ? key::kCtrlLeft : key::kLeft;
    case 'H': return ctrl ? key::kCtrlHome : key::kHome;
    case 'F': return ctrl ? key::kCtrlEnd : key::kEnd;
    case 'P': return fkey(1, mods);
    case 'Q': return fkey(2, mods);
    case 'R': return fkey(3, mods);
    case 'S': return fkey(4, mods);
    case 'Z': return key::kShiftTab;
    default: return 0;
  }
}

// ESC [ n ~ keys.
int tildeKey(int n, int mods) {
  bool ctrl = mods & kCtrl;
  switch (n) {
    case 1:
    case 7: return ctrl ? key::kCtrlHome : key::kHome;
    case 2: return key::kIns;
    case 3: return key::kDel;
    case 4:
    case 8: return ctrl ? key::kCtrlEnd : key::kEnd;
    case 5: return ctrl ? key::kCtrlPgUp : key::kPgUp;
    case 6: return ctrl ? key::kCtrlPgDn : key::kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return fkey(n - 10, mods);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return fkey(n - 11, mods);
    case 23:
    case 24: return fkey(n - 12, mods);
    // The Linux console's Shift-F1 to Shift-F8 (F13 to F20 elsewhere).
    case 25: return key::shiftF(1);
    case 26: return key::shiftF(2);
    case 28: return key::shiftF(3);
    case 29: return key::shiftF(4);
    case 31: return key::shiftF(5);
    case 32: return key::shiftF(6);
    case 33: return key::shiftF(7);
    case 34: return key::shiftF(8);
    default: return 0;
  }
}

InputEvent keyEvent(int k) {
  InputEvent e;
  e.key = k;
  return e;
}

// A plain byte (no ESC before it).
int plainKey(unsigned char b) {
  if (b == 0x7F || b == 0x08) return key::kBackspace;
  if (b == 0x0D) return key::kEnter;
  if (b == 0x0A) return key::kCtrlEnter;
  return b;
}

int utf8Length(unsigned char b) {
  if (b < 0x80) return 1;
  if ((b >> 5) == 6) return 2;
  if ((b >> 4) == 14) return 3;
  if ((b >> 3) == 30) return 4;
  return 1;  // a stray byte stands for itself
}

}  // namespace

std::optional<InputEvent> KeyDecoder::flushEscape() {
  if (buf_.empty()) return std::nullopt;
  if (buf_ == "\x1b") {
    buf_.clear();
    return keyEvent(key::kEsc);
  }
  if (buf_.size() >= 2 && buf_[0] == '\x1b' && buf_[1] == '\x1b') {
    buf_.erase(0, 1);
    return keyEvent(key::kEsc);
  }
  buf_.clear();
  return std::nullopt;
}

std::optional<InputEvent> KeyDecoder::next() {
  if (buf_.empty()) return std::nullopt;
  auto take = [&](std::size_t n, InputEvent e) -> std::optional<InputEvent> {
    buf_.erase(0, n);
    return e;
  };
  auto b0 = static_cast<unsigned char>(buf_[0]);
  if (b0 != 0x1B) {
    int len = utf8Length(b0);
    if (len == 1) return take(1, keyEvent(plainKey(b0)));
    if (static_cast<int>(buf_.size()) < len) return std::nullopt;
    std::string c = utf8ToCp437(buf_.substr(0, len));
    return take(len, keyEvent(static_cast<unsigned char>(c[0])));
  }
  if (buf_.size() < 2) return std::nullopt;  // a lone ESC: wait for more or flushEscape()
  char b1 = buf_[1];
  if (b1 == '[' || b1 == 'O') {
    if (buf_.size() < 3) return std::nullopt;
    // Linux console F1 to F5: ESC [ [ A..E.
    if (b1 == '[' && buf_[2] == '[') {
      if (buf_.size() < 4) return std::nullopt;
      char c = buf_[3];
      if (c >= 'A' && c <= 'E') return take(4, keyEvent(key::f(c - 'A' + 1)));
      return take(4, keyEvent(0));
    }
    // X10 mouse: ESC [ M b x y.
    if (b1 == '[' && buf_[2] == 'M') {
      if (buf_.size() < 6) return std::nullopt;
      InputEvent e;
      e.kind = InputEvent::Kind::Mouse;
      int b = static_cast<unsigned char>(buf_[3]) - 32;
      e.mouse.col = static_cast<unsigned char>(buf_[4]) - 33;
      e.mouse.row = static_cast<unsigned char>(buf_[5]) - 33;
      int button = b & 3;
      e.mouse.moved = (b & 32) != 0;
      if (button == 3) mouseButtons_ = 0;
      else if (!e.mouse.moved) {
        mouseButtons_ |= button == 0 ? 1 : button == 2 ? 2 : 4;
        e.mouse.pressed = true;
      }
      e.mouse.buttons = mouseButtons_;
      return take(6, e);
    }
    // Parameters, then the final byte.
    std::size_t i = 2;
    bool sgrMouse = b1 == '[' && buf_[2] == '<';
    if (sgrMouse) ++i;
    std::vector<int> params(1, 0);
    bool any = false, tooLong = false;
    for (; i < buf_.size(); ++i) {
      char c = buf_[i];
      if (std::isdigit(static_cast<unsigned char>(c))) {
        // Capped: no key has a longer parameter, and a long one must not overflow
        // or wrap round to a real key.
        int& p = params.back();
        p = p >= kParamCap ? kParamCap : p * 10 + (c - '0');
        tooLong = tooLong || p >= kParamCap;
        any = true;
      } else if (c == ';') {
        params.push_back(0);
      } else {
        break;
      }
    }
    if (i >= buf_.size()) {
      if (buf_.size() > 32) buf_.clear();  // nonsense: drop it
      return std::nullopt;
    }
    char final = buf_[i];
    std::size_t n = i + 1;
    if (tooLong) return take(n, keyEvent(0));  // no key or report has such a parameter
    if (sgrMouse) {
      InputEvent e;
      e.kind = InputEvent::Kind::Mouse;
      int b = params.size() > 0 ? params[0] : 0;
      e.mouse.col = (params.size() > 1 ? params[1] : 1) - 1;
      e.mouse.row = (params.size() > 2 ? params[2] : 1) - 1;
      e.mouse.moved = (b & 32) != 0;
      int bit = (b & 3) == 0 ? 1 : (b & 3) == 2 ? 2 : (b & 3) == 1 ? 4 : 0;
      if (b & 64) bit = 0;  // wheel
      if (final == 'M' && !e.mouse.moved && bit) {
        mouseButtons_ |= bit;
        e.mouse.pressed = true;
      } else if (final == 'm') {
        mouseButtons_ &= ~bit;
      }
      e.mouse.buttons = mouseButtons_;
      return take(n, e);
    }
    int mods = 0;
    if (final == '~') {
      mods = params.size() > 1 ? modsOf(params[1]) : 0;
      return take(n, keyEvent(tildeKey(params[0], mods)));
    }
    if (params.size() > 1) mods = modsOf(params[1]);
    else if (any && b1 == 'O') mods = modsOf(params[0]);  // ESC O 5 P
    return take(n, keyEvent(cursorKey(final, mods)));
  }
  if (b1 == '\x1b') {
    // ESC ESC [ ... is Alt with a cursor key on some terminals; otherwise Esc first.
    if (buf_.size() >= 3 && (buf_[2] == '[' || buf_[2] == 'O')) {
      buf_.erase(0, 1);
      return next();
    }
    return take(1, keyEvent(key::kEsc));
  }
  // ESC + key: Alt.
  auto c = static_cast<unsigned char>(b1);
  int a = c < 128 ? key::alt(static_cast<char>(c)) : 0;
  if (a) return take(2, keyEvent(a));
  // No Alt code for it: Esc, then the key by itself.
  return take(1, keyEvent(key::kEsc));
}

}  // namespace virivu::runtime
