// Options 9, 10, 11 and 15: the pick lists of problem categories and resolutions,
// and the raw phone log, each in a browser over its table in the lent work area (data::kAreaWork).
#include "data/areas.h"
#include "data/catalogue.h"
#include "data/cindex.h"
#include "data/places.h"
#include "data/use_net.h"
#include "data/workarea_ops.h"
#include "desk/screen_text.h"
#include "desk/statline.h"
#include "desk/vars.h"
#include "desk/window.h"
#include "records/fempedit.h"
#include "records/table_browse.h"
#include "runtime/files/files.h"
#include "runtime/keys/key_codes.h"
#include "runtime/keys/keyboard.h"
#include "runtime/screen/screen.h"
#include "runtime/session/session.h"
#include "supervisor/list_keys.h"
#include "supervisor/options.h"

namespace virivu::supervisor {

using runtime::Screen;
namespace key = runtime::key;

namespace {

constexpr const char* kLegend = "Esc (Exit)   F1 (Help)   F2 (Edit)   Ctrl N (Add)   Ctrl U (Delete)";

// The full-screen edit of the current record (added or highlighted).
void fullScreenEdit(Session& s, const char* title) {
  Screen& sc = s.screen();
  desk::Window w(s);
  w.color("BLUE");
  sc.clear(1, 0, 23, 79);
  sc.box(1, 0, 23, 79, runtime::kFrameDouble, sc.attr());
  w.color("INVERSE");
  desk::CENTER1(s, title, 1);
  w.color("INVERSE1");
  sc.say(24, 0, desk::PAD(" Press   Esc  to Abort,  PgUp/PgDn  to Save and Exit", 80));
  w.color("WHITE");
  (void)records::FEMPEDIT(s);
}

// What tells one list from another. Besides naming the field, column chooses the layout: a narrow
// indexed list without deleted records, or with null a wide one in the table's own order that
// shows them.
struct ListScreen {
  const char* table;
  const char* column;  // the one column of a pick list; null: every field (phone log)
  const char* title;
};

void browseList(Session& s, const ListScreen& l) {
  data::AreaGuard back(s);
  desk::Window screen(s);
  // The deleted setting belongs to the session, not to this list, so it is remembered here and put
  // back after the browse. The two early returns below come before it is changed and need not
  // restore it.
  bool hideDeleted = s.set().deleted;
  data::selectArea(s, data::kAreaWork);
  // The result is used unchecked, so l.table must be a name from the catalogue. For a pick list
  // the entry also needs a first index, and that index must be the one on l.column, since a
  // missing index file is built below with l.column as its key.
  const data::TableSpec* t = data::findTable(l.table);
  std::string prefix = data::prefixOf(s, t->place);
  if (!data::USE_NET(s, prefix + t->fileName(), false, 5)) return;
  if (data::recordCount(s) == 0) {
    data::closeArea(s);
    return;
  }
  Screen& sc = s.screen();
  if (l.column) {
    s.set().deleted = true;
    std::string index = prefix + t->indexes[0].file + ".NTX";
    // A build that fails leaves no index: opening it below goes to the error handler.
    if (!s.files().isFile(index)) data::CINDEX(s, prefix + t->fileName(), index, l.column);
    // The index must be open and selected before goTop, or the list would start on the first
    // record of the file instead of the first in sorted order.
    data::setIndex(s, index);
    data::setOrder(s, 1);
    screen.color("BLUE");
    sc.clear(3, 22, 22, 57);
    sc.box(3, 22, 22, 57, runtime::kFrameDouble, sc.attr());
    screen.color("INVERSE");
    std::string title = l.title;
    // The box is 36 columns wide (22 to 57), so a 30-character title starts at 22 + 6 / 2 = 25.
    sc.say(3, 22 + (36 - static_cast<int>(title.size())) / 2, title);
  } else {
    // Deleted log records stay in view, so Ctrl U here marks a record without making it vanish
    // from the list.
    s.set().deleted = false;
    screen.color("BLUE");
    sc.clear(3, 1, 22, 78);
    sc.box(3, 1, 22, 78, runtime::kFrameDouble, sc.attr());
    screen.color("INVERSE");
    desk::CENTER1(s, l.title, 3);
  }
  screen.color("INVERSE1");
  sc.say(23, 0, desk::PAD(kLegend, 80));
  screen.color("WHITE");
  data::goTop(s);
  auto uf = [&s](int mode, int column) { return DBCAT1(s, mode, column); };
  if (l.column) records::browseFields(s, 4, 25, 17, 55, {l.column}, uf);
  else records::browseFields(s, 4, 2, 21, 77, data::fieldNames(s), uf);
  data::closeArea(s);
  s.set().deleted = hideDeleted;
}

}  // namespace

int DBCAT1(Session& s, int mode, int /*column*/) {
  // Calls below kBrowseKey bring no key to act on; they only hide the cursor and refresh the
  // status line. The last key is looked at after this test.
  if (mode < runtime::kBrowseKey) {
    s.screen().setCursorShape(runtime::CursorShape::None);
    desk::STATLINE2(s);
    return runtime::kBrowseGoOn;
  }
  int k = s.keyboard().lastKey();
  switch (k) {
    case key::kCtrlN:
      // The edit works on the current record, so it opens only when the append gave it a new one.
      if (!data::F_APPEND(s)) return runtime::kBrowseRepaint;
      fullScreenEdit(s, "[ FULL SCREEN EDIT - ADD RECORD ]");
      return runtime::kBrowseRepaintFilled;
    case key::kF2:
    case key::kEnter:
      // With no record under the highlight the edit is skipped, but the list is still repainted.
      if (!data::eof(s)) fullScreenEdit(s, "[ FULL SCREEN EDIT - EDIT RECORD ]");
      return runtime::kBrowseRepaint;
    default: return commonListKey(s, k, AfterSearch::Repaint);
  }
}

void CAT1BROW(Session& s) { browseList(s, {"CAT1", "CATEGORY", "[ BROWSE PROBLEM CATEGORY #1 ]"}); }
void CAT2BROW(Session& s) { browseList(s, {"CAT2", "CATEGORY", "[ BROWSE PROBLEM CATEGORY #2 ]"}); }
void RESBROW(Session& s) { browseList(s, {"RESOLUTE", "RESOLUTION", "[ BROWSE RESOLUTION DATABASE ]"}); }
void LOGBROW(Session& s) { browseList(s, {"LOG", nullptr, "[ BROWSE 'RAW' PHONE LOG DATABASE ]"}); }

}  // namespace virivu::supervisor
