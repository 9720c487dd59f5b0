// A window of the desk: a screen rectangle and the colour, saved when the window
// opens and put back on every way out of its scope (a return, a Break, an error).
//
// Window w(s, 9, 20, 13, 60);   // saves rows 9-13, columns 20-60 and the colour
// ...draw, change colours, read keys...
// // the rectangle and the colour come back when w goes
//
// A window that saves no rectangle (ColourOnly) keeps the colour alone. keep() leaves
// what was drawn on the screen while still giving the colour back.
#pragma once

#include <string>
#include <string_view>

#include "runtime/screen/color.h"
#include "runtime/term/backend.h"

namespace virivu::runtime {
class Session;
}

namespace virivu::desk {

class Window {
 public:
  Window(runtime::Session& s, int top, int left, int bottom, int right);
  // The whole screen.
  explicit Window(runtime::Session& s);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  struct ColourOnly {};
  Window(runtime::Session& s, ColourOnly);

  // Sets the colour from a colour variable (INVERSE2) or a setting ("W+/R"), as
  // useColor() does; the window gives the colour it found back.
  void color(std::string_view colorVarOrSetting);
  // Leaves the drawn rectangle on the screen when the window goes (the colour still
  // comes back).
  void keep() { keep_ = true; }

 private:
  runtime::Session& s_;
  int top_ = 0, left_ = 0, bottom_ = -1, right_ = -1;
  std::string saved_;
  runtime::ColorSpec color_;
  bool keep_ = false;
};

// The colour alone, given back when the scope ends: in place of a useColor() and
// a restoreColor() by hand, which a return or a Break between them would skip.
//
//   desk::ColorScope c(s, "INVERSE2");   // the colour found is given back when c goes
//   ...draw...
//   c.set("STANDARD");                   // another colour, the same one comes back
class ColorScope {
 public:
  explicit ColorScope(runtime::Session& s, std::string_view colorVarOrSetting = {});
  ~ColorScope();
  ColorScope(const ColorScope&) = delete;
  ColorScope& operator=(const ColorScope&) = delete;
  void set(std::string_view colorVarOrSetting);

 private:
  runtime::Session& s_;
  runtime::ColorSpec color_;
};

// The cursor's shape for a scope: an entry form shows its cursor, and the shape the
// screen had before (often none) comes back on every way out of the form.
//
//   desk::CursorScope cursor(s, runtime::CursorShape::Underline);
//   runtime::readModal(s, form);
class CursorScope {
 public:
  CursorScope(runtime::Session& s, runtime::CursorShape shape);
  ~CursorScope();
  CursorScope(const CursorScope&) = delete;
  CursorScope& operator=(const CursorScope&) = delete;

 private:
  runtime::Session& s_;
  runtime::CursorShape shape_;
};

}  // namespace virivu::desk
