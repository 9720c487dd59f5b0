/*
 * Runs the menu as one blocking loop: draw every prompt, wait for a key, then move the highlight,
 * run a hot key's procedure, or return. `cur` holds the highlight while the loop runs. `choice` is
 * written on each way out and before a hot key's procedure, so the caller and the procedure see
 * the same number.
 */
#include "runtime/ui/menu.h"

#include <cctype>

#include "runtime/keys/key_codes.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"

namespace virivu::runtime {

namespace {

void showMessage(Session& s, const std::string& msg) {
  Settings& set = s.set();
  Screen& sc = s.screen();
  int row = set.messageRow;
  if (row <= 0 || row > sc.maxRow()) return;
  // Cleared even for an empty message, so the text of the prompt just left does not stay behind.
  sc.clear(row, 0, row, sc.maxCol());
  if (msg.empty()) return;
  // On 80 columns a 20-character message starts at column 30; one wider than the screen starts at
  // 0.
  int col = set.messageCenter ? std::max(0, (sc.cols() - static_cast<int>(msg.size())) / 2) : 0;
  sc.put(row, col, msg, sc.attr());
}

// Skips leading blanks, so "  Quit" answers to Q. A blank prompt gives 0, which matches no typed
// character.
int firstChar(const std::string& t) {
  for (char c : t)
    if (c != ' ') return std::toupper(static_cast<unsigned char>(c));
  return 0;
}

}  // namespace

int lightBarMenu(Session& s, const std::vector<MenuPrompt>& prompts, int& choice,
                 const HotKeyCall& call) {
  if (prompts.empty()) return choice = 0;
  Screen& sc = s.screen();
  Keyboard& kb = s.keyboard();
  const int n = static_cast<int>(prompts.size());
  auto valid = [&](int c) { return c >= 1 && c <= n ? c : 1; };
  int cur = valid(choice);
  auto draw = [&] {
    for (int i = 0; i < n; ++i) {
      const MenuPrompt& p = prompts[i];
      sc.put(p.row, p.col, p.text, sc.attr(i + 1 == cur ? kEnhanced : kStandard));
    }
    showMessage(s, prompts[cur - 1].message);
    sc.setCursor(prompts[cur - 1].row, prompts[cur - 1].col);
  };
  draw();
  for (;;) {
    int k = kb.wait();
    if (kb.hotKey(k)) {
      choice = cur;
      kb.callHotKey(s, k, call);
      cur = valid(choice);
      draw();
      continue;
    }
    int next = cur;
    switch (k) {
      case key::kUp:
      case key::kLeft: next = cur > 1 ? cur - 1 : (s.set().wrap ? n : 1); break;
      case key::kDown:
      case key::kRight: next = cur < n ? cur + 1 : (s.set().wrap ? 1 : n); break;
      case key::kHome: next = 1; break;
      case key::kEnd: next = n; break;
      case key::kEnter:
      case key::kPgUp:
      case key::kPgDn: return choice = cur;
      case key::kEsc: return choice = 0;
      default:
        // Codes from 256 up are not characters and lie outside what toupper accepts. When two
        // prompts share a letter, the earlier one wins.
        if (k > 32 && k < 256) {
          int up = std::toupper(k);
          for (int i = 0; i < n; ++i)
            if (firstChar(prompts[i].text) == up) {
              cur = i + 1;
              draw();
              return choice = cur;
            }
        }
        break;
    }
    if (next != cur) {
      cur = next;
      draw();
    }
  }
}

}  // namespace virivu::runtime
