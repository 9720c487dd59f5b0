/*
 * Builds the columns and cell readers for browsers over the selected work area, runs them, and
 * paints the fixed screen frames around them. Headings and widths go into a Browse while the cell
 * readers go into an AreaSource, and the two lists must follow the same field order. The
 * browseFields overload that takes coordinates makes its columns and then hands over to the one
 * that takes a Browse. A table failure during browsing stays in the source until runtime::browse
 * returns, and only then do browseAllFields and browseFields raise it.
 */
#include "records/table_browse.h"

#include <algorithm>
#include <vector>

#include "desk/screen_text.h"
#include "desk/vars.h"
#include "runtime/error/error.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "runtime/table/dbf_file.h"
#include "runtime/table/work_area.h"
#include "runtime/ui/area_browse.h"

namespace virivu::records {

using runtime::Session;

namespace {

// Gives the width of the value as shown, which for a memo is the placeholder and not the stored
// length.
int displayWidth(const runtime::FieldDef& f) {
  switch (f.type) {
    case 'D': return 8;
    case 'L': return 1;
    case 'M': return 6;  // "<memo>"
    default: return f.len;
  }
}

}  // namespace

void browseAllFields(Session& s, int top, int left, int bottom, int right,
                     runtime::BrowseUserFunc userFunc, bool startHere) {
  runtime::WorkArea& a = s.areas().current();
  // An area with no table open has no field list to read, so nothing is drawn.
  if (!a.used()) return;
  std::vector<runtime::AreaSource::CellText> cells;
  runtime::Browse b;
  for (const runtime::FieldDef& f : a.table()->fields()) {
    cells.push_back(runtime::AreaSource::field(s, a, f.name));
    // The heading can be the wider part: a logical field named ACTIVE shows 1 character but gets a
    // column of 6.
    b.columns.push_back({f.name, std::max<int>(int(f.name.size()), displayWidth(f))});
  }
  b.top = top;
  b.left = left;
  b.bottom = bottom;
  b.right = right;
  b.userFunc = std::move(userFunc);
  b.startHere = startHere;
  runtime::AreaSource src(a, std::move(cells));
  runtime::browse(s, src, b);
  if (src.failure())
    (void)s.raiseOrBreak(runtime::describe(*src.failure(), runtime::gen::kRead, "DBFNTX", "DBEDIT"));
}

// Adds no columns itself: b.columns must arrive filled, one for each name and in the same order.
void browseFields(Session& s, runtime::Browse& b, const std::vector<std::string>& names) {
  runtime::WorkArea& a = s.areas().current();
  std::vector<runtime::AreaSource::CellText> cells;
  for (const std::string& n : names) cells.push_back(runtime::AreaSource::field(s, a, n));
  runtime::AreaSource src(a, std::move(cells));
  runtime::browse(s, src, b);
  if (src.failure())
    (void)s.raiseOrBreak(runtime::describe(*src.failure(), runtime::gen::kRead, "DBFNTX", "DBEDIT"));
}

void browseFields(Session& s, int top, int left, int bottom, int right,
                  const std::vector<std::string>& fields, runtime::BrowseUserFunc userFunc) {
  runtime::WorkArea& a = s.areas().current();
  if (!a.used()) return;
  runtime::Browse b;
  b.top = top;
  b.left = left;
  b.bottom = bottom;
  b.right = right;
  const auto& defs = a.table()->fields();
  for (const std::string& name : fields) {
    // This width holds only if no field matches; names are compared exactly, including case.
    int len = 10;
    for (const runtime::FieldDef& f : defs)
      if (f.name == name) len = f.type == 'D' ? 8 : f.type == 'M' ? 6 : f.len;
    // A date field named STARTDATE gets 9, because its name is longer than the 8 of its value.
    b.columns.push_back({name, std::max(len, static_cast<int>(name.size()))});
  }
  b.userFunc = std::move(userFunc);
  browseFields(s, b, fields);
}

void browseField(Session& s, int top, int left, int bottom, int right, const std::string& field,
                 int width, runtime::BrowseUserFunc userFunc) {
  runtime::WorkArea& a = s.areas().current();
  runtime::Browse b;
  b.top = top;
  b.left = left;
  b.bottom = bottom;
  b.right = right;
  b.columns.push_back({field, width});
  b.userFunc = std::move(userFunc);
  b.startHere = true;
  runtime::AreaSource src(a, {runtime::AreaSource::field(s, a, field)});
  runtime::browse(s, src, b);
}

void browseFrame(Session& s, const char* keys21, const char* keys22, const char* keys23,
                 const char* title, std::initializer_list<PanelLabel> labels) {
  runtime::Screen& scr = s.screen();
  desk::useColor(s, "INVERSE1");
  scr.clear(21, 0, 23, 79);
  // The first character of each text is read to test for emptiness, so a caller passes "" for a
  // blank row, not a null pointer.
  const char* keys[] = {keys21, keys22, keys23};
  for (int i = 0; i < 3; ++i)
    if (*keys[i]) scr.say(21 + i, 1, keys[i]);
  desk::useColor(s, "BLUE");
  // The panel stops at column 57, so columns 58-79 of rows 0-9 keep whatever the caller has drawn
  // there.
  scr.clear(0, 0, 9, 57);
  scr.box(0, 0, 9, 57, runtime::kFrameDouble, scr.attr());
  scr.clear(10, 0, 20, 79);
  desk::useColor(s, "INVERSE2");
  // The title shares row 0 with the box's top edge and must be written after it.
  scr.say(0, 5, title);
  desk::useColor(s, "GREEN");
  for (const PanelLabel& l : labels) scr.say(l.row, 3, l.text);
}

void editFrame(Session& s, std::string_view title, std::string_view titleColor, int lastRow) {
  runtime::Screen& scr = s.screen();
  desk::useColor(s, "BLUE");
  scr.clear(1, 0, lastRow, 79);
  // The box takes the screen's current attribute, so the colour has to be chosen before this call.
  scr.box(1, 0, lastRow, 79, runtime::kFrameSingle, scr.attr());
  desk::useColor(s, "GREEN");
  scr.clear(24, 0, 24, 79);
  scr.say(24, 0, " Press   Esc  to Abort,  PgUp/PgDn  to Save and Exit");
  desk::useColor(s, "YELLOW");
  // These two texts overprint the same words in the line above, at columns 9 and 25; if its
  // wording or spacing changes, the columns must change too.
  scr.say(24, 9, "Esc");
  scr.say(24, 25, "PgUp/PgDn");
  desk::useColor(s, titleColor);
  desk::CENTER1(s, title, 1);
  desk::useColor(s, "WHITE");
}

void clearUpDown(Session& s) {
  s.keyboard().clearKey(runtime::key::kUp);
  s.keyboard().clearKey(runtime::key::kDown);
}

void cursorOff(Session& s) {
  s.set().cursor = false;
  s.screen().setCursorShape(runtime::CursorShape::None);
}

}  // namespace virivu::records
