/*
 * Moves a highlight through a scrolling list and returns the number of the item chosen. Each round
 * of the loop draws, offers the user function an idle call when no key waits, then waits for a
 * key. Movement methods return -1 when they dealt with the key, or a mode to report to the user
 * function. They share cur_ and topItem_, both 1-based, which leaves 0 free to mean "no item".
 */
#include "runtime/ui/pick_list.h"

#include <algorithm>
#include <cctype>

#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"

namespace virivu::runtime {

namespace {

class Picker {
 public:
  Picker(Session& s, PickList& l) : s_(s), l_(l), sc_(s.screen()), kb_(s.keyboard()) {
    n_ = static_cast<int>(l.items.size());
    height_ = std::max(1, l.bottom - l.top + 1);
  }

  int run() {
    if (n_ == 0) return 0;
    cur_ = std::clamp(l_.initial, 1, n_);
    // Puts the first item on its requested row without scrolling past the end: item 18 of 20 on
    // row 0 of a 5-row window gives top 16, not 18.
    topItem_ = std::clamp(cur_ - l_.initialRow, 1, std::max(1, n_ - height_ + 1));
    if (!selectable(cur_)) {
      int c = nextSelectable(cur_, 1);
      if (!c) c = nextSelectable(cur_, -1);
      if (c) cur_ = c;
    }
    for (;;) {
      draw();
      if (!anySelectable()) {
        if (!l_.userFunc) return 0;
        int a = call(kPickNoItem);
        if (a == kPickAbort) return 0;
        // Asked again because the user function may just have made an item selectable; the round
        // then goes on as usual.
        if (!anySelectable()) {
          // Nothing to choose: a key still goes to the user function.
          int k = kb_.wait();
          if (hot(k)) continue;
          a = call(kPickKey);
          if (a == kPickAbort) return 0;
          continue;
        }
      }
      if (l_.userFunc && kb_.peek() == 0) {
        int r = answer(call(kPickIdle));
        if (r >= 0) return r;
        draw();
      }
      int k = kb_.wait();
      if (hot(k)) continue;
      // Stays -1 for the jump keys, so they are not reported even when the highlight does not
      // move.
      int mode = -1;
      switch (k) {
        case key::kUp: mode = move(-1); break;
        case key::kDown: mode = move(1); break;
        case key::kPgUp: mode = page(-1); break;
        case key::kPgDn: mode = page(1); break;
        case key::kHome:
        case key::kCtrlPgUp: jump(1, 1); break;
        case key::kEnd:
        case key::kCtrlPgDn: jump(n_, -1); break;
        case key::kCtrlHome: jump(topItem_, 1); break;
        case key::kCtrlEnd: jump(std::min(n_, topItem_ + height_ - 1), -1); break;
        default: mode = kPickKey; break;
      }
      if (mode < 0) continue;
      if (!l_.userFunc) {
        if (mode != kPickKey) continue;
        if (k == key::kEnter) return selectable(cur_) ? cur_ : 0;
        if (k == key::kEsc || k == key::kLeft || k == key::kRight) return 0;
        gotoLetter(k);
        continue;
      }
      int r = answer(call(mode));
      if (r >= 0) return r;
    }
  }

 private:
  bool selectable(int item) const {
    // Items beyond the end of a shorter vector also count as selectable.
    if (!l_.selectable || l_.selectable->empty()) return true;
    auto i = static_cast<std::size_t>(item - 1);
    return i < l_.selectable->size() ? (*l_.selectable)[i] : true;
  }
  bool anySelectable() const {
    for (int i = 1; i <= n_; ++i)
      if (selectable(i)) return true;
    return false;
  }
  // Starts beyond `from` and does not wrap; 0 means the list ended first.
  int nextSelectable(int from, int dir) const {
    for (int i = from + dir; i >= 1 && i <= n_; i += dir)
      if (selectable(i)) return i;
    return 0;
  }
  int call(int mode) {
    int row = cur_ - topItem_;
    int a = l_.userFunc(mode, cur_, row);
    return a;
  }
  // Acts on a user function's answer: the result to return, or -1 to go on.
  int answer(int a) {
    switch (a) {
      case kPickAbort: return 0;
      case kPickSelect:
        if (selectable(cur_)) return cur_;
        return -1;
      case kPickGoto: gotoLetter(kb_.lastKey()); return -1;
      default: return -1;
    }
  }
  bool hot(int k) {
    if (!kb_.hotKey(k)) return false;
    kb_.callHotKey(s_, k, HotKeyCall{"ACHOICE", 0, ""});
    return true;
  }
  int move(int dir) {
    int c = nextSelectable(cur_, dir);
    if (!c) return dir < 0 ? kPickTop : kPickBottom;
    setCurrent(c);
    return -1;
  }
  // With 35 items, height 10, highlight 12 and top 8, PgDn gives highlight 22 and top 18, so the
  // highlight keeps its window row.
  int page(int dir) {
    int target = std::clamp(cur_ + dir * height_, 1, n_);
    if (target == cur_ || (dir < 0 ? !nextSelectable(cur_, -1) : !nextSelectable(cur_, 1)))
      return dir < 0 ? kPickTop : kPickBottom;
    // An unselectable target is replaced by the nearest item back towards the highlight. Only if
    // that would make no progress does the search go on past the target.
    int c = selectable(target) ? target : nextSelectable(target, -dir);
    if (!c || (dir > 0 ? c <= cur_ : c >= cur_)) c = nextSelectable(target, dir);
    if (!c) return dir < 0 ? kPickTop : kPickBottom;
    // The window moves by a page with the highlight.
    topItem_ = std::clamp(topItem_ + dir * height_, 1, std::max(1, n_ - height_ + 1));
    setCurrent(c);
    return -1;
  }
  void jump(int target, int dir) {
    int c = selectable(target) ? target : nextSelectable(target, dir);
    if (c) setCurrent(c);
  }
  void gotoLetter(int k) {
    if (k <= 0 || k > 255) return;
    int up = std::toupper(k);
    // Starts after the highlight and wraps, reaching the current item last, so repeating a letter
    // cycles through its matches. From item 4 of 5 the order is 5, 1, 2, 3, 4.
    for (int step = 1; step <= n_; ++step) {
      int i = (cur_ - 1 + step) % n_ + 1;
      const std::string& t = l_.items[i - 1];
      if (!t.empty() && std::toupper(static_cast<unsigned char>(t[0])) == up && selectable(i)) {
        setCurrent(i);
        return;
      }
    }
  }
  void setCurrent(int c) {
    cur_ = c;
    // Scrolls just far enough: with height 5 and top 3, item 9 gives top 5.
    if (cur_ < topItem_) topItem_ = cur_;
    if (cur_ >= topItem_ + height_) topItem_ = cur_ - height_ + 1;
  }
  void draw() {
    int width = l_.right - l_.left + 1;
    for (int r = 0; r < height_; ++r) {
      int item = topItem_ + r;
      std::string t = item <= n_ ? l_.items[item - 1] : std::string();
      // Padding to the window's width wipes what a longer item left on the row.
      t.resize(static_cast<std::size_t>(std::max(0, width)), ' ');
      int slot = item > n_          ? kStandard
                 : item == cur_     ? kEnhanced
                 : selectable(item) ? kStandard
                                    : kUnselected;
      sc_.put(l_.top + r, l_.left, t, sc_.attr(slot));
    }
    sc_.setCursor(l_.top + cur_ - topItem_, l_.left);
  }

  Session& s_;
  // The caller's own list, so changed selectable flags are seen at the next test. n_ is taken
  // once, so items must not shrink while run() is active.
  PickList& l_;
  Screen& sc_;
  Keyboard& kb_;
  int n_ = 0, height_ = 1, cur_ = 1, topItem_ = 1;
};

}  // namespace

int pickList(Session& s, PickList& list) { return Picker(s, list).run(); }

}  // namespace virivu::runtime
