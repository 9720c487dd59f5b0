/*
 * Takes screen state in constructors and puts it back in destructors, so stack unwinding restores
 * it as well as a plain return. Nested scopes must end in reverse order of opening, as local
 * variables do, or an older state would be overwritten by a newer one. The Session is held by
 * reference and must outlive them.
 */
#include "desk/window.h"

#include "desk/vars.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"

namespace virivu::desk {

Window::Window(runtime::Session& s, int top, int left, int bottom, int right)
    : s_(s),
      top_(top),
      left_(left),
      bottom_(bottom),
      right_(right),
      saved_(s.screen().save(top, left, bottom, right)),
      color_(s.screen().color()) {}

Window::Window(runtime::Session& s) : Window(s, 0, 0, s.screen().maxRow(), s.screen().maxCol()) {}

// No rectangle is saved here, so keep_ starts true and the destructor skips the screen restore.
Window::Window(runtime::Session& s, ColourOnly) : s_(s), color_(s.screen().color()) { keep_ = true; }

Window::~Window() {
  runtime::Screen& sc = s_.screen();
  if (!keep_ && bottom_ >= top_) sc.restore(top_, left_, bottom_, right_, saved_);
  sc.setColor(color_);
}

void Window::color(std::string_view colorVarOrSetting) { (void)useColor(s_, colorVarOrSetting); }

ColorScope::ColorScope(runtime::Session& s, std::string_view colorVarOrSetting)
    : s_(s), color_(s.screen().color()) {
  if (!colorVarOrSetting.empty()) set(colorVarOrSetting);
}

ColorScope::~ColorScope() { s_.screen().setColor(color_); }

void ColorScope::set(std::string_view colorVarOrSetting) { (void)useColor(s_, colorVarOrSetting); }

CursorScope::CursorScope(runtime::Session& s, runtime::CursorShape shape)
    : s_(s), shape_(s.screen().cursorShape()) {
  s.screen().setCursorShape(shape);
}

CursorScope::~CursorScope() { s_.screen().setCursorShape(shape_); }

}  // namespace virivu::desk
