/*
 * Edits one value on the screen through a picture. format() splits the picture into flags and a
 * template and returns the value as text; setFocus() puts that text in buffer_, where buffer and
 * template positions correspond one to one. The editing methods then change buffer_ at pos_,
 * stepping over template literals. The variable itself changes only when assign() converts the
 * buffer with bufferValue() and passes it to the setter. Two flags steer typing: clear_ makes the
 * first accepted character wipe the old text, and typeOut_ records that input has run past the
 * last position.
 */
#include "runtime/ui/entry_field.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/value/date.h"
#include "runtime/value/format.h"

namespace virivu::runtime {

namespace {

// A template character outside this set is a literal: it is shown, but the cursor passes over it.
bool isTemplateChar(char c) {
  switch (c) {
    case '9':
    case '#':
    case 'A':
    case 'N':
    case 'X':
    case '!':
    case 'L':
    case 'Y':
    case 'a':
    case 'n':
    case 'x':
    case 'l':
    case 'y': return true;
    default: return false;
  }
}

}  // namespace

EntryField::EntryField(std::string name, int row, int col, Getter get, Setter set, std::string picture)
    : name_(std::move(name)),
      row_(row),
      col_(col),
      get_(std::move(get)),
      set_(std::move(set)),
      picture_(std::move(picture)) {}

EntryField EntryField::over(std::string name, int row, int col, Value& var, std::string picture) {
  // Both lambdas hold the variable by reference, so it must outlive the field.
  return EntryField(
      std::move(name), row, col, [&var] { return var; }, [&var](const Value& v) { var = v; },
      std::move(picture));
}

// Besides returning the text, this rebuilds tmpl_, type_ and the picture flags. The position and
// conversion methods depend on them, so it has to run before those are used.
std::string EntryField::format(const Value& v, const Settings& set) {
  // Picture functions before the first blank, the template after it.
  std::string pic = picture_;
  std::string funcs;
  tmpl_.clear();
  upper_ = insertLits_ = clearFirst_ = false;
  scroll_ = 0;
  if (!pic.empty() && pic[0] == '@') {
    std::size_t sp = pic.find(' ');
    // For "@R 999-999" the functions are "R" and the template is "999-999". Without a blank the
    // whole picture is functions and the template is made from the value.
    funcs = pic.substr(1, sp == std::string::npos ? std::string::npos : sp - 1);
    tmpl_ = sp == std::string::npos ? std::string() : pic.substr(sp + 1);
  } else {
    tmpl_ = pic;
  }
  for (std::size_t i = 0; i < funcs.size(); ++i) {
    char f = static_cast<char>(std::toupper(static_cast<unsigned char>(funcs[i])));
    if (f == '!') upper_ = true;
    else if (f == 'R') insertLits_ = true;
    else if (f == 'K') clearFirst_ = true;
    else if (f == 'S') {
      // A width of more digits than any screen has columns stays at a bound that no
      // window reaches, instead of running over.
      constexpr int kWidest = 99999;
      int n = 0;
      while (i + 1 < funcs.size() && std::isdigit(static_cast<unsigned char>(funcs[i + 1])))
        n = std::min(kWidest, n * 10 + (funcs[++i] - '0'));
      scroll_ = n;
    }
  }
  // A memo is edited as a character value; bufferValue() marks the result as a memo again.
  type_ = v.typeLetter() == 'M' ? 'C' : v.typeLetter();
  std::string out;
  switch (type_) {
    case 'N': {
      decimals_ = v.decimals() >= 0 ? v.decimals() : defaultDecimals(v, set);
      width_ = v.width() >= 0 ? v.width() : defaultWidth(v, decimals_);
      if (tmpl_.empty()) {
        tmpl_.assign(static_cast<std::size_t>(width_), '9');
        // Width 8 with 2 decimals puts the point at index 5, giving "99999.99".
        if (decimals_ > 0 && decimals_ < width_) tmpl_[width_ - decimals_ - 1] = '.';
      } else {
        std::size_t dot = tmpl_.find('.');
        // A given template overrides the value's own decimals: "999.99" has 6 positions and its
        // point at 3, hence 2.
        decimals_ = dot == std::string::npos ? 0 : static_cast<int>(tmpl_.size() - dot - 1);
      }
      out = transform(v, tmpl_, set);
      // The buffer has a place for every template position, whatever TRANSFORM made
      // of a template that is not a number's.
      out.resize(tmpl_.size(), ' ');
      break;
    }
    case 'D': {
      if (tmpl_.empty()) tmpl_ = set.century ? "99/99/9999" : "99/99/99";
      out = dateToText(v.asDate(), set.century);
      out.resize(tmpl_.size(), ' ');
      break;
    }
    case 'L': {
      if (tmpl_.empty()) tmpl_ = "L";
      // The template's first letter decides how a logical is shown, Y/N or T/F.
      bool yn = std::toupper(static_cast<unsigned char>(tmpl_[0])) == 'Y';
      out = v.asLogical() ? (yn ? "Y" : "T") : (yn ? "N" : "F");
      out.resize(tmpl_.size(), ' ');
      break;
    }
    default: {
      std::string s = v.isStr() ? v.asStr() : std::string();
      origLen_ = static_cast<int>(s.size());
      if (tmpl_.empty()) tmpl_.assign(s.size(), upper_ ? '!' : 'X');
      std::size_t k = 0;
      for (std::size_t i = 0; i < tmpl_.size(); ++i) {
        if (isTemplateChar(tmpl_[i])) {
          char c = k < s.size() ? s[k] : ' ';
          ++k;
          if (upper_ || tmpl_[i] == '!')
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          out += c;
        } else {
          out += tmpl_[i];
          // With R, "123456" under "999-999" shows as "123-456". Without it the dash covers the 4
          // and the text becomes "123-56 ".
          if (!insertLits_) ++k;  // the literal stands in the value's place
        }
      }
      break;
    }
  }
  return out;
}

bool EntryField::editable(int i) const {
  // The bounds check lets callers pass a position that may be out of range, such as one stepped
  // past an end.
  if (i < 0 || i >= static_cast<int>(tmpl_.size())) return false;
  return isTemplateChar(tmpl_[i]);
}

bool EntryField::accepts(int i, char c) const {
  char t = static_cast<char>(std::toupper(static_cast<unsigned char>(tmpl_[i])));
  unsigned char u = static_cast<unsigned char>(c);
  switch (t) {
    case '9':
      // A 9 takes digits only, except in a number, where a sign or a blank may also stand.
      if (type_ == 'N' || type_ == 'C')
        return std::isdigit(u) || (type_ == 'N' && (c == '-' || c == '+' || c == ' '));
      return std::isdigit(u);
    case '#': return std::isdigit(u) || c == ' ' || c == '-' || c == '+' || c == '.';
    case 'A': return std::isalpha(u) || u >= 128;
    case 'N': return std::isalnum(u) || u >= 128;
    case 'L': return std::strchr("TFYNtfyn", c) != nullptr;
    case 'Y': return std::strchr("YNyn", c) != nullptr;
    default: return true;
  }
}

int EntryField::firstPos() const {
  // The four position finders return -1 when there is no editable place in their direction;
  // callers test for that or clamp it to 0.
  for (int i = 0; i < static_cast<int>(tmpl_.size()); ++i)
    if (editable(i)) return i;
  return -1;
}
int EntryField::lastPos() const {
  for (int i = static_cast<int>(tmpl_.size()) - 1; i >= 0; --i)
    if (editable(i)) return i;
  return -1;
}
int EntryField::nextPos(int i) const {
  for (int j = i + 1; j < static_cast<int>(tmpl_.size()); ++j)
    if (editable(j)) return j;
  return -1;
}
int EntryField::prevPos(int i) const {
  for (int j = i - 1; j >= 0; --j)
    if (editable(j)) return j;
  return -1;
}

void EntryField::setFocus(const Settings& set, const YearWindow& years) {
  years_ = years;
  // format() comes before firstPos() because it builds the template that firstPos() searches.
  buffer_ = format(value(), set);
  original_ = buffer_;
  focus_ = true;
  changed_ = false;
  // A template of literals alone leaves nothing to type, so the field counts as typed out from the
  // start.
  typeOut_ = firstPos() < 0;
  pos_ = std::max(0, firstPos());
  offset_ = 0;
  // Numbers start afresh on the first character typed; other types do so only with the K function.
  clear_ = clearFirst_ || type_ == 'N';
}

Value EntryField::bufferValue() const {
  switch (type_) {
    case 'N': {
      std::string digits;
      // Separators and blanks drop out here: "1,234.50" is read as 1234.5. A minus counts wherever
      // it stands, so it is removed and applied to the result.
      for (char c : buffer_)
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.') digits += c;
      bool neg = digits.find('-') != std::string::npos;
      digits.erase(std::remove(digits.begin(), digits.end(), '-'), digits.end());
      double d = digits.empty() ? 0 : std::strtod(digits.c_str(), nullptr);
      Value old = value();
      // The old width and decimals are carried over, so editing a number does not change how it is
      // displayed.
      return Value::num(neg ? -d : d, old.isNum() ? old.width() : -1, old.isNum() ? old.decimals() : -1);
    }
    case 'D': return Value::date(dateFromText(buffer_, years_));
    case 'L': {
      char c = buffer_.empty() ? 'F'
                               : static_cast<char>(std::toupper(static_cast<unsigned char>(buffer_[0])));
      return Value::logical(c == 'T' || c == 'Y');
    }
    default: {
      std::string s;
      // With R the literals are not part of the value, so "123-456" is stored as "123456". Without
      // R they are stored along with the typed characters.
      for (int i = 0; i < static_cast<int>(buffer_.size()); ++i)
        if (!insertLits_ || editable(i)) s += buffer_[i];
      Value old = value();
      // A template shorter than the value leaves the rest of the value as it was.
      if (old.isStr() && old.asStr().size() > s.size()) s += old.asStr().substr(s.size());
      return Value::str(s, old.isMemo());
    }
  }
}

bool EntryField::badDate() const {
  if (type_ != 'D') return false;
  // An empty date is allowed, so blanks and slashes alone are not an error; other text that
  // converts to 0 is.
  bool blank = std::all_of(buffer_.begin(), buffer_.end(), [](char c) { return c == ' ' || c == '/'; });
  return !blank && dateFromText(buffer_, years_) == 0;
}

void EntryField::assign() {
  if (set_) set_(bufferValue());
}

void EntryField::undo() {
  buffer_ = original_;
  changed_ = false;
  pos_ = std::max(0, firstPos());
}

void EntryField::reset() {
  Settings set;
  // No settings are passed in, so the century is read back from the template: ten positions, as in
  // "99/99/9999", mean a four-digit year. This must happen before format() rebuilds the template.
  set.century = tmpl_.size() == 10 && type_ == 'D';
  buffer_ = format(value(), set);
  original_ = buffer_;
  changed_ = false;
  pos_ = std::max(0, firstPos());
}

void EntryField::home() {
  pos_ = std::max(0, firstPos());
  // Moving the cursor shows the old text is wanted, so the next character no longer wipes it. The
  // other cursor movements do the same.
  clear_ = false;
  typeOut_ = false;
}
void EntryField::end() {
  // After the last non-blank character, as far as an editable position goes.
  int last = -1;
  for (int i = 0; i < static_cast<int>(buffer_.size()); ++i)
    if (editable(i) && buffer_[i] != ' ') last = i;
  // In "AB   " the cursor goes to position 2. When the last place is filled there is no next one,
  // and it stays on that place.
  int p = last < 0 ? firstPos() : nextPos(last);
  pos_ = p < 0 ? std::max(0, lastPos()) : p;
  clear_ = false;
}
void EntryField::left() {
  int p = prevPos(pos_);
  if (p >= 0) pos_ = p;
  clear_ = false;
}
void EntryField::right() {
  int p = nextPos(pos_);
  if (p >= 0) pos_ = p;
  clear_ = false;
}
void EntryField::wordRight() {
  int n = static_cast<int>(buffer_.size());
  int i = pos_;
  while (i < n && buffer_[i] != ' ') ++i;
  while (i < n && buffer_[i] == ' ') ++i;
  // The cursor stays where it was if only blanks follow or if the next word starts on a literal.
  if (i < n && editable(i)) pos_ = i;
  clear_ = false;
}
void EntryField::wordLeft() {
  int i = pos_;
  while (i > 0 && buffer_[i - 1] == ' ') --i;
  while (i > 0 && buffer_[i - 1] != ' ') --i;
  if (editable(i)) pos_ = i;
  else if (firstPos() >= 0) pos_ = firstPos();
  clear_ = false;
}

// Deletes the character at i, pulling the following editable characters left.
static void pullLeft(std::string& b, const std::vector<int>& positions, std::size_t from) {
  // Copies from left to right, so each character is read before its place is overwritten: "ABCD"
  // from index 1 becomes "ACD ".
  for (std::size_t k = from; k + 1 < positions.size(); ++k) b[positions[k]] = b[positions[k + 1]];
  if (from < positions.size()) b[positions.back()] = ' ';
}

void EntryField::del() {
  if (!editable(pos_)) return;
  std::vector<int> ps;
  // The run goes on across literals, which keep their places: deleting the first digit of
  // "123-456" gives "234-56 ".
  for (int i = pos_; i >= 0 && i < static_cast<int>(tmpl_.size()); i = nextPos(i)) {
    ps.push_back(i);
    // literals end the run that shifts in a number
  }
  pullLeft(buffer_, ps, 0);
  changed_ = true;
  clear_ = false;
}

void EntryField::backspace() {
  int p = prevPos(pos_);
  if (p < 0) return;
  pos_ = p;
  del();
}

void EntryField::delWordRight() {
  int n = static_cast<int>(buffer_.size());
  int i = pos_;
  while (i < n && buffer_[i] != ' ') ++i;
  while (i < n && buffer_[i] == ' ') ++i;
  // The count is fixed before deleting, because each del() pulls the rest towards pos_. In "AB CD"
  // from the start it is 3, which leaves "CD   ".
  int count = i - pos_;
  for (int k = 0; k < count; ++k) del();
}

void EntryField::delEnd() {
  for (int i = pos_; i >= 0 && i < static_cast<int>(buffer_.size()); i = nextPos(i)) buffer_[i] = ' ';
  changed_ = true;
  clear_ = false;
}

void EntryField::clearIfFirst() {
  if (!clear_) return;
  clear_ = false;
  for (int i = 0; i < static_cast<int>(buffer_.size()); ++i)
    if (editable(i)) buffer_[i] = ' ';
  changed_ = true;
}

void EntryField::toDecPos() {
  if (type_ != 'N') return;
  std::size_t dot = tmpl_.find('.');
  if (dot == std::string::npos) return;
  // The digits typed so far become the integer part, right-aligned before the point.
  std::string intDigits;
  for (std::size_t i = 0; i < dot; ++i)
    if (buffer_[i] != ' ' && editable(static_cast<int>(i))) intDigits += buffer_[i];
  // If nothing was typed since the field got focus, the old integer part is dropped, just as a
  // first digit would have wiped it.
  if (clear_) intDigits.clear();
  clear_ = false;
  std::string part(dot, ' ');
  for (std::size_t i = 0; i < dot; ++i)
    if (!editable(static_cast<int>(i))) part[i] = tmpl_[i];
  int k = static_cast<int>(dot) - 1;
  // Filled from the right, stepping over literals: "12   .  " under "99999.99" becomes "   12.  ",
  // with the cursor on the first decimal at position 6.
  for (int j = static_cast<int>(intDigits.size()) - 1; j >= 0 && k >= 0; --j, --k) {
    while (k >= 0 && !editable(k)) --k;
    if (k >= 0) part[k] = intDigits[j];
  }
  buffer_.replace(0, dot, part);
  bool decimalsBlank = true;
  for (std::size_t i = dot + 1; i < buffer_.size(); ++i)
    if (buffer_[i] != ' ' && buffer_[i] != '0') decimalsBlank = false;
  // Decimals of only zeros are blanked so that new ones can be typed; others are left alone.
  if (decimalsBlank)
    for (std::size_t i = dot + 1; i < buffer_.size(); ++i)
      if (editable(static_cast<int>(i))) buffer_[i] = ' ';
  int p = nextPos(static_cast<int>(dot));
  if (p >= 0) pos_ = p;
  changed_ = true;
}

void EntryField::input(char c, bool insert) {
  typeOut_ = false;
  if (!editable(pos_)) {
    typeOut_ = true;
    return;
  }
  // The test comes before the wipe, so a refused key does not cost the user the old text.
  if (!accepts(pos_, c)) return;
  clearIfFirst();
  char t = tmpl_[pos_];
  if (upper_ || t == '!' || t == 'L' || t == 'l' || t == 'Y' || t == 'y')
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A logical shows the way its template says: T/F for L, Y/N for Y.
  if (t == 'L' || t == 'l') c = (c == 'Y' || c == 'T') ? 'T' : 'F';
  if (t == 'Y' || t == 'y') c = (c == 'Y' || c == 'T') ? 'Y' : 'N';
  if (insert) {
    // Shift the editable characters from here one place right; the last drops off.
    std::vector<int> ps;
    for (int i = pos_; i >= 0; i = nextPos(i)) ps.push_back(i);
    // Works from the end backwards so that no character is overwritten before it is copied:
    // inserting X at index 1 of "ABCD" gives "AXBC".
    for (std::size_t k = ps.size() - 1; k > 0; --k) buffer_[ps[k]] = buffer_[ps[k - 1]];
  }
  buffer_[pos_] = c;
  changed_ = true;
  int p = nextPos(pos_);
  // Once the last place is filled the cursor stays on it, and typeOut_ tells the caller that the
  // field is full.
  if (p < 0) typeOut_ = true;
  else pos_ = p;
}

int EntryField::width() const {
  // Without focus the buffer may be stale, so the template gives the length. A width set by S
  // takes precedence over either.
  int n = static_cast<int>(focus_ ? buffer_.size() : tmpl_.size());
  return scroll_ > 0 ? std::min(scroll_, std::max(n, scroll_)) : n;
}

void EntryField::display(Screen& sc, const Settings& set) const {
  // Without focus the value is formatted anew at each display, which also rebuilds the template
  // and flags, hence the cast.
  std::string text = focus_ ? buffer_ : const_cast<EntryField*>(this)->format(value(), set);
  int w = scroll_ > 0 ? scroll_ : static_cast<int>(text.size());
  if (focus_ && scroll_ > 0) {
    if (pos_ < offset_) offset_ = pos_;
    // Scrolls just far enough to show the cursor: with a window of 10 and pos_ 12, offset_ becomes
    // 3.
    if (pos_ >= offset_ + w) offset_ = pos_ - w + 1;
  } else if (!focus_) {
    offset_ = 0;
  }
  std::string part =
      text.size() > static_cast<std::size_t>(offset_) ? text.substr(offset_, w) : std::string();
  part.resize(static_cast<std::size_t>(w), ' ');
  if (hidden) part.assign(part.size(), ' ');
  sc.put(row_, col_, part, sc.attr(focus_ ? kEnhanced : kUnselected));
  if (focus_) sc.setCursor(row_, col_ + pos_ - offset_);
}

}  // namespace virivu::runtime
