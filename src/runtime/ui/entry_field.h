// Entry field: one value edited through a picture at a screen position.
//
// The field reads its value through a getter and writes it back through a setter
// (a memory variable, a table field, a cell of an array). While it has focus it
// edits a buffer: the value as the picture shows it. Only template positions are
// editable (9 # digits, A letters, N letters and digits, X anything, ! anything in
// upper case, L T/F/Y/N, Y Y/N); other template characters are literals. Picture
// functions: @! upper case, @R literals inserted (not part of the value), @S<n>
// a window n wide that scrolls, @K the first key typed at the start clears the
// field. A numeric field's first typed key clears it as well, and "." or "," jumps
// to the decimal position. Dates use 99/99/99 (99/99/9999 with the century setting),
// MM/DD/YY; a date that does not exist is an invalid date. A hidden field (a
// password) never shows its text.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "runtime/value/date.h"
#include "runtime/value/value.h"

namespace virivu::runtime {

class Session;
class Screen;
struct Settings;

class EntryField {
 public:
  using Getter = std::function<Value()>;
  using Setter = std::function<void(const Value&)>;

  EntryField(std::string name, int row, int col, Getter get, Setter set, std::string picture = {});
  // A field over a variable that outlives the read.
  static EntryField over(std::string name, int row, int col, Value& var, std::string picture = {});

  const std::string& name() const { return name_; }
  int row() const { return row_; }
  int col() const { return col_; }
  const std::string& picture() const { return picture_; }

  // Pre-condition (entered only when it answers true) and validation (the field
  // may be left only when it answers true; it sees value() and changed()).
  std::function<bool()> when;
  std::function<bool(EntryField&)> valid;
  // A secret (a password): drawn as blanks, focused or not; only the cursor moves.
  bool hidden = false;

  // The value of the variable, and the value the buffer stands for.
  Value value() const { return get_(); }
  Value bufferValue() const;

  // Editing state. A date's two-digit year is read in 'years' (twoDigitYears of the
  // station).
  void setFocus(const Settings& set, const YearWindow& years);
  void killFocus() { focus_ = false; }
  bool hasFocus() const { return focus_; }
  const std::string& buffer() const { return buffer_; }
  int pos() const { return pos_; }
  bool changed() const { return changed_; }
  bool typeOut() const { return typeOut_; }
  char type() const { return type_; }
  bool badDate() const;
  void assign();  // writes the buffer's value to the variable
  void undo();    // the buffer as it was on focus
  void reset();   // the buffer from the variable again

  void home();
  void end();
  void left();
  void right();
  void wordLeft();
  void wordRight();
  void backspace();
  void del();
  void delWordRight();
  void delEnd();
  void toDecPos();
  // Types a character (insert or overwrite); sets typeOut() past the last position.
  void input(char c, bool insert);

  // Draws the field: the buffer while it has focus, else the value by the picture.
  void display(Screen& sc, const Settings& set) const;
  int width() const;  // on the screen

 private:
  // The buffer that the value gives under the picture (sets the parsed state).
  std::string format(const Value& v, const Settings& set);
  bool editable(int i) const;
  bool accepts(int i, char c) const;
  int firstPos() const;
  int lastPos() const;
  int nextPos(int i) const;
  int prevPos(int i) const;
  void clearIfFirst();

  std::string name_;
  int row_, col_;
  Getter get_;
  Setter set_;
  std::string picture_;
  // Parsed picture.
  std::string tmpl_;
  bool upper_ = false, insertLits_ = false, clearFirst_ = false;
  int scroll_ = 0;
  // Focus state.
  char type_ = 'C';
  bool focus_ = false;
  std::string buffer_, original_;
  int pos_ = 0;
  mutable int offset_ = 0;
  bool changed_ = false, typeOut_ = false, clear_ = false;
  YearWindow years_;
  int origLen_ = 0;
  int decimals_ = 0, width_ = 0;
};

}  // namespace virivu::runtime
